// Service access (the code that opens the service window) and the laser unlock.
#include "controller/MainForm.h"

#include "base/Dialogs.h"
#include "controller/ControllerState.h"
#include "controller/ServiceWindowLink.h"
#include "base/EightBit.h"
#include "serial/DVComPort.h"

void TMainForm::Service1Click()
{
    ControllerState &cs = CS();
    const Dialogs::InputResult entered = Dialogs::input(QStringLiteral("Unsecure Form"), QStringLiteral("Enter Code:"));
    if (entered.withdrawn)
        return;
    if (toEightBit(entered.text) != QByteArray(ServiceAccessCode)) {
        Dialogs::message(QStringLiteral("Incorrect Code"));
        cs.ServiceUnlocked = false;
        ServiceWindowMenu->setVisible(false);
        if (serviceLink)
            serviceLink->closeServiceWindow();
        return;
    }
    Dialogs::message(QStringLiteral("System Unsecured"));
    cs.ServiceUnlocked = true;
    // The window opens from the next status tick, after its poll.
    cs.ServiceUnlockPending = true;
}

void TMainForm::ServiceWindowMenuClick()
{
    if (serviceLink)
        serviceLink->openServiceWindow();
}

void TMainForm::UnlockLaserMenuClick()
{
    ControllerState &cs = CS();
    // Chosen while a poll or a task run waits for a reply, the exchanges would be refused and
    // a right password reported as wrong; the next task run asks instead.
    if (cs.StatusUpdateRunning || cs.TasksRunning || ComPort->InUse()) {
        cs.LaserEnablePending = true;
        scheduleTaskRun();
        return;
    }
    UnlockLaser();
}

bool TMainForm::UnlockLaser()
{
    ControllerState &cs = CS();
    const QString state = comm().QueryText(QStringLiteral("PW"));
    double value = 0;
    // A reply that is neither "?" nor a number (a silent laser) counts as locked.
    cs.LaserUnlocked = state.contains(QLatin1Char('?')) ||
                       (Communication::parseFloat(Communication::trimBoth(state), value) && value == 1.0);
    UnlockLaserMenu->setVisible(!cs.LaserUnlocked);
    if (cs.LaserUnlocked)
        return true;

    // The password goes to the laser and nowhere else: it is typed masked and not kept.
    const Dialogs::InputResult entered =
        Dialogs::input(QStringLiteral("Password Entry"), QStringLiteral("Enter Password:"), QString(), true);
    // Cancel sends the empty text like a wrong password; the closing request sends nothing.
    if (entered.withdrawn)
        return false;
    const QString reply = comm().SendCommandReply(QStringLiteral("PW ") + entered.text);
    if (reply.contains(QStringLiteral("Unsecured"))) {
        Dialogs::message(QStringLiteral("Laser Unlocked"));
        cs.LaserUnlocked = true;
        UnlockLaserMenu->setVisible(false);
        return true;
    }
    Dialogs::message(QStringLiteral("Incorrect Password"));
    cs.LaserUnlocked = false;
    UnlockLaserMenu->setVisible(true);
    return false;
}

void TMainForm::connectServiceHandlers()
{
    connect(Service1, &QAction::triggered, this, &TMainForm::Service1Click);
    connect(ServiceWindowMenu, &QAction::triggered, this, &TMainForm::ServiceWindowMenuClick);
    connect(UnlockLaserMenu, &QAction::triggered, this, &TMainForm::UnlockLaserMenuClick);
}
