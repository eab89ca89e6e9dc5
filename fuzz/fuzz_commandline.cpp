// The program's command line: arguments separated by NUL bytes.
#include "FuzzCheck.h"

#include "app/CommandLine.h"

namespace {

// A switch is '-' or '/' followed by the name in any case, so "/LOG" matches, while "--log" does
// not, because what follows the first character is "-log".
bool isSwitch(const QString &a, const char *name)
{
    return a.size() > 1 && (a.at(0) == QLatin1Char('-') || a.at(0) == QLatin1Char('/')) &&
           a.mid(1).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    QStringList args;
    // Splitting an empty array would yield one empty argument, so empty input gives no arguments
    // at all.
    if (!input.isEmpty())
        for (const QByteArray &a : input.split('\0'))
            args << QString::fromUtf8(a);
    const QString why = QStringLiteral("args \"%1\"").arg(fuzz::shown(input));

    const CommandLineOptions o = CommandLine::parse(args);
    bool log = false, data_ = false;
    for (const QString &a : args) {
        log = log || isSwitch(a, "log");
        data_ = data_ || isSwitch(a, "data");
    }
    // The parser's log and data flags must match this independent recount over every argument.
    FUZZ_CHECK(o.log == log && o.data == data_, why);
    FUZZ_CHECK(CommandLine::hasSwitch(args, QStringLiteral("log")) == log, why);
    FUZZ_CHECK(o.pickPort == args.contains(QStringLiteral("--pick-port")), why);
    FUZZ_CHECK(o.demo == args.contains(QStringLiteral("--demo")), why);
    // Whatever interval the arguments ask for, the parsed poll interval stays at least 10 ms.
    FUZZ_CHECK(o.pollIntervalMs >= 10, why + QStringLiteral(" poll %1").arg(o.pollIntervalMs));
    FUZZ_CHECK(o.screenshotDelayMs >= 0, why);
    // A path comes from the command line and from nowhere else.
    if (!o.portDir.isEmpty())
        FUZZ_CHECK(args.contains(o.portDir) || args.contains(QStringLiteral("--port-dir=") + o.portDir), why);
    if (!o.screenshot.isEmpty())
        FUZZ_CHECK(args.contains(o.screenshot) || args.contains(QStringLiteral("--screenshot=") + o.screenshot), why);
    // Every argument that means nothing is reported.
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        // Anything starting with "--" counts as known, along with -h and the two switches.
        const bool known =
            a.startsWith(QLatin1String("--")) || a == QLatin1String("-h") || isSwitch(a, "log") || isSwitch(a, "data");
        // An unknown argument right after a "--" option may be that option's value, so only one
        // without such a predecessor must produce an error.
        if (!known && (i == 0 || !args.at(i - 1).startsWith(QLatin1String("--")))) {
            FUZZ_CHECK(!o.errors.isEmpty(), why + QStringLiteral(" argument ") + fuzz::shown(a));
        }
    }
    // No arguments at all must parse without errors and without asking for help.
    if (args.isEmpty())
        FUZZ_CHECK(o.errors.isEmpty() && !o.help, why);
    return 0;
}
