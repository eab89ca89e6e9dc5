// Binds every control of the window to its handler.
#include "controller/DVKorvel.h"

#include <QCheckBox>
#include <QComboBox>

void TMainForm::connectHandlers()
{
    // Spin edits raise their change for every change of the stored value; selectors only for
    // the operator's choice, as setting an item index from code must not run the handler.
    const std::pair<TPlusSpinEdit *, void (TMainForm::*)()> spins[] = {
        {RepRateAdj, &TMainForm::RepRateAdjChange},
        {BurstCountAdj, &TMainForm::BurstCountAdjChange},
        {DiodeCurrentAdj, &TMainForm::DiodeCurrentAdjChange},
        {DiodePulseWidthAdj, &TMainForm::DiodePulseWidthAdjChange},
        {QSWDelayAdj, &TMainForm::QSWDelayAdjChange},
        {QSWWaitCountAdj, &TMainForm::QSWWaitCountAdjChange},
        {DivideByNAdj, &TMainForm::DivideByNAdjChange},
        {AttenuatorAdj, &TMainForm::AttenuatorAdjChange},
    };
    for (const auto &[spin, handler] : spins)
        connect(spin, &TPlusSpinEdit::changed, this, handler);

    const std::pair<QComboBox *, void (TMainForm::*)()> selectors[] = {
        {SystemModeSel, &TMainForm::SystemModeSelChange},
        {SyncSettingsSel, &TMainForm::SyncSettingsSelChange},
        {DiodeTriggerSel, &TMainForm::DiodeTriggerSelChange},
        {QSWTriggerSel, &TMainForm::QSWTriggerSelChange},
        {EnergyModeSel, &TMainForm::EnergyModeSelChange},
        {EnhEnergyModeSel, &TMainForm::EnhEnergyModeSelChange},
    };
    for (const auto &[selector, handler] : selectors)
        connect(selector, &QComboBox::activated, this, handler);

    // Check boxes run their handler on every change of state, also one made by the program
    // (the poll's un-check, the settings load).
    const std::pair<QCheckBox *, void (TMainForm::*)()> boxes[] = {
        {QSwitchEnableBtn, &TMainForm::QSwitchEnableBtnClick},
        {DivideByNEnable, &TMainForm::DivideByNEnableClick},
        {LaserEnableBtn, &TMainForm::LaserEnableBtnClick},
    };
    for (const auto &[box, handler] : boxes)
        connect(box, &QCheckBox::toggled, this, handler);

    connect(FireStopbtn, &QPushButton::clicked, this, &TMainForm::FireStopbtnClick);
    connect(StatusTimer, &QTimer::timeout, this, &TMainForm::StatusTimerTimer);
    connect(TaskTimer, &QTimer::timeout, this, &TMainForm::TaskTimerTimer);
    connect(Exit1, &QAction::triggered, this, &TMainForm::Exit1Click);
    connectStorageAndToolHandlers();
    connectServiceHandlers();
}
