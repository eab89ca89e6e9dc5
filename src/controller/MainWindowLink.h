#pragma once
// What the service window needs from the main window: the command queue, the one line it
// sends at once, and the main window's fields that follow a calibrated limit, a heater set
// point or a diode current set in service. The mirror of ServiceWindowLink.
#include <QString>

class ServiceWindowLink;

class MainWindowLink {
public:
    // The fixed code that opens the service window; the window hands it to the laser too.
    static constexpr const char ServiceAccessCode[] = "30952";

    // The main-window settings whose upper bound is a calibrated limit.
    enum class CalibratedLimit { RepRate, DiodeCurrent, DiodePulseWidth, QSwitchDelay };

    virtual ~MainWindowLink() = default;
    // Queued for the task timer; a raw line goes out without the line prefix.
    virtual void QueuedCommandToPort(const QString &line, bool raw = false) = 0;
    // Sent at once, outside the queue; the reply comes back.
    virtual QString SendCommandReply(const QString &command) = 0;
    // The field is clamped to the new maximum, and a clamped field sends its own line.
    virtual void setCalibratedLimit(CalibratedLimit limit, double maximum) = 0;
    virtual void showHeaterTarget(int heater, double degrees) = 0;
    virtual void showHeaterTemperature(int heater, double degrees) = 0;
    // A diode current set in the service window takes the laser out of its energy mode.
    virtual void energyModeToManual() = 0;
    // The service window registers for the poll's chart feed and the access hand-off; a
    // window that goes away unregisters only itself.
    virtual void attachServiceWindow(ServiceWindowLink *window) = 0;
    virtual void detachServiceWindow(ServiceWindowLink *window) = 0;
};
