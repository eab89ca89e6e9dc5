#pragma once
// The few process services that differ between operating systems (serial I/O lives in
// src/serial): the physical state of the Shift keys, termination signals, the user name.
#include <QString>
#include <functional>

class QWindow;

namespace Platform {

struct ShiftKeys {
    bool left = false;
    bool right = false;
};

// The physical state of the two Shift keys at this moment; both false where it cannot be read.
ShiftKeys shiftKeysHeld();

// Runs onRequest in the user-interface thread whenever the process is asked to end
// (SIGTERM, SIGINT, SIGHUP), so that the laser is stopped before the port closes.
void onTerminationRequest(std::function<void()> onRequest);

// Runs onRequest when the window manager asks this window to close while a box of the
// program is open: the toolkit drops such a request for a window behind a modal box. Call it
// once the window is shown.
void onCloseRequestBehindBox(QWindow *window, std::function<void()> onRequest);

// The login name for file names ("USERNAME", else "USER"); empty when neither is set.
QString userName();

} // namespace Platform
