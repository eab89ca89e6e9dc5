// Binds every control of the window to its handler.
#include "controller/MainForm.h"

#include <QCheckBox>
#include <QComboBox>

#include "controller/OperatingSettings.h"

void TMainForm::connectHandlers()
{
    // Spin edits raise their change for every change of the stored value; selectors only for
    // the operator's choice, as setting an item index from code must not run the handler;
    // check boxes on every change of state, also one made by the program (the poll's un-check,
    // the settings load).
    for (const OperatingSetting &setting : operatingSettings()) {
        QWidget *control = findChild<QWidget *>(QLatin1String(setting.control));
        if (!control)
            qFatal("the main window has no control called %s", setting.control);
        m_settingControls.insert(&setting, control);
        const auto run = [this, &setting] { runSettingHandler(setting); };
        switch (setting.kind) {
        case SettingKind::Decimal:
        case SettingKind::Whole:
            connect(static_cast<TPlusSpinEdit *>(control), &TPlusSpinEdit::changed, this, run);
            break;
        case SettingKind::Selector: connect(static_cast<QComboBox *>(control), &QComboBox::activated, this, run); break;
        case SettingKind::Box: connect(static_cast<QCheckBox *>(control), &QCheckBox::toggled, this, run); break;
        }
    }
    connect(LaserEnableBtn, &QCheckBox::toggled, this, &TMainForm::LaserEnableBtnClick);

    connect(FireStopbtn, &QPushButton::clicked, this, &TMainForm::FireStopbtnClick);
    connect(StatusTimer, &QTimer::timeout, this, &TMainForm::StatusTimerTimer);
    connect(TaskTimer, &QTimer::timeout, this, &TMainForm::TaskTimerTimer);
    connect(Exit1, &QAction::triggered, this, &TMainForm::Exit1Click);
    connectStorageAndToolHandlers();
    connectServiceHandlers();
}
