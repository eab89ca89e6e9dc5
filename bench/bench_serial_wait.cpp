// CPU time and wake-ups (voluntary context switches) of a read waiting 5 s for a reply that
// never comes, with window events allowed and not allowed. The wait should sleep until a byte,
// a window event or its deadline: at most 0.1 % of one core with events on and nothing else
// running, and a wake-up for each tick of a timer that does run.
#include "PtyPeer.h"
#include "serial/DVComPort.h"
#include "serial/PortNames.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>

namespace {

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long voluntarySwitches()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_nvcsw;
}

struct Row {
    double wallSeconds;
    double cpuSeconds;
    int timerTicks;
    long wakeUps;
};

Row measure(bool allowEvents, bool taskTimer, int waitMs)
{
    TDVComPort port;
    port.SetBaud(57600);
    port.SetParity(parEven);
    port.SetPort(1);
    port.SetEndOfResponse("\r");
    port.SetResponseTime(quint32(waitMs));
    port.setShowErrors(false);
    port.setAllowEvents(allowEvents);
    if (!port.Open())
        return {0, 0, 0, 0};
    // A window timer running every 5 ms inside the waiting read.
    int ticks = 0;
    QTimer task;
    QObject::connect(&task, &QTimer::timeout, [&ticks] { ++ticks; });
    if (taskTimer)
        task.start(5);
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = cpuSeconds();
    const long switches0 = voluntarySwitches();
    port.Read();
    return {wall.elapsed() / 1000.0, cpuSeconds() - cpu0, ticks, voluntarySwitches() - switches0};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int waitMs = 5000;

    // A line whose far end never answers, and has no thread of its own to wake.
    QTemporaryDir dir;
    PtyPeer silent(dir.path(), 1);
    if (!silent.isValid()) {
        std::fprintf(stderr, "no pseudo-terminal linked as COM1\n");
        return 1;
    }
    PortNames::setPortDir(dir.path());

    std::printf("| benchmark | events | wait (s) | CPU (s) | CPU %% of a core | 5 ms timer ticks | wake-ups |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    const struct {
        bool events, timer;
        const char *name;
    } cases[] = {{false, false, "off"}, {true, false, "on, idle"}, {true, true, "on, 5 ms timer"}};
    for (const auto &c : cases) {
        const Row r = measure(c.events, c.timer, waitMs);
        std::printf("| serial_wait | %s | %.2f | %.4f | %.3f | %d | %ld |\n", c.name, r.wallSeconds, r.cpuSeconds,
                    r.wallSeconds > 0 ? 100.0 * r.cpuSeconds / r.wallSeconds : 0.0, r.timerTicks, r.wakeUps);
    }
    return 0;
}
