#include "PanelFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

#include "controller/ControllerState.h"
#include "controller/DVKorvel.h"
#include "serial/PortNames.h"

PanelFixture::PanelFixture()
{
    CS().reset();
    PortNames::setPortDir(m_ports.path());
    Dialogs::install(&dialogs);
}

PanelFixture::~PanelFixture()
{
    if (m_form) {
        m_form->StatusTimer->stop();
        m_form->TaskTimer->stop();
        delete m_form;
    }
    for (auto &l : m_lasers)
        l->stop();
    Dialogs::install(nullptr);
    PortNames::setPortDir(QString());
    CS().reset();
}

sim::SimServer &PanelFixture::addLaser(int port, const sim::SimConfig &config)
{
    auto server = std::make_unique<sim::SimServer>(config);
    QString error;
    if (!server->start(&error) || !server->link(m_ports.filePath(QStringLiteral("COM%1").arg(port)), &error))
        qFatal("simulated laser: %s", qPrintable(error));
    m_lasers.push_back(std::move(server));
    return *m_lasers.back();
}

CommandLineOptions PanelFixture::withoutTimedPolls(const QStringList &args)
{
    CommandLineOptions options = CommandLine::parse(args);
    options.pollIntervalMs = 3600 * 1000;
    return options;
}

TMainForm &PanelFixture::start(const CommandLineOptions &options)
{
    m_form = new TMainForm(options);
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
    auto idle = [&cs] {
        return cs.TaskQueue.isEmpty() && !cs.TaskQueued && !cs.RestoreBinPending && !cs.RefreshPending &&
               !cs.LaserEnablePending && !cs.TasksRunning;
    };
    while (!idle()) {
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
    for (const auto &l : m_lasers)
        all += l->lines();
    return all;
}

void PanelFixture::clearWire()
{
    for (auto &l : m_lasers)
        l->clearTranscript();
}
