// Laser enable and firing, and the Fire button's hand-shake with the status poll.
#include "controller/DVKorvel.h"

#include <QCheckBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include "controller/ControllerState.h"
#include "controller/ModelProfile.h"
#include "controller/StatusWord.h"
#include "ui/Pictures.h"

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
        QueuedCommandToPort(QStringLiteral("FL 0"));
        cs.FireRequested = false;
        cs.Firing = false;
        showFiring(false);
    }
    restartStatusTimer();
    return true;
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
    if (cs.EnableClearedByPoll)
        cs.EnableClearedByPoll = false;
    else
        QueuedCommandToPort(QStringLiteral("EN 0"));
    CheckFireEnableState();
}

void TMainForm::CheckFireEnableState()
{
    FireStopbtn->setEnabled(CS().StatusFlags & StatusWord::OkToFire);
    LaserEnableBtn->setEnabled(true);
}
