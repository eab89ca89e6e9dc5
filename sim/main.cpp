// korvel-sim: a simulated Korvel-family laser on a pseudo-terminal.
// Prints the slave device path as its first line on stdout, then serves until SIGTERM,
// SIGINT or "quit" on stdin. See usage() for options and the stdin control commands.
#include "SimControl.h"
#include "SimServer.h"

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] ssize_t r = ::write(g_signalPipe[1], &c, 1);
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

bool needArg(int i, int argc, const char *opt)
{
    if (i + 1 >= argc) {
        std::fprintf(stderr, "korvel-sim: %s needs a value\n", opt);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    sim::SimConfig cfg;
    QStringList links;
    QList<QByteArray> faults;
    QString transcript;
    bool pace = false;
    quint32 forced = 0;

    for (int i = 1; i < argc; ++i) {
        const QByteArray a = argv[i];
        auto value = [&]() -> QByteArray { return QByteArray(argv[++i]); };
        const bool takesValue = a == "--model" || a == "--family" || a == "--company" || a == "--serial"
            || a == "--firmware" || a == "--fpga" || a == "--id-reply" || a == "--heaters" || a == "--cfg"
            || a == "--password" || a == "--set" || a == "--seed" || a == "--link" || a == "--transcript"
            || a == "--fault" || a == "--status-force";
        if (takesValue && !needArg(i, argc, argv[i]))
            return 2;
        if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        } else if (a == "--model") {
            cfg.model = value();
        } else if (a == "--family") {
            const QByteArray f = value().toLower();
            if (f == "base") cfg.family = sim::Family::Base;
            else if (f == "micro") cfg.family = sim::Family::Micro;
            else if (f == "mini") cfg.family = sim::Family::Mini;
            else if (f == "vantor") cfg.family = sim::Family::Vantor;
            else { std::fprintf(stderr, "korvel-sim: unknown family %s\n", f.constData()); return 2; }
        } else if (a == "--company") {
            cfg.company = value();
        } else if (a == "--serial") {
            cfg.serial = value();
        } else if (a == "--firmware") {
            cfg.firmware = value();
        } else if (a == "--fpga") {
            cfg.fpga = value();
        } else if (a == "--id-reply") {
            cfg.idReply = value();
        } else if (a == "--heaters") {
            const QByteArray h = value().toLower();
            int mask = 0;
            if (h != "none" && !h.isEmpty()) {
                for (const QByteArray &n : h.split(',')) {
                    bool ok = false;
                    const int k = n.trimmed().toInt(&ok);
                    if (!ok || k < 0 || k > 2) {
                        std::fprintf(stderr, "korvel-sim: --heaters takes 0, 1, 2 separated by commas, or none\n");
                        return 2;
                    }
                    mask |= 1 << k;
                }
            }
            cfg.heaterMask = mask;
        } else if (a == "--attenuator") {
            cfg.attenuator = true;
        } else if (a == "--no-attenuator") {
            cfg.attenuator = false;
        } else if (a == "--cfg") {
            const QByteArray c = value();
            if (c.toLower() == "none") {
                cfg.cfg.reset();
            } else {
                bool ok = false;
                cfg.cfg = c.toInt(&ok, 0);
                if (!ok) { std::fprintf(stderr, "korvel-sim: --cfg takes a number or none\n"); return 2; }
            }
        } else if (a == "--sync") {
            cfg.syncOutput = true;
        } else if (a == "--no-sync") {
            cfg.syncOutput = false;
        } else if (a == "--password") {
            cfg.password = value();
        } else if (a == "--set") {
            cfg.initialSettings << value();
        } else if (a == "--seed") {
            cfg.seed = value().toUInt();
        } else if (a == "--link") {
            links << QString::fromLocal8Bit(value());
        } else if (a == "--pace") {
            pace = true;
        } else if (a == "--transcript") {
            transcript = QString::fromLocal8Bit(value());
        } else if (a == "--fault") {
            faults << value();
        } else if (a == "--status-force") {
            const QByteArray m = value();
            bool ok = false;
            forced = m.startsWith("0x") ? m.mid(2).toUInt(&ok, 16) : m.toUInt(&ok);
            if (!ok) { std::fprintf(stderr, "korvel-sim: bad --status-force mask\n"); return 2; }
        } else {
            std::fprintf(stderr, "korvel-sim: unknown option %s (try --help)\n", a.constData());
            return 2;
        }
    }

    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("korvel-sim: pipe2");
        return 1;
    }
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    sim::SimServer server(cfg);
    QString err;
    if (!transcript.isEmpty() && !server.setTranscriptFile(transcript, &err)) {
        std::fprintf(stderr, "korvel-sim: %s\n", err.toLocal8Bit().constData());
        return 1;
    }
    server.setPacing(pace);
    if (forced)
        server.forceStatus(forced);
    for (const QByteArray &f : faults) {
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
    for (const QString &l : links) {
        if (!server.link(l, &err)) {
            std::fprintf(stderr, "korvel-sim: --link %s: %s\n", l.toLocal8Bit().constData(),
                         err.toLocal8Bit().constData());
            server.stop();
            return 1;
        }
    }
    std::printf("%s\n", server.devicePath().toLocal8Bit().constData());
    std::fflush(stdout);

    bool stdinOpen = true;
    QByteArray pending;
    bool quit = false;
    while (!quit) {
        pollfd fds[2] = {{g_signalPipe[0], POLLIN, 0}, {stdinOpen ? 0 : -1, POLLIN, 0}};
        const int rc = ::poll(fds, 2, -1);
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents & POLLIN)
            break;
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buf[1024];
            const ssize_t n = ::read(0, buf, sizeof buf);
            if (n <= 0) {
                stdinOpen = false;   // no more commands; keep serving until a signal
                continue;
            }
            pending.append(buf, int(n));
            int nl;
            while ((nl = pending.indexOf('\n')) >= 0) {
                const QByteArray line = pending.left(nl);
                pending.remove(0, nl + 1);
                const sim::ControlResult r = sim::applyControl(server, line);
                if (r.quit) {
                    quit = true;
                    break;
                }
                if (!r.message.isEmpty()) {
                    std::FILE *out = r.ok ? stdout : stderr;
                    std::fprintf(out, "%s\n", r.message.toLocal8Bit().constData());
                    std::fflush(out);
                }
            }
        }
    }
    server.stop();
    return 0;
}
