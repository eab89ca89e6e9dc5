// Laser enable and firing, and the Fire button's hand-shake with the status poll.
#include "controller/MainForm.h"

#include <QCheckBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <utility>

#include "controller/ControllerState.h"
#include "controller/ModelProfile.h"
#include "controller/StatusWord.h"
#include "protocol/LineRules.h"
#include "ui/Pictures.h"

// The button works as a toggle: with FireRequested or Firing set it stops the laser, otherwise it
// fires.
void TMainForm::FireStopbtnClick()
{
    ControllerState &cs = CS();
    LaserFire(!(cs.FireRequested || cs.Firing));
    cs.SkipFireStateUpdate = true;
}

void TMainForm::showFiring(bool firing)
{
    setFireButtonLook(firing);
    if (firing) {
        KorvelAnimate->start();
        KorvelAnimate->setFrame(Pictures::RestingFrame);
    } else {
        KorvelAnimate->stop();
        KorvelAnimate->setFrame(Pictures::RestingFrame);
    }
}

bool TMainForm::LaserFire(bool state)
{
    ControllerState &cs = CS();
    if (state) {
        QueuedCommandToPort(QStringLiteral("FL 1"));
        cs.FireRequested = true;
        // PulseMode 1 with DiodeTrigger 0 is treated as a single shot. The state and the button go
        // straight back to idle, and the thread sleeps 100 ms after queueing.
        if (cs.PulseMode == 1 && cs.DiodeTrigger == 0) {
            // A single shot never shows "Stop".
            cs.Firing = false;
            cs.FireRequested = false;
            showFiring(false);
            QThread::msleep(100);
        } else {
            cs.Firing = true;
            showFiring(true);
        }
    } else {
        cs.FireRequested = false;
        cs.Firing = false;
        // A stop is not queued; sendStopAhead sends it ahead of everything waiting.
        sendStopAhead();
    }
    // Whether firing or stopping, the status timer's interval starts anew.
    restartStatusTimer();
    return true;
}

void TMainForm::sendStopAhead()
{
    ControllerState &cs = CS();
    // While commands are suppressed or the program is ending, only the look changes and nothing is
    // sent.
    if (cs.SuppressCommands || cs.Ending) {
        showFiring(false);
        return;
    }
    dropQueuedFiring();
    // Under an open ticket the stop counts as one of its lines, and urgentLineDone reports it to
    // every ticket collected here.
    if (m_queueTicket) {
        ++m_linesTicketed;
        m_stopTickets.append(m_queueTicket);
    }
    // The window shows the stop once it has gone out; until then a second press must not fire.
    FireStopbtn->setEnabled(false);
    comm().SendUrgent(QStringLiteral("FL 0"));
}

void TMainForm::dropQueuedFiring()
{
    QList<QueuedLine> &queue = CS().TaskQueue;
    // The index advances only past kept lines, because takeAt moves the later lines down into the
    // freed slot.
    for (qsizetype i = 0; i < queue.size();) {
        if (!LineRules::startsFiring(queue.at(i).text)) {
            ++i;
            continue;
        }
        const QueuedLine dropped = queue.takeAt(i);
        if (dropped.ticket)
            emit queuedLineDone(dropped.ticket, LineRules::maskSecret(dropped.text), QString(), int(LineEnd::Dropped));
    }
    // TaskQueued is kept in step with whatever lines remain.
    CS().TaskQueued = !queue.isEmpty();
}

// While closing, a stop that actually went out records LinesWritten, so the closing run can tell
// whether anything followed it. The look returns to idle only if no new fire was requested
// meanwhile.
void TMainForm::urgentLineDone(const QString &line, const QString &reply, int exchange)
{
    const ControllerState &cs = CS();
    if (cs.Closing && exchange != int(Communication::Exchange::NotSent)) {
        m_closingStopSent = true;
        m_linesAtClosingStop = comm().LinesWritten();
    }
    if (!cs.FireRequested && !cs.Firing)
        showFiring(false);
    CheckFireEnableState();
    // The list is swapped out before emitting, so tickets added by a slot wait for the next stop.
    const QList<quint64> tickets = std::exchange(m_stopTickets, {});
    for (const quint64 ticket : tickets)
        emit queuedLineDone(ticket, line, reply, exchange);
}

void TMainForm::LaserEnableBtnClick()
{
    LaserEnable(LaserEnableBtn->isChecked());
    CS().SkipFireStateUpdate = true;
}

void TMainForm::LaserEnable(bool state)
{
    ControllerState &cs = CS();
    if (state) {
        // With the laser unlocked, or on a model that needs no unlock, "EN 1" is queued at once.
        // Otherwise the pending flag leaves the enable to the task run.
        if (cs.LaserUnlocked || !profileFor(cs).enableNeedsUnlock) {
            QueuedCommandToPort(QStringLiteral("EN 1"));
            CheckFireEnableState();
            if (!LaserEnableBtn->isChecked())
                LaserEnableBtn->setChecked(true);
            restartStatusTimer();
        } else {
            cs.LaserEnablePending = true;
            scheduleTaskRun();
        }
        return;
    }
    // When EnableClearedByPoll is set, the un-tick sends nothing and the flag is consumed. Every
    // other un-tick queues "EN 0".
    if (cs.EnableClearedByPoll)
        cs.EnableClearedByPoll = false;
    else
        QueuedCommandToPort(QStringLiteral("EN 0"));
    CheckFireEnableState();
}

void TMainForm::CheckFireEnableState()
{
    // Fire is enabled only while StatusFlags has the OkToFire bit, while the enable box is always
    // enabled.
    FireStopbtn->setEnabled(CS().StatusFlags & StatusWord::OkToFire);
    LaserEnableBtn->setEnabled(true);
}
