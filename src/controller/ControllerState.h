#pragma once
// The process-wide variables that the main window, the service window and the transaction
// layer share. Everything runs in the one user-interface thread, so there is no locking.
#include <QByteArray>
#include <QList>
#include <QString>

#include "base/TextLogFile.h"

// One line waiting in the command queue; a raw line goes out unchanged, every other line
// with the ";LA:" prefix.
struct QueuedLine {
    QString text;
    bool raw = false;
    // Non-zero for a line a control-socket request queued: its reply is reported under it.
    quint64 ticket = 0;
    // Who queued it: 0 the operator, else a control client. The drain serves them in turn.
    quint64 source = 0;
    bool operator==(const QueuedLine &o) const { return text == o.text && raw == o.raw; }
};

// Every variable but the two files, so that a reset is one assignment.
struct ControllerVariables {
    // Identity of the laser
    QString DeviceCompany;
    QString DeviceModel;
    qint32 DeviceSerial = 0;
    QString FirmwareVersion;
    QString FpgaVersion;
    bool ModelKorvel = false;
    bool ModelMicro = false;
    bool ModelMini = false;
    bool ModelVantor = false;
    bool DemoMode = false;

    // Operating settings mirrored from the laser
    double RepRate = 0, MaxRepRate = 0, MinRepRate = 0;
    qint32 PulseMode = 0;
    qint32 DiodeTrigger = 0;
    qint32 BurstCount = 0;
    double DiodeCurrent = 0, MaxDiodeCurrent = 0, MinDiodeCurrent = 0;
    double DiodePulseWidth = 0, MaxDiodePulseWidth = 0, MinDiodePulseWidth = 0;
    double QSwitchDelay = 0, MaxQSwitchDelay = 0, MinQSwitchDelay = 0;
    bool QSwitchEnabled = false;
    qint32 QSwitchTrigger = 0;
    qint32 QSwitchWaitCount = 0;
    bool DivideByNEnabled = false;
    qint32 DivideByN = 0;
    qint32 SyncOutput = 0;
    double Attenuator = 0;
    qint32 EnergyMode = 0;
    double Heater0Target = 0, Heater1Target = 0, Heater2Target = 0;

    // Capabilities found by the settings load
    bool Heater0Present = false, Heater1Present = false, Heater2Present = false;
    bool AttenuatorPresent = false;
    bool EnhancedEnergyAvailable = false;
    bool SyncOutputAvailable = false;
    bool LayoutCompacted = false;
    bool ServiceUnlocked = false;
    bool LaserUnlocked = false;

    // Measurements from the status poll
    quint32 ShotCount = 0, UserCount = 0;
    double BankVoltage = 0, BankVoltageTarget = 0;
    double FetVoltage = 0, FetDropVoltage = 0, FetDrainVoltage = 0, FetSourceVoltage = 0;
    double FetTemp = 0;
    double MeasuredDiodeCurrent = 0;
    double DiodeTemp = 0, ResonatorTemp = 0;
    double DiodeTempTR = 0;
    double Heater0Temp = 0, Heater1Temp = 0, Heater2Temp = 0;
    qint32 StatusFlags = 0;

    // Firing and enable state
    bool LaserEnabledStatus = false;
    bool Firing = false;
    bool FireRequested = false;
    bool SkipFireStateUpdate = false;
    bool EnableClearedByPoll = false;
    bool LaserEnablePending = false;
    bool TempFaultShown = false, ElectricalFaultShown = false;

    // Poll bookkeeping
    qint32 PollCounter = 0;
    bool SetPointRefreshDue = false;
    qint32 ChartTime = 0;
    bool ChartDiodeTemp = false;

    // Flow control
    bool SuppressCommands = false;
    bool StatusUpdateRunning = false;
    bool TasksRunning = false;
    // The queue grows as needed and keeps every line in order.
    QList<QueuedLine> TaskQueue;
    bool TaskQueued = false;
    bool TerminalCommandPending = false;
    bool RestoreBinPending = false;
    qint32 RestoreBinNumber = 0;
    bool RefreshPending = false;
    bool ServiceUnlockPending = false;
    bool EnergyModeChanging = false;
    bool Closing = false;
    // The operator closed the loss-of-communication box without an answer during a poll:
    // that poll asks nothing more, and its end leaves the status timer stopped.
    bool PollAbandoned = false;

    // Files
    bool CommLogEnabled = false;
    bool DataCollectionEnabled = false;
    QString LogUserName;
    QString LogTimeStamp;

    // Set once ExitApp or RestartApp has run: work interrupted on the call stack ends
    // without touching the port or the files again.
    bool Ending = false;
};

struct ControllerState : ControllerVariables {
    TextLogFile CommLogFile;
    TextLogFile DataCollectionFile;

    static ControllerState &instance();
    // Puts every variable back to its value at program start (tests start from a clean state).
    void reset();
};

// Short hand used throughout the controller.
inline ControllerState &CS()
{
    return ControllerState::instance();
}
