#pragma once
// What the benchmarks measure of the panel's own thread, and how they let it run.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

// CPU time of the calling thread: the panel's one thread, without the simulator's.
inline double threadCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Voluntary and forced context switches of the calling thread so far.
struct Switches {
    long voluntary = 0, forced = 0;
    long total() const { return voluntary + forced; }
};
// The switch counts of one /proc/.../status file (a thread's, or a process's of its own).
inline Switches switchesIn(const QString &statusFile)
{
    Switches s;
    QFile status(statusFile);
    if (!status.open(QIODevice::ReadOnly))
        return s;
    for (const QByteArray &line : status.readAll().split('\n')) {
        const long n = line.mid(line.indexOf(':') + 1).trimmed().toLong();
        if (line.startsWith("voluntary_ctxt_switches:"))
            s.voluntary = n;
        else if (line.startsWith("nonvoluntary_ctxt_switches:"))
            s.forced = n;
    }
    return s;
}
inline Switches threadContextSwitches()
{
    return switchesIn(QStringLiteral("/proc/self/task/%1/status").arg(long(gettid())));
}

// Sleeps until the next event (a timer, a byte on the port) so the benchmark adds no wake-ups
// of its own; the deadline is one of those events and the loop ends with it (a timer may come
// a little early, so the clock is not asked, or the loop could sleep on with nothing to come).
inline void runEventsUntil(const std::function<bool()> &done, int timeoutMs)
{
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    deadline.start(timeoutMs);
    while (!done() && deadline.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The calling thread's CPU time, context switches and wall time while events run for ms.
struct ThreadSpan {
    double cpuS = 0, wallS = 0;
    Switches switches;
};
inline ThreadSpan runEventsFor(int ms)
{
    const double cpuBefore = threadCpuSeconds();
    const Switches switchesBefore = threadContextSwitches();
    QElapsedTimer wall;
    wall.start();
    runEventsUntil([] { return false; }, ms);
    ThreadSpan span;
    span.cpuS = threadCpuSeconds() - cpuBefore;
    const Switches switchesAfter = threadContextSwitches();
    span.switches.voluntary = switchesAfter.voluntary - switchesBefore.voluntary;
    span.switches.forced = switchesAfter.forced - switchesBefore.forced;
    span.wallS = wall.elapsed() / 1000.0;
    return span;
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
