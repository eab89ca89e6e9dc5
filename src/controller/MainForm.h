#pragma once
// TMainForm: the main window's logic. Its widgets come from TMainFormLayout; its methods
// live in one file per concern (MainForm*.cpp beside this header).
#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>

#include "controller/CommandLineOptions.h"
#include "controller/MainWindowLink.h"
#include "controller/ControllerState.h"
#include "protocol/Communication.h"
#include "ui/MainFormLayout.h"

class TDVComPort;
struct OperatingSetting;
enum class LoadStep;
class StatusHistory;
class StatusHistoryWindow;
struct StatusRows;
class ServiceWindowLink;
class QCloseEvent;
class QUrl;

class TMainForm : public TMainFormLayout, public CommunicationHost, public MainWindowLink {
    Q_OBJECT
public:
    explicit TMainForm(const CommandLineOptions &options = CommandLineOptions(), QWidget *parent = nullptr);
    ~TMainForm() override;

    // Start-up and life cycle
    void FormCreate();
    void ExitApp() override;
    void RestartApp() override;
    void Exit1Click();
    void ComPortTimeout();
    // True once start-up ended the program (exit or restart chosen) before the window showed.
    bool endedDuringStartup() const { return m_endedDuringStartup; }
    // Start-up (scan, identification, settings load) has run to its end.
    bool started() const { return m_started; }
    // A closing request from outside (window manager, SIGTERM): stop firing, then end.
    void requestClose();

    // Identification and settings load
    void ParseIDN();
    void Initialize();

    // Command queue and task timer
    void QueuedCommandToPort(const QString &line, bool raw = false) override;
    void ProcessTasks();
    void TaskTimerTimer() { ProcessTasks(); }
    // Starts a task run for work left to it (a queued line or a pending job): every place that
    // queues or sets a pending flag calls this, and so do the end of each run and of each poll.
    void scheduleTaskRun();

    // Status poll
    void StatusTimerTimer();
    void UpdateStatus();

    // Operating settings
    void SystemModeSelChange();
    void RepRateAdjChange();
    void BurstCountAdjChange();
    void SyncSettingsSelChange();
    void DiodeCurrentAdjChange();
    void DiodePulseWidthAdjChange();
    void DiodeTriggerSelChange();
    void QSwitchEnableBtnClick();
    void QSWDelayAdjChange();
    void QSWTriggerSelChange();
    void QSWWaitCountAdjChange();
    void DivideByNEnableClick();
    void DivideByNAdjChange();
    void AttenuatorAdjChange();
    void EnergyModeSelChange();
    void EnhEnergyModeSelChange();

    // The operating settings' rows (OperatingSettings.h): a row's control, its change as the
    // operator's, and the uniform handler (store the value, queue its line).
    QWidget *settingControl(const OperatingSetting &setting) const;
    void runSettingHandler(const OperatingSetting &setting);
    void settingChanged(const OperatingSetting &setting);

    // Enable and fire
    void FireStopbtnClick();
    bool LaserFire(bool state);
    void LaserEnableBtnClick();
    void LaserEnable(bool state);
    void CheckFireEnableState();

    // Storage bins, command terminal, files, tools and About (MainFormBins.cpp,
    // MainFormTerminal.cpp, MainFormFiles.cpp, MainFormTools.cpp)
    void SaveBinClick(int bin);
    void RestoreBinClick(int bin);
    void DefaultBin0Click();
    // key may be replaced; 0 swallows it (Enter, 13, sends the line; 127 deletes the chosen
    // history entry).
    void SendEditKeyPress(QChar &key);
    void SendBtnClick();
    void EnableLoggingMenuClick();
    void EnableDataCollectionMenuClick();
    void Up1Click();
    void CaptureScreenShot1Click();
    void WebSite1Click();
    void About1Click();
    void R1Click();
    void ClearUserCountbtnClick();
    // The About box's seven lines, joined by CR LF.
    static QString aboutText();
    static const char *const WebSiteAddress;
    // Opens the web site; tests replace it so that no browser starts.
    std::function<void(const QUrl &)> addressOpener;

    // Tools > Status History (MainFormStatusHistory.cpp): every poll's status word is kept
    // for the whole run; the window opens on the first choice and is raised on later ones.
    void StatusHistoryMenuClick();
    StatusHistory &statusHistory() { return *m_statusHistory; }
    StatusHistoryWindow *statusHistoryWindow() const;

    // Service access and laser unlock (MainFormServiceAccess.cpp)
    void Service1Click();
    void ServiceWindowMenuClick();
    void UnlockLaserMenuClick();
    // The password dialog; true when the laser is unlocked afterwards.
    bool UnlockLaser();

    // MainWindowLink: what the service window changes here.
    QString SendCommandReply(const QString &command) override;
    void setCalibratedLimit(CalibratedLimit limit, double maximum) override;
    void showHeaterTarget(int heater, double degrees) override;
    void showHeaterTemperature(int heater, double degrees) override;
    void energyModeToManual() override;
    void attachServiceWindow(ServiceWindowLink *window) override;
    void detachServiceWindow(ServiceWindowLink *window) override;

    // Files of the communication log and the data collection.
    void ToggleLoggingState();
    void ToggleDataCollection();

    TDVComPort *ComPort = nullptr;
    // Starts the new instance for RestartApp; tests replace it so that nothing is launched.
    std::function<void()> restartLauncher;
    Communication &comm() { return *m_comm; }
    const CommandLineOptions &options() const { return m_options; }

    // CommunicationHost
    void appendTerminalLine(const QString &text, const QColor &colour) override;
    void stopStatusTimer() override;
    void startStatusTimer() override;
    void lineOnWire(bool sent, const QString &line) override { emit wireLine(sent, line); }
    void exchangeTimedOut() override;
    LinkGate gate() const override;
    TextLogFile *commLog() override;
    void lossBoxClosed() override;
    void urgentLineDone(const QString &line, const QString &reply, int exchange) override;

    // How a line queued under a ticket ended: a Communication::Exchange, or dropped unsent
    // because a stop came first.
    enum class LineEnd { Answered, TimedOut, NotSent, Dropped };

    // Runs change() and marks every line it queues with ticket and source (0 the operator, else
    // a control client), so that queuedLineDone reports their replies; returns the number of
    // lines it queued (the stop, which goes ahead of the queue, counts as one, and so does a
    // pending job such as restoring a bin, told when the task run has done it).
    int queueWithTicket(quint64 ticket, quint64 source, const std::function<void()> &change);

signals:
    // A poll ran to its end; ControllerState holds its values.
    void pollFinished();
    // The poll found a fault and is about to show its box with this text.
    void faultReported(const QString &text);
    void wireLine(bool sent, const QString &line);
    // A line queued under a ticket went out (or could not); outcome is a LineEnd.
    void queuedLineDone(quint64 ticket, const QString &line, const QString &reply, int outcome);
    // Neither a poll nor a task run is in progress any more.
    void becameIdle();
    // A new instance is about to start; what it takes over must be let go now.
    void restarting();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void connectHandlers();
    // Each file of the menus binds its own entries.
    void connectStorageAndToolHandlers();
    void connectBinMenus();
    void connectTerminal();
    enum class RecordFile { Log, Data };
    // A line could not be written: the file is switched off and the operator told.
    void recordFileFailed(RecordFile file);
    void showMessageWhenPortIdle(const QString &text);
    void connectServiceHandlers();
    void startNewInstance();
    void chooseWayToLaser(bool &stop);
    void enterDemoMode();
    void applyModelProfile();
    // Reads the rows of that step of the settings load, in table order.
    void loadSettings(LoadStep step);
    void resetEnergyModeToManual();
    QString attenuatorMnemonic() const;
    void restartStatusTimer();
    void showFiring(bool firing);
    void writeDataRow();
    void recordStatusWord();
    StatusRows statusHistoryRows() const;
    // The tile captions and fault bits of the model, into the history and its window.
    void showStatusHistoryRows();
    bool pollMustEnd() const;
    bool taskWorkPending() const;
    // The next queued line in turn: the operator and each client that has lines waiting take
    // one line each, in order of their source numbers.
    QueuedLine takeNextInTurn();
    // "FL 0" ahead of everything (see Communication::SendUrgent); queued lines that would fire
    // again are dropped, so that nothing asked before the stop undoes it.
    void sendStopAhead();
    void dropQueuedFiring();
    // A pending job set while a ticket is open counts as that ticket's line.
    void ticketPendingJob();
    // Sets a control from code while its handler must not send anything.
    template <typename F>
    void withCommandsSuppressed(F &&change);

    // The service window, once it exists; the poll feeds its chart and hands it the code.
    ServiceWindowLink *serviceLink = nullptr;
    CommandLineOptions m_options;
    Communication *m_comm = nullptr;
    StatusHistory *m_statusHistory = nullptr;
    QPointer<StatusHistoryWindow> m_statusHistoryWindow;
    bool m_endedDuringStartup = false;
    quint64 m_queueTicket = 0;
    quint64 m_queueSource = 0;
    int m_linesTicketed = 0;
    quint64 m_lastSourceServed = 0;
    // The ticketed line on the wire now, and whether its time-out was told already.
    quint64 m_lineInFlight = 0;
    bool m_lineInFlightTold = false;
    // Tickets waiting for the urgent stop line.
    QList<quint64> m_stopTickets;
    // Tickets waiting for the pending restore or refresh.
    QList<quint64> m_pendingJobTickets;
    // The lines written when the closing request's stop had gone out: the task run's last
    // "FL 0" goes out again only if anything followed it.
    quint64 m_linesAtClosingStop = 0;
    bool m_closingStopSent = false;
    bool m_started = false;
    // The measured-value fields, held while a poll writes them.
    QList<LabeledValueField *> m_valueFields;
    QHash<const OperatingSetting *, QWidget *> m_settingControls;
};
