/*
 * Parses the argument list into CommandLineOptions in one pass. The two switches written with "-"
 * or "/" are looked up anywhere in the list first. Then each argument is matched against the "--"
 * flags and against the options that take a value, given either after "=" or as the next argument.
 * Problems never stop parsing; they are collected as text in errors for the caller to warn about.
 * headlessProblem and usage only build text for the caller to print.
 */
#include "app/CommandLine.h"

namespace CommandLine {

// An argument counts only if it has at least two characters and starts with '-' or '/'. What
// follows that first character must equal name, ignoring case. So "/LOG" and "-log" match "log",
// but "--log" does not, because its remainder is "-log".
bool hasSwitch(const QStringList &args, const QString &name)
{
    for (const QString &a : args) {
        if (a.size() < 2 || (a.at(0) != QLatin1Char('-') && a.at(0) != QLatin1Char('/')))
            continue;
        if (a.mid(1).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

namespace {
// Returns true whenever the argument belongs to name, even when its value is missing, so the
// caller tries no other option for it; false means it is some other argument. Example:
// "--control=/tmp/s" gives "/tmp/s"; "--control" followed by "/tmp/s" gives the same and moves i
// past the value.
bool takeValue(const QStringList &args, int &i, const QString &name, QString &value, QStringList &errors)
{
    const QString &a = args.at(i);
    if (a.startsWith(name + QLatin1Char('='))) {
        value = a.mid(name.size() + 1);
        return true;
    }
    if (a != name)
        return false;
    // Name is the last argument: an error is recorded and value is left untouched, so the option
    // keeps its default.
    if (i + 1 >= args.size()) {
        errors << QStringLiteral("%1 needs a value").arg(name);
        return true;
    }
    value = args.at(++i);
    return true;
}

// Has the same contract as takeValue. A value that is not a whole number, or is below minimum,
// leaves out unchanged and adds one error. For example, "--poll-interval 5" with minimum 10 keeps
// the default.
bool takeNumber(const QStringList &args, int &i, const QString &name, int minimum, int &out, QStringList &errors)
{
    QString text;
    if (!takeValue(args, i, name, text, errors))
        return false;
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < minimum)
        errors << QStringLiteral("%1 needs a whole number of at least %2").arg(name).arg(minimum);
    else
        out = v;
    return true;
}
} // namespace

CommandLineOptions parse(const QStringList &args)
{
    CommandLineOptions o;
    // Read before the loop so that these switches count wherever they stand; the loop only has to
    // skip them.
    o.log = hasSwitch(args, QStringLiteral("log"));
    o.data = hasSwitch(args, QStringLiteral("data"));
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        // Flags match exactly and in this letter case. An argument that matches nothing is
        // recorded as unknown rather than rejected.
        if (a == QLatin1String("--pick-port"))
            o.pickPort = true;
        else if (a == QLatin1String("--demo"))
            o.demo = true;
        else if (a == QLatin1String("--spin-demo"))
            o.spinDemo = true;
        else if (a == QLatin1String("--auto-answer"))
            o.autoAnswer = true;
        else if (a == QLatin1String("--help") || a == QLatin1String("-h"))
            o.help = true;
        else if (a == QLatin1String("--version"))
            o.version = true;
        else if (a == QLatin1String("--list-ports"))
            o.listPorts = true;
        else if (a == QLatin1String("--control-allow-emission"))
            o.controlAllowEmission = true;
        else if (a == QLatin1String("--headless"))
            o.headless = true;
        else if (takeValue(args, i, QStringLiteral("--control"), o.controlPath, o.errors)) {
        } else if (takeValue(args, i, QStringLiteral("--port-dir"), o.portDir, o.errors)) {
        } else if (takeValue(args, i, QStringLiteral("--screenshot"), o.screenshot, o.errors)) {
        } else if (takeNumber(args, i, QStringLiteral("--screenshot-delay"), 0, o.screenshotDelayMs, o.errors)) {
        } else if (takeNumber(args, i, QStringLiteral("--poll-interval"), 10, o.pollIntervalMs, o.errors)) {
        } else if (hasSwitch({a}, QStringLiteral("log")) || hasSwitch({a}, QStringLiteral("data"))) {
        }
        // Qt's own options (-platform, -style ...) are taken by QApplication before us.
        else
            o.errors << QStringLiteral("unknown option: %1").arg(a);
    }
    return o;
}

// The checks run in this order, so only the first problem is reported. An empty result means the
// options can run without a window.
QString headlessProblem(const CommandLineOptions &options, bool hasControl)
{
    if (!hasControl)
        return QStringLiteral(
            "--headless needs --control PATH: without a control socket nobody could answer its boxes");
    if (options.pickPort)
        return QStringLiteral("--pick-port needs a window; with --headless name the port folder with --port-dir");
    if (options.spinDemo)
        return QStringLiteral("--spin-demo needs a window");
    return QString();
}

QString usage()
{
    return QStringLiteral("Usage: korvel-panel [options]\n"
                          "  /log or -log           record the communication log from the start\n"
                          "  /data or -data         record the data collection file from the start\n"
                          "  --list-ports           print every port number that has a device, its USB adapter\n"
                          "                         and whether this user can open it, then end\n"
                          "  --pick-port            choose the port by hand (as holding right Shift at start)\n"
                          "  --demo                 run without a laser (as holding left Shift at start)\n"
                          "  --port-dir DIR         port n is the file DIR/COMn (default: $KORVEL_PORT_DIR,\n"
                          "                         else the n-th serial device of the system, USB first)\n"
                          "  --screenshot FILE      save a PNG of the main window after --screenshot-delay ms\n"
                          "  --screenshot-delay MS  default 4000\n"
                          "  --poll-interval MS     status poll interval (default 1000; for tests)\n"
                          "  --control PATH         serve lab scripts on the Unix-domain socket PATH (mode 0600;\n"
                          "                         default: $KORVEL_CONTROL, else no socket)\n"
                          "  --control-allow-emission  control clients may enable the laser and fire it\n"
                          "  --headless             run without a window or a display; every box waits for an\n"
                          "                         answer through the control socket (needs --control)\n"
                          "  --spin-demo            show the numeric control demonstration\n"
                          "  --auto-answer          answer every box at once, Ignore where offered, else\n"
                          "                         Ok/No/Abort/Cancel (unattended test runs only)\n"
                          "  --version              print the program's name and version, then end\n"
                          "  --help, -h             this text\n"
                          "Other arguments are warned about and otherwise ignored.\n");
}

} // namespace CommandLine
