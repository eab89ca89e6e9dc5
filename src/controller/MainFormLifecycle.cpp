// Start-up, restart, exit and the closing request of the main window.
#include "controller/MainForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QLocale>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include "base/Dialogs.h"
#include "base/Platform.h"
#include "controller/ControllerState.h"
#include "controller/ModelProfile.h"
#include "history/StatusHistory.h"
#include "ui/LabeledValueField.h"
#include "protocol/Discovery.h"
#include "protocol/ResponseTimes.h"
#include "serial/DVComPort.h"
#include "serial/PortInventory.h"
#include "serial/PortNames.h"

TMainForm::TMainForm(const CommandLineOptions &options, QWidget *parent) : TMainFormLayout(parent), m_options(options)
{
    ComPort = new TDVComPort(this);
    // The port as the window stores it; nothing is opened yet.
    ComPort->setAllowEvents(false);
    ComPort->SetBaud(57600);
    ComPort->SetHandshaking(hsNone);
    ComPort->SetParity(parEven);
    ComPort->SetResponseTime(ResponseTimes::ScanMs);
    ComPort->SetPort(1);
    ComPort->setShowErrors(true);
    ComPort->OnTimeout = [this](TDVComPort *) { ComPortTimeout(); };
    m_comm = new Communication(*ComPort, this);
    m_statusHistory = new StatusHistory(this);
    m_valueFields = findChildren<LabeledValueField *>();
    showStatusHistoryRows();
    StatusTimer->setInterval(options.pollIntervalMs);
    connectHandlers();
}

TMainForm::~TMainForm()
{
    delete m_comm;
}

void TMainForm::FormCreate()
{
    ControllerState &cs = CS();
    QLocale::setDefault(QLocale::c());
    cs.CommLogEnabled = false;
    cs.DataCollectionEnabled = false;
    cs.LayoutCompacted = false;

    bool stop = false;
    chooseWayToLaser(stop);
    if (stop)
        return;

    cs.LogUserName = Platform::userName();
    cs.LogTimeStamp = QDateTime::currentDateTime().toString(QStringLiteral("MM-dd-yy_hh-mm-ss"));
    if (m_options.log)
        ToggleLoggingState();
    if (m_options.data)
        ToggleDataCollection();

    comm().SendCommand(QStringLiteral(";LC:XL 0"));
    ComPort->SetResponseTime(ResponseTimes::LaserMs);
    Initialize();
    if (cs.Ending)
        return;
    StatusTimer->start();
    scheduleTaskRun();
    ComPort->setAllowEvents(true);
    QCoreApplication::processEvents();
    ResponseList->clear();
    m_started = true;
    // Requests that came while start-up ran may go now.
    emit becameIdle();
}

void TMainForm::chooseWayToLaser(bool &stop)
{
    const Platform::ShiftKeys keys = Platform::shiftKeysHeld();
    if (keys.right || m_options.pickPort) {
        if (!ComPort->Pick()) {
            ExitApp();
            stop = true;
            return;
        }
        ComPort->Open();
        ComPort->SetBaud(57600);
        ComPort->SetEndOfResponse("\r");
        ComPort->setAllowEvents(false);
        ComPort->setShowErrors(false);
        ComPort->SetResponseTime(ResponseTimes::LaserMs);
        return;
    }
    if (keys.left || m_options.demo) {
        enterDemoMode();
        return;
    }
    DiscoverySteps steps;
    steps.parseIdn = [this] {
        ParseIDN();
        return CS().DeviceModel;
    };
    steps.clearTerminal = [this] { ResponseList->clear(); };
    steps.acceptsModel = isAcceptedModel;
    QList<int> refusedPorts;
    if (DeviceDiscovery::FindDevice(comm(), steps, &refusedPorts))
        return;
    QString text = QStringLiteral(
        "No device found. Try to reconnect?\n\r\n\rMake sure unit is fully powered on\n\rbefore selecting Yes");
    // A serial adapter this user may not open is the usual reason on a new machine; a port
    // folder that is not there is the other, and a program started from a menu has no
    // terminal to say it on.
    if (!refusedPorts.isEmpty())
        text += QStringLiteral("\n\r\n\r") + PortInventory::noPermissionAdvice(PortInventory::describe(refusedPorts));
    const QString folderProblem = PortNames::portDirProblem();
    if (!folderProblem.isEmpty())
        text += QStringLiteral("\n\r\n\r") + folderProblem.at(0).toUpper() + folderProblem.mid(1) + QLatin1Char('.');
    const Dialogs::Answer answer = Dialogs::message(text, Dialogs::Buttons::YesNo, Dialogs::Icon::Warning);
    if (answer == Dialogs::Answer::Yes) {
        RestartApp();
        stop = true;
    } else if (Platform::shiftKeysHeld().left) {
        enterDemoMode();
    } else {
        ExitApp();
        stop = true;
    }
}

void TMainForm::enterDemoMode()
{
    // Demo mode holds before the box is answered, so a closing request while the box is up
    // writes nothing to any port either.
    CS().DemoMode = true;
    Dialogs::message(QStringLiteral("Entering Demo Mode"));
    StatusTimer->stop();
}

void TMainForm::ExitApp()
{
    ControllerState &cs = CS();
    TaskTimer->stop();
    StatusTimer->stop();
    ComPort->setAllowEvents(false);
    ComPort->setShowErrors(false);
    ComPort->Close();
    cs.CommLogFile.close();
    cs.DataCollectionFile.close();
    // Work still on the call stack (a waiting read, a poll) sees this and touches nothing.
    cs.Ending = true;
    if (!m_started)
        m_endedDuringStartup = true;
    hide();
    // exit() ends every running event loop, also those of a box or a read that is waiting.
    QCoreApplication::exit(0);
    QCoreApplication::processEvents();
}

void TMainForm::RestartApp()
{
    ControllerState &cs = CS();
    TaskTimer->stop();
    StatusTimer->stop();
    ComPort->setAllowEvents(false);
    ComPort->Close();
    QThread::msleep(500);
    // The new instance must not find these files half-written or still held.
    cs.CommLogFile.close();
    cs.DataCollectionFile.close();
    cs.Ending = true;
    emit restarting();
    if (restartLauncher)
        restartLauncher();
    else
        startNewInstance();
    if (!m_started)
        m_endedDuringStartup = true;
    hide();
    // exit() ends every running event loop, also those of a box or a read that is waiting.
    QCoreApplication::exit(0);
}

void TMainForm::startNewInstance()
{
    // The new instance starts without arguments; the port folder and the control socket travel
    // in the environment so that it finds the same ports and scripts find it again (clients
    // may not enable or fire in it, as that permission is an argument).
    QProcess process;
    process.setProgram(QCoreApplication::applicationFilePath());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!PortNames::portDir().isEmpty())
        env.insert(QStringLiteral("KORVEL_PORT_DIR"), PortNames::portDir());
    if (!m_options.controlPath.isEmpty())
        env.insert(QStringLiteral("KORVEL_CONTROL"), m_options.controlPath);
    process.setProcessEnvironment(env);
    process.startDetached();
}

void TMainForm::requestClose()
{
    if (CS().Ending)
        return;
    const bool first = !CS().Closing;
    CS().Closing = true;
    // A box holds the step that showed it (a poll, a task run) on the call stack, and the
    // task run that stops the laser waits for that step; ending the boxes lets it unwind.
    Dialogs::withdrawAll();
    ComPort->SetResponseTime(qMin(ComPort->ResponseTime(), ResponseTimes::ClosingMs));
    // The laser stops first, whatever waits in the queue; the task run's own "FL 0" after the
    // queue stays the last line. Before start-up found a laser there is nothing to stop.
    if (first && m_started && !CS().DemoMode)
        sendStopAhead();
    scheduleTaskRun();
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    if (CS().Ending) {
        event->accept();
        return;
    }
    // The window stays until the task run has stopped the laser and ended the program.
    requestClose();
    event->ignore();
}

void TMainForm::Exit1Click()
{
    requestClose();
}

void TMainForm::ComPortTimeout()
{
    comm().HandleCommTimeout();
}

void TMainForm::appendTerminalLine(const QString &text, const QColor &colour)
{
    ResponseList->appendLine(text, colour);
}

void TMainForm::stopStatusTimer()
{
    StatusTimer->stop();
}

void TMainForm::startStatusTimer()
{
    if (!CS().Ending)
        StatusTimer->start();
}

void TMainForm::restartStatusTimer()
{
    StatusTimer->stop();
    if (!CS().Ending)
        StatusTimer->start();
}

LinkGate TMainForm::gate() const
{
    const ControllerState &cs = CS();
    return LinkGate{cs.Ending, cs.DemoMode, cs.Closing, cs.SuppressCommands};
}

TextLogFile *TMainForm::commLog()
{
    ControllerState &cs = CS();
    return cs.CommLogEnabled && !cs.Ending ? &cs.CommLogFile : nullptr;
}

void TMainForm::lossBoxClosed()
{
    // That poll asks nothing more, and its end leaves the status timer stopped.
    if (CS().StatusUpdateRunning)
        CS().PollAbandoned = true;
}
