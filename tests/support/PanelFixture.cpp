/*
 * Builds and tears down a main window that runs against simulated lasers. The constructor resets
 * controller state, points port lookup at the fixture's private folder and installs the scripted
 * dialogs; the destructor deletes the window and then undoes these in reverse. Tests add lasers
 * before start, drive the window with poll and drainTasks, and read what the lasers received
 * through wire, which joins the transcripts in the order the ports were added.
 */
#include "PanelFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>
#include <algorithm>

#include "controller/ControllerState.h"
#include "controller/MainForm.h"
#include "serial/PortNames.h"

PanelFixture::PanelFixture()
{
    CS().reset();
    PortNames::setPortDir(m_sims.portDir());
    Dialogs::install(&dialogs);
}

PanelFixture::~PanelFixture()
{
    if (m_form) {
        // Both timers stop before the delete so that no tick reaches a window being destroyed.
        m_form->StatusTimer->stop();
        m_form->TaskTimer->stop();
        delete m_form;
    }
    Dialogs::install(nullptr);
    PortNames::setPortDir(QString());
    CS().reset();
}

sim::SimServer &PanelFixture::addLaser(int port, const sim::SimConfig &config)
{
    // Adding a port again moves it to the end of the order, so laser(i) and wire() follow the
    // latest addition: adding 3, then 5, then 3 again gives the order 5, 3.
    m_ports.erase(std::remove(m_ports.begin(), m_ports.end(), port), m_ports.end());
    m_ports.push_back(port);
    return m_sims.addLaser(port, config);
}

CommandLineOptions PanelFixture::withoutTimedPolls(const QStringList &args)
{
    CommandLineOptions options = CommandLine::parse(args);
    // One hour between timed polls, so within a test only poll() asks for status.
    options.pollIntervalMs = 3600 * 1000;
    return options;
}

TMainForm &PanelFixture::start(const CommandLineOptions &options)
{
    m_form = new TMainForm(options);
    // A restart request is only counted here; no new process is launched.
    m_form->restartLauncher = [this] { ++restarts; };
    m_form->FormCreate();
    return *m_form;
}

TMainForm &PanelFixture::restart(const CommandLineOptions &options)
{
    if (m_form) {
        m_form->StatusTimer->stop();
        m_form->TaskTimer->stop();
        delete m_form;
        m_form = nullptr;
    }
    // The reset between the two windows is what lets the new one start from clean state, as a real
    // restart would.
    CS().reset();
    return start(options);
}

void PanelFixture::poll()
{
    m_form->StatusTimerTimer();
}

bool PanelFixture::drainTasks(int timeoutMs)
{
    ControllerState &cs = CS();
    QElapsedTimer t;
    t.start();
    // Idle means the queue is empty and no pending flag or the running flag is still set. Each
    // round runs ProcessTasks once and then processes events so that replies from the pty get
    // read.
    auto idle = [&cs] {
        return cs.TaskQueue.isEmpty() && !cs.TaskQueued && !cs.RestoreBinPending && !cs.RefreshPending &&
               !cs.LaserEnablePending && !cs.TasksRunning;
    };
    while (!idle()) {
        // The time-out is checked only between rounds, so one ProcessTasks call that blocks is not
        // cut short.
        if (t.elapsed() > timeoutMs)
            return false;
        m_form->ProcessTasks();
        QCoreApplication::processEvents();
    }
    return true;
}

QList<QByteArray> PanelFixture::wire() const
{
    QList<QByteArray> all;
    for (int port : m_ports)
        all += m_sims.laser(port).lines();
    return all;
}

void PanelFixture::clearWire()
{
    for (int port : m_ports)
        m_sims.laser(port).clearTranscript();
}
