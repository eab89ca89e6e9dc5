// korvel-sim: a simulated Korvel-family laser on a pseudo-terminal.
// Prints the slave device path as its first line on stdout, then serves until SIGTERM,
// SIGINT or "quit" on stdin. See usage() for options and the stdin control commands.
#include "SimControl.h"
#include "SimServer.h"

#include <QByteArray>
#include <QCommandLineParser>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// What the command line asks of the simulator beside its configuration.
struct Startup {
    // Links and faults are applied to the server only after parsing; forced stays 0 when
    // --status-force is absent, and 0 means no bits are forced.
    QStringList links;
    QList<QByteArray> faults;
    QString transcript;
    bool pace = false;
    quint32 forced = 0;
};

// Self-pipe: the signal handler writes a byte to the write end and the main loop polls the read
// end, so a signal ends the loop without any work inside the handler.
int g_signalPipe[2] = {-1, -1};

// write() may be called from a signal handler; its result is ignored because one byte already
// waiting in the non-blocking pipe is enough to end the loop.
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] ssize_t r = ::write(g_signalPipe[1], &c, 1);
}

// True when standard input is a terminal whose foreground is another process group.
bool inBackgroundOfTerminal()
{
    // tcgetpgrp(0) fails with -1 when stdin is not a terminal, so a pipe or file on stdin never
    // counts as background.
    const pid_t foreground = ::tcgetpgrp(0);
    return foreground != -1 && foreground != ::getpgrp();
}

void usage(std::FILE *out)
{
    std::fprintf(out,
                 "Usage: korvel-sim [options]\n"
                 "A simulated Korvel-family laser on a pseudo-terminal. The first line on stdout is the\n"
                 "slave device path (open it at 57600 8E1). Ends on SIGTERM, SIGINT or \"quit\" on stdin.\n"
                 "\n"
                 "Identity:\n"
                 "  --model TEXT         model text (default Korvel; accepted by the panel: Korvel, uKorvel,\n"
                 "                       MicroKorvel, MiniKorvel, miniKorvel, Vantor-100; any text allowed)\n"
                 "  --family NAME        base|micro|mini|vantor (default: from the model text)\n"
                 "  --company TEXT       company field (default DV, which the panel shows as Drevant)\n"
                 "  --serial TEXT        serial number field (default 1234)\n"
                 "  --firmware TEXT      firmware version (default 1.2.3 base, 2.10 small models)\n"
                 "  --fpga TEXT          FPGA version, base model only (default 4.5.6.7)\n"
                 "  --id-reply TEXT      reply to ID? exactly this text (overrides the fields above)\n"
                 "Options of the laser:\n"
                 "  --heaters LIST       heater modules fitted: e.g. 0 | 1,2 | 0,1,2 | none\n"
                 "                       (default: 1,2 on the base model, 0 on the small models)\n"
                 "  --attenuator         attenuator fitted (--no-attenuator: not fitted, the default)\n"
                 "  --cfg N|none         small models: CFG word (default 1: enhanced energy mode);\n"
                 "                       none: CFG? answers ?\n"
                 "  --sync, --no-sync    small models: sync output offered (default) or SY? answers ?\n"
                 "  --password TEXT      laser password (default none: PW? answers ?)\n"
                 "  --set \"PATH VALUE\"   initial setting, stored unclamped, repeatable\n"
                 "                       (e.g. --set \"RR 20\" --set \"DC:MAX 8\" --set \"SC 4294967295\")\n"
                 "  --seed N             seed of the jitter of measured values and of garbage bytes\n"
                 "Endpoint:\n"
                 "  --link PATH          symlink to the slave at PATH (e.g. DIR/COM3), removed on exit;\n"
                 "                       repeatable\n"
                 "  --pace               pace both directions like a 57600-baud 8E1 line (191 us a character)\n"
                 "  --transcript FILE    write every received line as \"hh:mm:ss.zzz LINE\", flushed\n"
                 "  --fault \"NAME ARGS\"  switch a fault on at start, as on stdin without the word\n"
                 "                       \"fault\" (e.g. --fault \"slow 5100\" --fault \"silent on\"); repeatable\n"
                 "  --status-force MASK  OR MASK into the status word from the start (e.g. 0x0080)\n"
                 "  --help               this text\n"
                 "\n"
                 "Protocol: lines end with CR LF (a lone CR or LF also ends a line); \";LA:\" and unprefixed\n"
                 "lines use the laser vocabulary, \";LC:\" lines the fixed ones (SEC 4061739, XL 0, SL 038).\n"
                 "Replies end with CR: a query's value; \"OK\" for an accepted command; \"ERR\" for a refused\n"
                 "one (locked, not ok to enable/fire, bad argument or bin, wrong code); \"?\" for an unknown\n"
                 "mnemonic or one this model or option does not offer. \"PW <password>\" answers\n"
                 "\"Laser Unsecured\" or \"Incorrect Password\". Blank lines get no reply.\n"
                 "\n");
    std::fprintf(out, "%s", sim::controlHelp().toLocal8Bit().constData());
}

// The options that take a value; main() also scans this list to catch one given last with no value
// after it.
const char *const kValueOptions[] = {"model",    "family",     "company", "serial",      "firmware", "fpga",
                                     "id-reply", "heaters",    "cfg",     "password",    "set",      "seed",
                                     "link",     "transcript", "fault",   "status-force"};

// Every option of usage().
QList<QCommandLineOption> options()
{
    // Value options get the value name "value", flags none; -h and --help are one option.
    QList<QCommandLineOption> list;
    for (const char *name : kValueOptions)
        list << QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("value"));
    for (const char *name : {"attenuator", "no-attenuator", "sync", "no-sync", "pace"})
        list << QCommandLineOption(QString::fromLatin1(name));
    list << QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    return list;
}

// The argument as the user typed it that the parser reports as an unknown option name.
QString typedOption(const QStringList &args, const QString &name)
{
    // The parser reports a bare name such as "colour" for "--colour=red"; this returns the first
    // dash argument after the program name whose part before '=' contains that name, or "--colour"
    // if none matches.
    for (const QString &a : args.mid(1))
        if (a.startsWith(QLatin1Char('-')) && a.section(QLatin1Char('='), 0, 0).contains(name))
            return a;
    return QStringLiteral("--") + name;
}

// Lets each refusing branch of apply() be one return; error must not be null.
bool refuse(QString *error, const QString &reason)
{
    *error = reason;
    return false;
}

// Applies one option to the configuration; repeated options act in the order given, so the
// last of --attenuator and --no-attenuator wins, and --set, --link and --fault add up.
// False with the reason for a value that cannot be used.
bool apply(const QString &name, const QByteArray &value, sim::SimConfig &cfg, Startup &s, QString *error)
{
    if (name == QLatin1String("model")) {
        cfg.model = value;
    } else if (name == QLatin1String("family")) {
        const QByteArray f = value.toLower();
        if (f == "base")
            cfg.family = sim::Family::Base;
        else if (f == "micro")
            cfg.family = sim::Family::Micro;
        else if (f == "mini")
            cfg.family = sim::Family::Mini;
        else if (f == "vantor")
            cfg.family = sim::Family::Vantor;
        else
            return refuse(error, QStringLiteral("unknown family %1").arg(QString::fromLocal8Bit(f)));
    } else if (name == QLatin1String("company")) {
        cfg.company = value;
    } else if (name == QLatin1String("serial")) {
        cfg.serial = value;
    } else if (name == QLatin1String("firmware")) {
        cfg.firmware = value;
    } else if (name == QLatin1String("fpga")) {
        cfg.fpga = value;
    } else if (name == QLatin1String("id-reply")) {
        cfg.idReply = value;
    } else if (name == QLatin1String("heaters")) {
        const QByteArray h = value.toLower();
        // One bit per heater module: "1,2" gives 0b110 = 6, "0" gives 1, and "none" or an empty
        // value gives 0.
        int mask = 0;
        if (h != "none" && !h.isEmpty()) {
            for (const QByteArray &n : h.split(',')) {
                bool ok = false;
                const int k = n.trimmed().toInt(&ok);
                if (!ok || k < 0 || k > 2)
                    return refuse(error, QStringLiteral("--heaters takes 0, 1, 2 separated by commas, or none"));
                mask |= 1 << k;
            }
        }
        cfg.heaterMask = mask;
    } else if (name == QLatin1String("attenuator") || name == QLatin1String("no-attenuator")) {
        cfg.attenuator = name == QLatin1String("attenuator");
    } else if (name == QLatin1String("cfg")) {
        if (value.toLower() == "none") {
            // No CFG word at all, which the usage text says makes CFG? answer "?".
            cfg.cfg.reset();
        } else {
            bool ok = false;
            // Base 0 lets the number be written as "0x10", "010" (octal) or "16".
            cfg.cfg = value.toInt(&ok, 0);
            if (!ok)
                return refuse(error, QStringLiteral("--cfg takes a number or none"));
        }
    } else if (name == QLatin1String("sync") || name == QLatin1String("no-sync")) {
        cfg.syncOutput = name == QLatin1String("sync");
    } else if (name == QLatin1String("password")) {
        cfg.password = value;
    } else if (name == QLatin1String("set")) {
        cfg.initialSettings << value;
    } else if (name == QLatin1String("seed")) {
        // No ok flag is checked here, so a value that is not a number gives seed 0.
        cfg.seed = value.toUInt();
    } else if (name == QLatin1String("link")) {
        s.links << QString::fromLocal8Bit(value);
    } else if (name == QLatin1String("pace")) {
        s.pace = true;
    } else if (name == QLatin1String("transcript")) {
        s.transcript = QString::fromLocal8Bit(value);
    } else if (name == QLatin1String("fault")) {
        s.faults << value;
    } else if (name == QLatin1String("status-force")) {
        bool ok = false;
        // Only a lowercase "0x" selects hex: "0x0080" gives 0x80, "128" gives 128, and "0X80"
        // fails as a decimal number and is refused.
        s.forced = value.startsWith("0x") ? value.mid(2).toUInt(&ok, 16) : value.toUInt(&ok);
        if (!ok)
            return refuse(error, QStringLiteral("bad --status-force mask"));
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    sim::SimConfig cfg;
    Startup startup;
    QStringList args;
    // Example: "korvel-sim --model --pace" would make "--pace" the model text; only a value option
    // standing last is caught below, with exit code 2.
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    // Only the last argument can lack its value: the parser takes the next one whatever it is.
    for (const char *name : kValueOptions)
        if (args.size() > 1 && args.last() == QStringLiteral("--") + QLatin1String(name)) {
            std::fprintf(stderr, "korvel-sim: %s needs a value\n", qPrintable(args.last()));
            return 2;
        }
    QCommandLineParser parser;
    parser.addOptions(options());
    // Usage errors exit with 2, failures while setting up the server with 1.
    if (!parser.parse(args)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            std::fprintf(stderr, "korvel-sim: unknown option %s (try --help)\n",
                         qPrintable(typedOption(args, unknown.first())));
        else
            std::fprintf(stderr, "korvel-sim: %s\n", qPrintable(parser.errorText()));
        return 2;
    }
    // A bare word is reported as an unknown option rather than ignored.
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "korvel-sim: unknown option %s (try --help)\n",
                     qPrintable(parser.positionalArguments().first()));
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        usage(stdout);
        return 0;
    }
    // optionNames() is in the order given, one entry per use; values() likewise per option.
    QHash<QString, int> used;
    // used[name] counts the uses of each option seen so far, so its k-th use takes its k-th value:
    // "--set A --pace --set B" applies set A, pace with an empty value, then set B.
    for (const QString &name : parser.optionNames()) {
        const QStringList values = parser.values(name);
        const int k = used[name]++;
        QString error;
        if (!apply(name, k < values.size() ? values.at(k).toLocal8Bit() : QByteArray(), cfg, startup, &error)) {
            std::fprintf(stderr, "korvel-sim: %s\n", qPrintable(error));
            return 2;
        }
    }
    // Made before any handler is installed, so onSignal never writes to -1; non-blocking so the
    // handler cannot block on a full pipe.
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("korvel-sim: pipe2");
        return 1;
    }
    // No SA_RESTART flag is set, so a signal interrupts poll() with EINTR; the loop retries and
    // then finds the signal byte in the pipe.
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    // Started with "&" in a terminal, the first read of it would stop the simulator (SIGTTIN)
    // and the laser would fall silent; instead a read there fails and waits for the foreground.
    ::signal(SIGTTIN, SIG_IGN);
    ::signal(SIGTTOU, SIG_IGN);

    // Transcript, pacing, forced status and faults are set before start(), so they are already in
    // force for the first line the panel sends.
    sim::SimServer server(cfg);
    QString err;
    if (!startup.transcript.isEmpty() && !server.setTranscriptFile(startup.transcript, &err)) {
        std::fprintf(stderr, "korvel-sim: %s\n", err.toLocal8Bit().constData());
        return 1;
    }
    server.setPacing(startup.pace);
    if (startup.forced)
        server.forceStatus(startup.forced);
    for (const QByteArray &f : startup.faults) {
        // "--fault \"slow 5100\"" becomes the control line "fault slow 5100"; a value already
        // starting with "fault " or "status " is passed on unchanged.
        const QByteArray line = f.startsWith("fault ") || f.startsWith("status ") ? f : "fault " + f;
        const sim::ControlResult r = sim::applyControl(server, line);
        if (!r.ok) {
            std::fprintf(stderr, "korvel-sim: --fault %s: %s\n", f.constData(), r.message.toLocal8Bit().constData());
            return 2;
        }
    }
    if (!server.start(&err)) {
        std::fprintf(stderr, "korvel-sim: %s\n", err.toLocal8Bit().constData());
        return 1;
    }
    // Links point at the slave, which exists only after start(); on a failure the server is
    // stopped before exiting with 1.
    for (const QString &l : startup.links) {
        if (!server.link(l, &err)) {
            std::fprintf(stderr, "korvel-sim: --link %s: %s\n", l.toLocal8Bit().constData(),
                         err.toLocal8Bit().constData());
            server.stop();
            return 1;
        }
    }
    // The path is the first stdout line; the explicit flush matters when stdout is a pipe, where
    // it is fully buffered and a parent waiting for the path would otherwise not see it.
    std::printf("%s\n", server.devicePath().toLocal8Bit().constData());
    std::fflush(stdout);

    bool stdinOpen = true;
    bool stdinInBackground = false;
    bool toldBackground = false;
    QByteArray pending;
    bool quit = false;
    while (!quit) {
        // poll() ignores an entry whose fd is -1, so stdin drops out of the wait once it has
        // closed or while it is in the background.
        const bool watchStdin = stdinOpen && !stdinInBackground;
        pollfd fds[2] = {{g_signalPipe[0], POLLIN, 0}, {watchStdin ? 0 : -1, POLLIN, 0}};
        // In the background the terminal is asked once a second whether it is ours again.
        const int rc = ::poll(fds, 2, stdinInBackground ? 1000 : -1);
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // The signal pipe is checked first, so a signal ends the loop even when stdin also has
        // input.
        if (fds[0].revents & POLLIN)
            break;
        // Woken by the one-second timeout, stdin is not read; the loop only asks again whether the
        // terminal's foreground is this process group.
        if (stdinInBackground) {
            stdinInBackground = inBackgroundOfTerminal();
            continue;
        }
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buf[1024];
            const ssize_t n = ::read(0, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            // With SIGTTIN ignored, a read from the terminal by a background process group fails
            // with EIO; the notice is printed once however often this happens.
            if (n < 0 && errno == EIO && inBackgroundOfTerminal()) {
                if (!toldBackground) {
                    std::fprintf(stderr, "korvel-sim: running in the background; it takes commands again in the "
                                         "foreground (fg)\n");
                    toldBackground = true;
                }
                stdinInBackground = true;
                continue;
            }
            // End of input (for example stdin from /dev/null) or a read error: the simulator goes
            // on serving until a signal arrives.
            if (n <= 0) {
                stdinOpen = false; // no more commands; keep serving until a signal
                continue;
            }
            pending.append(buf, int(n));
            int nl;
            // pending holds a partial command until its newline arrives; every complete line in it
            // goes to applyControl in order.
            while ((nl = pending.indexOf('\n')) >= 0) {
                const QByteArray line = pending.left(nl);
                pending.remove(0, nl + 1);
                const sim::ControlResult r = sim::applyControl(server, line);
                // Lines still in pending after "quit" are not handled.
                if (r.quit) {
                    quit = true;
                    break;
                }
                if (!r.message.isEmpty()) {
                    // Messages of accepted commands go to stdout, refusals to stderr, each flushed
                    // at once so a driving process sees it immediately.
                    std::FILE *out = r.ok ? stdout : stderr;
                    std::fprintf(out, "%s\n", r.message.toLocal8Bit().constData());
                    std::fflush(out);
                }
            }
        }
    }
    // Also reached when poll() fails or a signal arrives; stop() shuts the server down and removes
    // its links.
    server.stop();
    return 0;
}
