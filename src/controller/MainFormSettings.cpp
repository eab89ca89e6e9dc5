// The operating settings: each handler stores the control's value and queues one line. Most
// do only that, through the uniform handler of their row in OperatingSettings.cpp.
#include "controller/MainForm.h"

#include <QCheckBox>
#include <QComboBox>

#include "controller/ControllerState.h"
#include "controller/ModelProfile.h"
#include "controller/OperatingSettings.h"
#include "protocol/ArgFormat.h"
#include "ui/PlusSpinEdit.h"

// Runs the change with SuppressCommands set, then puts back the value it found rather than false,
// so a call made inside an outer suppression leaves that suppression on.
template <typename F>
void TMainForm::withCommandsSuppressed(F &&change)
{
    ControllerState &cs = CS();
    const bool before = cs.SuppressCommands;
    cs.SuppressCommands = true;
    change();
    cs.SuppressCommands = before;
}

// Looks up the row by its name and takes the uniform path: the control's value goes into the
// state, then the row's line is queued.
void TMainForm::SystemModeSelChange()
{
    settingChanged(*operatingSetting(QStringLiteral("PulseMode")));
}

void TMainForm::RepRateAdjChange()
{
    settingChanged(*operatingSetting(QStringLiteral("RepRate")));
}

void TMainForm::BurstCountAdjChange()
{
    settingChanged(*operatingSetting(QStringLiteral("BurstCount")));
}

void TMainForm::SyncSettingsSelChange()
{
    settingChanged(*operatingSetting(QStringLiteral("SyncOutput")));
}

// The state is set to manual (0) first; the selector is then moved to index 0 under
// SuppressCommands, so it follows the state it now shows.
void TMainForm::resetEnergyModeToManual()
{
    CS().EnergyMode = 0;
    withCommandsSuppressed([this] { EnergyModeSel->setCurrentIndex(0); });
}

// The value is always stored; while EnergyModeSelChange is at work it stops there, otherwise it
// queues the current line and puts the energy mode back to manual.
void TMainForm::DiodeCurrentAdjChange()
{
    ControllerState &cs = CS();
    cs.DiodeCurrent = DiodeCurrentAdj->Value();
    if (cs.EnergyModeChanging)
        return;
    QueuedCommandToPort(operatingSetting(QStringLiteral("DiodeCurrent"))->line(cs));
    resetEnergyModeToManual();
}

void TMainForm::DiodePulseWidthAdjChange()
{
    settingChanged(*operatingSetting(QStringLiteral("DiodePulseWidth")));
}

void TMainForm::DiodeTriggerSelChange()
{
    settingChanged(*operatingSetting(QStringLiteral("DiodeTrigger")));
    // The pulse-mode selector is usable for every diode trigger except 1; the same rule is applied
    // after the settings load.
    SystemModeSel->setEnabled(CS().DiodeTrigger != 1);
}

void TMainForm::QSwitchEnableBtnClick()
{
    settingChanged(*operatingSetting(QStringLiteral("QSwitchEnabled")));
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
    QueuedCommandToPort(operatingSetting(QStringLiteral("QSwitchDelay"))->line(cs));
}

void TMainForm::QSWTriggerSelChange()
{
    // The state keeps the loaded trigger: only the line carries the choice.
    QueuedCommandToPort(QLatin1String(operatingSetting(QStringLiteral("QSwitchTrigger"))->mnemonic) + QLatin1Char(' ') +
                        ArgFormat::index(QSWTriggerSel->currentIndex()));
}

void TMainForm::QSWWaitCountAdjChange()
{
    settingChanged(*operatingSetting(QStringLiteral("QSwitchWaitCount")));
}

void TMainForm::DivideByNEnableClick()
{
    settingChanged(*operatingSetting(QStringLiteral("DivideByNEnabled")));
}

void TMainForm::DivideByNAdjChange()
{
    settingChanged(*operatingSetting(QStringLiteral("DivideByN")));
}

// The mnemonic comes from the model profile of the current state, so the attenuator line can
// differ between models.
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

// EnergyModeChanging is set around the whole change so that the attenuator's handler, raised by
// setValue below, only stores the value and neither queues a line nor resets the mode to manual;
// it is cleared once more at the end.
void TMainForm::EnergyModeSelChange()
{
    ControllerState &cs = CS();
    cs.EnergyModeChanging = true;
    cs.EnergyMode = EnergyModeSel->currentIndex();
    QueuedCommandToPort(operatingSetting(QStringLiteral("EnergyMode"))->line(cs));
    if (cs.AttenuatorPresent) {
        cs.Attenuator = comm().QueryFloat(attenuatorMnemonic());
        withCommandsSuppressed([this, &cs] { AttenuatorAdj->setValue(cs.Attenuator); });
    }
    cs.EnergyModeChanging = false;
}

// The enhanced selector feeds the same EnergyMode row through the uniform path, without re-reading
// the attenuator.
void TMainForm::EnhEnergyModeSelChange()
{
    settingChanged(*operatingSetting(QStringLiteral("EnergyMode")));
}

// Controls are keyed by the row's address, so the lookup only finds rows taken from
// operatingSettings() itself.
QWidget *TMainForm::settingControl(const OperatingSetting &setting) const
{
    return m_settingControls.value(&setting);
}

// A row with a member handler runs that handler; any other row takes the uniform store-and-queue
// path.
void TMainForm::runSettingHandler(const OperatingSetting &setting)
{
    if (setting.handler)
        (this->*setting.handler)();
    else
        settingChanged(setting);
}

// The control is cast by the row's kind and its value written through the row's member pointer
// into the state (a selector stores its index, a box its checked state); the line is then built
// from the state, so it carries the stored value.
void TMainForm::settingChanged(const OperatingSetting &setting)
{
    ControllerState &cs = CS();
    QWidget *control = settingControl(setting);
    switch (setting.kind) {
    case SettingKind::Decimal: cs.*setting.decimal = static_cast<TPlusSpinEdit *>(control)->Value(); break;
    case SettingKind::Whole:
        cs.*setting.whole = static_cast<qint32>(static_cast<TPlusSpinEdit *>(control)->IntValue());
        break;
    case SettingKind::Selector: cs.*setting.whole = static_cast<QComboBox *>(control)->currentIndex(); break;
    case SettingKind::Box: cs.*setting.box = static_cast<QCheckBox *>(control)->isChecked(); break;
    }
    QueuedCommandToPort(setting.line(cs));
}
