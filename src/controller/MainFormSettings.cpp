// The operating settings: each handler stores the control's value and queues one line.
#include "controller/DVKorvel.h"

#include <QCheckBox>
#include <QComboBox>

#include "controller/ControllerState.h"
#include "controller/ModelProfile.h"
#include "protocol/ArgFormat.h"
#include "ui/plussped.h"

template <typename F> void TMainForm::withCommandsSuppressed(F &&change)
{
    ControllerState &cs = CS();
    const bool before = cs.SuppressCommands;
    cs.SuppressCommands = true;
    change();
    cs.SuppressCommands = before;
}

void TMainForm::SystemModeSelChange()
{
    CS().PulseMode = SystemModeSel->currentIndex();
    QueuedCommandToPort(QStringLiteral("PM ") + ArgFormat::index(CS().PulseMode));
}

void TMainForm::RepRateAdjChange()
{
    CS().RepRate = RepRateAdj->Value();
    QueuedCommandToPort(QStringLiteral("RR ") + ArgFormat::oneDecimal(CS().RepRate));
}

void TMainForm::BurstCountAdjChange()
{
    CS().BurstCount = static_cast<qint32>(BurstCountAdj->IntValue());
    QueuedCommandToPort(QStringLiteral("BC ") + QString::number(CS().BurstCount));
}

void TMainForm::SyncSettingsSelChange()
{
    CS().SyncOutput = SyncSettingsSel->currentIndex();
    QueuedCommandToPort(QStringLiteral("SY ") + ArgFormat::index(CS().SyncOutput));
}

void TMainForm::resetEnergyModeToManual()
{
    CS().EnergyMode = 0;
    withCommandsSuppressed([this] { EnergyModeSel->setCurrentIndex(0); });
}

void TMainForm::DiodeCurrentAdjChange()
{
    ControllerState &cs = CS();
    cs.DiodeCurrent = DiodeCurrentAdj->Value();
    if (cs.EnergyModeChanging)
        return;
    QueuedCommandToPort(QStringLiteral("DC ") + ArgFormat::twoDigitsTwoDecimals(cs.DiodeCurrent));
    resetEnergyModeToManual();
}

void TMainForm::DiodePulseWidthAdjChange()
{
    CS().DiodePulseWidth = DiodePulseWidthAdj->Value();
    QueuedCommandToPort(QStringLiteral("DW ") + ArgFormat::sevenDecimals(CS().DiodePulseWidth));
}

void TMainForm::DiodeTriggerSelChange()
{
    CS().DiodeTrigger = DiodeTriggerSel->currentIndex();
    QueuedCommandToPort(QStringLiteral("DT ") + ArgFormat::index(CS().DiodeTrigger));
    SystemModeSel->setEnabled(CS().DiodeTrigger != 1);
}

void TMainForm::QSwitchEnableBtnClick()
{
    CS().QSwitchEnabled = QSwitchEnableBtn->isChecked();
    QueuedCommandToPort(QStringLiteral("QE ") + ArgFormat::switchArg(CS().QSwitchEnabled));
}

void TMainForm::QSWDelayAdjChange()
{
    ControllerState &cs = CS();
    // The delay is refused while a poll runs; putting the old value back raises the change
    // once more, which then finds the value unchanged or is refused the same way.
    if (cs.StatusUpdateRunning) {
        QSWDelayAdj->setValue(cs.QSwitchDelay);
        return;
    }
    cs.QSwitchDelay = QSWDelayAdj->Value();
    QueuedCommandToPort(QStringLiteral("QD ") + ArgFormat::sevenDecimals(cs.QSwitchDelay));
}

void TMainForm::QSWTriggerSelChange()
{
    QueuedCommandToPort(QStringLiteral("QT ") + ArgFormat::index(QSWTriggerSel->currentIndex()));
}

void TMainForm::QSWWaitCountAdjChange()
{
    CS().QSwitchWaitCount = static_cast<qint32>(QSWWaitCountAdj->IntValue());
    QueuedCommandToPort(QStringLiteral("QW ") + QString::number(CS().QSwitchWaitCount));
}

void TMainForm::DivideByNEnableClick()
{
    CS().DivideByNEnabled = DivideByNEnable->isChecked();
    QueuedCommandToPort(QStringLiteral("DE ") + ArgFormat::switchArg(CS().DivideByNEnabled));
}

void TMainForm::DivideByNAdjChange()
{
    CS().DivideByN = static_cast<qint32>(DivideByNAdj->IntValue());
    QueuedCommandToPort(QStringLiteral("DN ") + QString::number(CS().DivideByN));
}

QString TMainForm::attenuatorMnemonic() const
{
    return profileFor(CS()).attenuatorCommand;
}

void TMainForm::AttenuatorAdjChange()
{
    ControllerState &cs = CS();
    cs.Attenuator = AttenuatorAdj->Value();
    if (cs.EnergyModeChanging)
        return;
    QueuedCommandToPort(attenuatorMnemonic() + QLatin1Char(' ') + ArgFormat::twoDigitsTwoDecimals(cs.Attenuator));
    resetEnergyModeToManual();
}

void TMainForm::EnergyModeSelChange()
{
    ControllerState &cs = CS();
    cs.EnergyModeChanging = true;
    cs.EnergyMode = EnergyModeSel->currentIndex();
    QueuedCommandToPort(QStringLiteral("EM ") + ArgFormat::index(cs.EnergyMode));
    if (cs.AttenuatorPresent) {
        cs.Attenuator = comm().QueryFloat(attenuatorMnemonic());
        withCommandsSuppressed([this, &cs] { AttenuatorAdj->setValue(cs.Attenuator); });
    }
    cs.EnergyModeChanging = false;
}

void TMainForm::EnhEnergyModeSelChange()
{
    CS().EnergyMode = EnhEnergyModeSel->currentIndex();
    QueuedCommandToPort(QStringLiteral("EM ") + ArgFormat::index(CS().EnergyMode));
}
