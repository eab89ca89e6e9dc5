// CPU time that a read waiting 5 s for a reply that never comes costs, with window events
// allowed and not allowed. The wait should sleep in the OS: well under 2% of one core.
#include "serial/DVComPort.h"
#include "serial/PortNames.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

namespace {

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Row {
    double wallSeconds;
    double cpuSeconds;
    int timerTicks;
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
        return {0, 0, 0};
    // The window's task timer runs every 5 ms inside a waiting read.
    int ticks = 0;
    QTimer task;
    QObject::connect(&task, &QTimer::timeout, [&ticks] { ++ticks; });
    if (taskTimer)
        task.start(5);
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = cpuSeconds();
    port.Read();
    return {wall.elapsed() / 1000.0, cpuSeconds() - cpu0, ticks};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int waitMs = 5000;

    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    QTemporaryDir dir;
    if (!QFile::link(QString::fromLocal8Bit(ptsname(master)), dir.filePath("COM1"))) {
        std::fprintf(stderr, "cannot link the port\n");
        return 1;
    }
    PortNames::setPortDir(dir.path());

    std::printf("| benchmark | events | wait (s) | CPU (s) | CPU %% of a core | 5 ms timer ticks |\n");
    std::printf("|---|---|---|---|---|---|\n");
    const struct { bool events, timer; const char *name; } cases[] = {
        {false, false, "off"}, {true, false, "on, idle"}, {true, true, "on, 5 ms timer"}};
    for (const auto &c : cases) {
        const Row r = measure(c.events, c.timer, waitMs);
        std::printf("| serial_wait | %s | %.2f | %.3f | %.2f | %d |\n", c.name, r.wallSeconds,
                    r.cpuSeconds, r.wallSeconds > 0 ? 100.0 * r.cpuSeconds / r.wallSeconds : 0.0,
                    r.timerTicks);
    }
    close(master);
    return 0;
}
