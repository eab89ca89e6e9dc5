// The simulator's control commands (its stdin and --fault options), one per input line, on
// a simulator that is not serving a port.
#include "FuzzCheck.h"

#include "SimControl.h"
#include "SimServer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    sim::SimServer server;
    int n = 0;
    for (const QByteArray &line : fuzz::lines(fuzz::bytes(data, size))) {
        if (++n > 32)
            break;
        const QByteArray words = line.simplified().toLower();
        // Making a new pseudo-terminal is the one command with effects outside the process.
        if (words.contains("appear") || words.contains("vanish"))
            continue;
        const QString why = QStringLiteral("line \"%1\"").arg(fuzz::shown(line));
        const sim::ControlResult r = sim::applyControl(server, line);
        const QByteArray cmd = words.split(' ').value(0);
        FUZZ_CHECK(r.quit == (cmd == "quit" || cmd == "exit"), why);
        // A refused command always says why.
        FUZZ_CHECK(r.ok || !r.message.isEmpty(), why);
        if (r.ok && cmd == "send")
            FUZZ_CHECK(!r.message.contains(QLatin1Char('\r')) && !r.message.contains(QLatin1Char('\n')), why);
        FUZZ_CHECK(!server.withState([](sim::SimLaserState &s) { return s.firing() && !s.enabled(); }), why);
        FUZZ_CHECK(!server.isRunning(), why);
    }
    return 0;
}
