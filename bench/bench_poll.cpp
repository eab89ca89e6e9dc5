// The status poll and the command queue against a simulated laser that paces both directions
// like a 57600-baud 8E1 line: one poll against its wire-time limit, the panel's CPU time and
// its thread's context switches while it polls, the time from the end of one poll to the
// start of the next, the delay from a spin-edit change to its line on the wire, start-up to
// the first poll, and what looking a port number up in the system's device list costs. Then,
// side by side against the same laser, the whole-process CPU and context switches of three
// programs polling once a second: a plain C loop (poll_floor, the floor), the panel with its
// window (on an Xvfb display of its own when none is set) and the panel with --headless.
// Prints figures; asserts nothing.
//
//   bench_poll [cpu-seconds]      (default 20; the CPU share is scaled to 60 s)
#include "SimFixture.h"
#include "base/Dialogs.h"
#include "controller/ControllerState.h"
#include "controller/MainForm.h"
#include "serial/PortNames.h"
#include "PanelThreadMeasures.h"
#include "ScriptedDialogs.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr double BitsPerChar = 11.0;
constexpr double Baud = 57600.0;

// The machine's own cost of waking: the thread's CPU share when it does nothing but sleep and
// wake at the given rate, the floor under any program that must wake that often.
double bareWakeCpuShare(double wakesPerSecond, int seconds)
{
    const long intervalNs = long(1e9 / std::max(1.0, wakesPerSecond));
    const int wakes = int(wakesPerSecond * seconds);
    const double cpuBefore = threadCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    for (int i = 0; i < wakes; ++i) {
        const timespec pause{intervalNs / 1000000000L, intervalNs % 1000000000L};
        nanosleep(&pause, nullptr);
    }
    return (threadCpuSeconds() - cpuBefore) / (wall.nsecsElapsed() / 1e9);
}

// CPU time (the scheduler's, in ns) and context switches of a whole process: the sum over its
// threads.
struct ProcessSample {
    double cpuS = 0;
    Switches switches;
};
ProcessSample sampleProcess(qint64 pid)
{
    ProcessSample s;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile sched(tasks + QLatin1Char('/') + tid + QStringLiteral("/schedstat"));
        if (sched.open(QIODevice::ReadOnly))
            s.cpuS += sched.readAll().split(' ').value(0).toDouble() / 1e9;
        const Switches thread = switchesIn(tasks + QLatin1Char('/') + tid + QStringLiteral("/status"));
        s.switches.voluntary += thread.voluntary;
        s.switches.forced += thread.forced;
    }
    return s;
}

struct ProcessCost {
    double cpuS = 0, wallS = 0;
    Switches switches;
    int polls = 0;
    void add(const ProcessCost &o)
    {
        cpuS += o.cpuS;
        wallS += o.wallS;
        switches.voluntary += o.switches.voluntary;
        switches.forced += o.switches.forced;
        polls += o.polls;
    }
};

// Runs the program against the laser, lets it settle into polling, and measures seconds of it.
ProcessCost measureProgram(sim::SimServer &laser, const QString &program, const QStringList &arguments,
                           const QProcessEnvironment &env, const QByteArray &firstQuery, int seconds)
{
    ProcessCost cost;
    QTemporaryDir cwd;
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(cwd.path());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(program, arguments);
    if (!p.waitForStarted(10000))
        return cost;
    const int before = laser.count(firstQuery);
    QElapsedTimer settle;
    settle.start();
    while (laser.count(firstQuery) < before + 2 && settle.elapsed() < 20000)
        QThread::msleep(50);
    const ProcessSample start = sampleProcess(p.processId());
    const int pollsBefore = laser.count(firstQuery);
    QElapsedTimer wall;
    wall.start();
    QThread::sleep(unsigned(seconds));
    const ProcessSample end = sampleProcess(p.processId());
    cost.wallS = wall.nsecsElapsed() / 1e9;
    cost.cpuS = end.cpuS - start.cpuS;
    cost.switches.voluntary = end.switches.voluntary - start.switches.voluntary;
    cost.switches.forced = end.switches.forced - start.switches.forced;
    cost.polls = laser.count(firstQuery) - pollsBefore;
    p.terminate();
    if (!p.waitForFinished(15000))
        p.kill();
    p.waitForFinished(5000);
    return cost;
}

// An X display of the benchmark's own for the windowed panel when none is set.
QString startDisplay(QProcess &xvfb)
{
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        return qEnvironmentVariable("DISPLAY");
    for (int n = 150; n < 200; ++n) {
        if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) ||
            QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
            continue;
        xvfb.setStandardErrorFile(QProcess::nullDevice());
        xvfb.start(QStringLiteral("Xvfb"),
                   {QStringLiteral(":%1").arg(n), QStringLiteral("-noreset"), QStringLiteral("-nolisten"),
                    QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                    QStringLiteral("1280x1024x24")});
        if (!xvfb.waitForStarted(5000))
            return QString();
        for (int i = 0; i < 100 && !QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)); ++i)
            QThread::msleep(50);
        return QStringLiteral(":%1").arg(n);
    }
    return QString();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int cpuSeconds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;

    SimFixture sims;
    PortNames::setPortDir(sims.portDir());
    Dialogs::ScriptedDialogProvider dialogs;
    Dialogs::install(&dialogs);

    sim::SimServer &laser = sims.addLaser(3); // base model, heater modules 1 and 2
    laser.setPacing(true);

    // Start-up: construction to the first poll's first query, with the real timers.
    QElapsedTimer startup;
    startup.start();
    auto *form = new TMainForm();
    form->restartLauncher = [] {};
    form->FormCreate();
    const double formCreateMs = startup.nsecsElapsed() / 1e6;
    runEventsUntil([&] { return laser.count(";LA:SC?") > 0; }, 5000);
    const double firstPollMs = startup.nsecsElapsed() / 1e6;
    runEventsUntil([] { return !CS().StatusUpdateRunning; }, 5000);

    // One poll, timed, against all its bytes at 11 bits each plus 1 ms per exchange.
    form->StatusTimer->stop();
    std::vector<double> ratios, pollMs, limitMs;
    for (int i = 0; i < 12; ++i) {
        laser.clearTranscript();
        const quint64 repliedBefore = laser.bytesWritten();
        QElapsedTimer t;
        t.start();
        form->StatusTimerTimer();
        const double ms = t.nsecsElapsed() / 1e6;
        form->StatusTimer->stop();
        qint64 sent = 0;
        const QList<QByteArray> lines = laser.lines();
        for (const QByteArray &line : lines)
            sent += line.size() + 2;
        const double bytes = double(sent) + double(laser.bytesWritten() - repliedBefore);
        const double limit = bytes * BitsPerChar / Baud * 1000.0 + lines.size() * 1.0;
        pollMs.push_back(ms);
        limitMs.push_back(limit);
        ratios.push_back(ms / limit);
    }

    // A spin-edit change to its line on the wire, no poll running, the real task timer.
    std::vector<double> delays;
    double rate = form->RepRateAdj->Value();
    for (int i = 0; i < 20; ++i) {
        rate = rate >= 50 ? 10 : rate + 1;
        const QByteArray line = ";LA:RR " + QByteArray::number(rate, 'f', 1);
        laser.clearTranscript();
        const qint64 changedAt = QDateTime::currentMSecsSinceEpoch();
        QElapsedTimer t;
        t.start();
        form->RepRateAdj->setValue(rate);
        runEventsUntil([&] { return laser.count(line) > 0; }, 2000);
        const QList<sim::TranscriptEntry> entries = laser.transcript();
        for (const sim::TranscriptEntry &e : entries)
            if (e.line == line)
                delays.push_back(double(e.time.toMSecsSinceEpoch() - changedAt));
        runEventsUntil([] { return !CS().TasksRunning && CS().TaskQueue.isEmpty(); }, 2000);
    }

    // Steady polling with the real timers: the panel thread's CPU share and context switches,
    // and the gap from the last query of one poll to the first of the next. Each exchange sleeps
    // twice, in the 1 ms pause after the last reply and in the wait for its own reply, so about
    // two voluntary switches an exchange is the floor.
    struct Steady {
        double cpu = 0, wallS = 0;
        Switches switches;
        int polls = 0;
        int exchanges = 0;
        std::vector<double> gaps;
        QStringList pollQueries;
    };
    const auto steadyPolling = [&](bool paced, int seconds) {
        Steady r;
        laser.setPacing(paced);
        laser.clearTranscript();
        form->StatusTimer->start();
        const ThreadSpan span = runEventsFor(seconds * 1000);
        r.cpu = span.cpuS;
        r.switches = span.switches;
        r.wallS = span.wallS;
        r.polls = laser.count(";LA:SC?");
        const QList<sim::TranscriptEntry> lines = laser.transcript();
        r.exchanges = int(lines.size());
        for (qsizetype i = 1; i < lines.size(); ++i)
            if (lines[i].line == ";LA:SC?")
                r.gaps.push_back(double(lines[i].msecs - lines[i - 1].msecs));
        // One whole poll, from its first query to the next poll's.
        const auto first =
            std::find_if(lines.begin(), lines.end(), [](const sim::TranscriptEntry &e) { return e.line == ";LA:SC?"; });
        for (auto it = first; it != lines.end(); ++it) {
            if (it != first && it->line == ";LA:SC?")
                break;
            r.pollQueries << QString::fromLatin1(it->line);
        }
        form->StatusTimer->stop();
        runEventsUntil([] { return !CS().StatusUpdateRunning; }, 5000);
        return r;
    };
    const Steady pacedRun = steadyPolling(true, cpuSeconds);
    const Steady unpacedRun = steadyPolling(false, cpuSeconds);
    const double cpu = pacedRun.cpu, wallS = pacedRun.wallS;
    const double floorShare = bareWakeCpuShare(pacedRun.switches.voluntary / pacedRun.wallS, std::min(cpuSeconds, 20));
    // What each poll's re-open would cost without a port folder if it looked the number up
    // again: the system's list of serial devices (the port keeps the device it found instead).
    PortNames::setPortDir(QString());
    const double lookupCpuBefore = threadCpuSeconds();
    constexpr int Lookups = 20;
    for (int i = 0; i < Lookups; ++i)
        PortNames::devicePath(PortNames::FirstPort);
    const double lookupMs = (threadCpuSeconds() - lookupCpuBefore) * 1000.0 / Lookups;
    PortNames::setPortDir(sims.portDir());
    const int polls = pacedRun.polls;
    const std::vector<double> &gaps = pacedRun.gaps;

    std::printf("%-44s %12s %12s\n", "measure", "figure", "target");
    std::printf("%-44s %9.1f ms %12s\n", "one poll (median of 12, 15-17 queries)", median(pollMs), "");
    std::printf("%-44s %9.1f ms %12s\n", "wire-time limit of that poll (median)", median(limitMs), "");
    std::printf("%-44s %10.2f x %12s\n", "poll / wire-time limit (median)", median(ratios), "<= 1.10 x");
    std::printf("%-44s %10.2f x %12s\n", "poll / wire-time limit (worst)",
                *std::max_element(ratios.begin(), ratios.end()), "");
    std::printf("%-44s %9.2f %% %12s\n", "panel thread CPU while polling (one core)", 100.0 * cpu / wallS, "");
    std::printf("%-44s %9.2f s %12s\n", "  CPU seconds scaled to 60 s", cpu / wallS * 60.0, "");
    std::printf("%-44s %12d %12s\n", "  polls in the CPU run", polls, "");
    std::printf("%-44s %10.1f /s %12s\n", "panel thread context switches while polling",
                pacedRun.switches.total() / wallS, "");
    std::printf("%-44s %10.1f /s %12s\n", "  of them voluntary", pacedRun.switches.voluntary / wallS, "");
    std::printf("%-44s %10.1f /s %12s\n", "  exchanges on the wire", pacedRun.exchanges / wallS, "");
    std::printf("%-44s %9.2f %% %12s\n", "  bare sleeps at that switch rate, CPU", 100.0 * floorShare, "");
    std::printf("%-44s %9.2f %% %12s\n", "panel CPU while polling, replies unpaced",
                100.0 * unpacedRun.cpu / unpacedRun.wallS, "");
    std::printf("%-44s %10.1f /s %12s\n", "  context switches, replies unpaced",
                unpacedRun.switches.total() / unpacedRun.wallS, "");
    std::printf("%-44s %10.1f /s %12s\n", "  of them voluntary", unpacedRun.switches.voluntary / unpacedRun.wallS, "");
    std::printf("%-44s %12d %12s\n", "  polls in the unpaced run", unpacedRun.polls, "");
    std::printf("%-44s %9.2f ms %12s\n", "finding COM1's device in the system list, CPU", lookupMs, "");
    std::printf("%-44s %9.0f ms %12s\n", "end of a poll to start of the next (median)", median(gaps), "1000 ms");
    std::printf("%-44s %9.0f ms %12s\n", "  shortest", gaps.empty() ? 0.0 : *std::min_element(gaps.begin(), gaps.end()),
                "");
    std::printf("%-44s %9.0f ms %12s\n", "spin-edit change to line on wire (median)", median(delays), "<= 6 ms");
    std::printf("%-44s %9.0f ms %12s\n", "spin-edit change to line on wire (worst)",
                delays.empty() ? 0.0 : *std::max_element(delays.begin(), delays.end()), "");
    std::printf("%-44s %9.0f ms %12s\n", "FormCreate (scan and settings load)", formCreateMs, "");
    std::printf("%-44s %9.0f ms %12s\n", "start-up to first poll (incl. 1000 ms timer)", firstPollMs, "");
    std::printf("(CPU run %.1f s of wall time; the limit is every byte both ways at 11 bits a character at\n"
                " 57600 baud plus 1 ms an exchange; a line is on the wire when its last byte has crossed)\n",
                wallS);

    form->StatusTimer->stop();
    form->TaskTimer->stop();
    delete form;

    // Whole processes, side by side: two rounds of the three, each half the time, so that a
    // change in the machine's load falls on all of them.
    const QString dir = QFileInfo(QCoreApplication::applicationFilePath()).absolutePath();
    const QString panel = QFileInfo(dir + QStringLiteral("/../korvel-panel")).absoluteFilePath();
    QProcess xvfb;
    const QString display = startDisplay(xvfb);
    QProcessEnvironment plain = QProcessEnvironment::systemEnvironment();
    plain.remove(QStringLiteral("KORVEL_CONTROL"));
    QProcessEnvironment windowed = plain;
    windowed.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    windowed.insert(QStringLiteral("DISPLAY"), display);
    QTemporaryDir socketDir;
    const QStringList portDir{QStringLiteral("--port-dir"), sims.portDir()};
    laser.setPacing(true);
    ProcessCost floorCost, windowCost, headlessCost;
    const int half = std::max(1, cpuSeconds / 2);
    const QStringList queries = pacedRun.pollQueries;
    for (int round = 0; round < 2; ++round) {
        floorCost.add(measureProgram(laser, dir + QStringLiteral("/poll_floor"),
                                     QStringList{sims.portPath(3)} + queries, plain, ";LA:SC?", half));
        if (!display.isEmpty())
            windowCost.add(measureProgram(laser, panel, portDir, windowed, ";LA:SC?", half));
        headlessCost.add(measureProgram(laser, panel,
                                        portDir + QStringList{QStringLiteral("--headless"), QStringLiteral("--control"),
                                                              socketDir.filePath(QStringLiteral("panel.sock"))},
                                        plain, ";LA:SC?", half));
    }
    const auto cpuShare = [](const ProcessCost &c) { return c.wallS > 0 ? 100.0 * c.cpuS / c.wallS : 0.0; };
    const auto switchRate = [](const ProcessCost &c) { return c.wallS > 0 ? c.switches.total() / c.wallS : 0.0; };
    std::printf("\nWhole processes polling once a second, %d queries a poll, paced, 2 x %d s each:\n",
                int(queries.size()), half);
    std::printf("%-44s %12s %12s %12s\n", "program", "CPU", "switches", "polls");
    const auto row = [&](const char *name, const ProcessCost &c, const ProcessCost &floor) {
        std::printf("%-44s %10.3f %% %9.1f /s %12d\n", name, cpuShare(c), switchRate(c), c.polls);
        if (&c != &floor && cpuShare(floor) > 0 && switchRate(floor) > 0)
            std::printf("%-44s %10.2f x %10.2f x %12s\n", "  of the floor (targets: 1.5 x, 1.1 x)",
                        cpuShare(c) / cpuShare(floor), switchRate(c) / switchRate(floor), "");
    };
    row("plain C loop (the floor)", floorCost, floorCost);
    if (display.isEmpty())
        std::printf("%-44s %12s\n", "panel with its window", "no display");
    else
        row("panel with its window (Xvfb)", windowCost, floorCost);
    row("panel --headless", headlessCost, floorCost);

    if (xvfb.state() != QProcess::NotRunning) {
        xvfb.terminate();
        xvfb.waitForFinished(5000);
    }
    laser.stop();
    Dialogs::install(nullptr);
    return 0;
}
