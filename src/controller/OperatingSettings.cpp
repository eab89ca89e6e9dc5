/*
 * Describes each operating setting of the main window as one row of a table that is built once and
 * shared for the program's life. The four file-local helpers fill a row for one kind each, so the
 * member pointer, argument style and limits of a row always fit its kind. operatingSetting() finds
 * a row by its control-socket name. stateValue() and line() then read the row's state member out
 * of a ControllerVariables through the pointer the kind selects.
 */
#include "controller/OperatingSettings.h"

#include "controller/ControllerState.h"
#include "controller/MainForm.h"
#include "protocol/ArgFormat.h"

namespace {

using CV = ControllerVariables;
using Handler = void (TMainForm::*)();

// Aggregate initialisation follows the struct's member order (remote name, control, kind, decimal,
// whole, box, maximum, minimum, handler, mnemonic, arg, shown, load, warning), so reordering the
// struct's members silently shifts every field here.
OperatingSetting decimal(const char *remote, const char *control, double CV::*member, double CV::*maximum,
                         double CV::*minimum, Handler handler, const char *mnemonic, ArgStyle arg, SettingShown shown,
                         LoadStep load, const char *warning = nullptr)
{
    // Only this kind takes limits and an over-maximum warning; its argument style is passed in,
    // and every row passes one of the three decimal styles, because line() reads the double member
    // for those styles.
    return {remote,   control, SettingKind::Decimal,
            member,   nullptr, nullptr,
            maximum,  minimum, handler,
            mnemonic, arg,     shown,
            load,     warning};
}

// A whole row leaves the double and bool members null and always sends its value as a plain count.
OperatingSetting whole(const char *remote, const char *control, qint32 CV::*member, Handler handler,
                       const char *mnemonic, SettingShown shown, LoadStep load)
{
    return {remote,  control, SettingKind::Whole, nullptr,         member, nullptr, nullptr,
            nullptr, handler, mnemonic,           ArgStyle::Count, shown,  load,    nullptr};
}

// A selector mirrors the same qint32 member kind as a whole row but sends it in the index style.
OperatingSetting selector(const char *remote, const char *control, qint32 CV::*member, Handler handler,
                          const char *mnemonic, SettingShown shown, LoadStep load)
{
    return {remote,  control,  SettingKind::Selector, nullptr, member, nullptr, nullptr, nullptr,
            handler, mnemonic, ArgStyle::Index,       shown,   load,   nullptr};
}

// A box mirrors a bool member and always sends it in the switch style; it has no limits and no
// warning.
OperatingSetting box(const char *remote, const char *control, bool CV::*member, Handler handler, const char *mnemonic,
                     SettingShown shown, LoadStep load)
{
    return {remote,  control, SettingKind::Box, nullptr,          nullptr, member, nullptr,
            nullptr, handler, mnemonic,         ArgStyle::Switch, shown,   load,   nullptr};
}

} // namespace

// Within one load step the rows go in the order the load asks the laser.
const std::vector<OperatingSetting> &operatingSettings()
{
    using S = SettingShown;
    using L = LoadStep;
    using F = TMainForm;
    // A function-local static is built once on the first call, so the references and row pointers
    // handed out stay valid until the program ends.
    static const std::vector<OperatingSetting> rows = {
        decimal("RepRate", "RepRateAdj", &CV::RepRate, &CV::MaxRepRate, &CV::MinRepRate, &F::RepRateAdjChange, "RR",
                ArgStyle::OneDecimal, S::Always, L::WithLimits),
        decimal("DiodeCurrent", "DiodeCurrentAdj", &CV::DiodeCurrent, &CV::MaxDiodeCurrent, &CV::MinDiodeCurrent,
                &F::DiodeCurrentAdjChange, "DC", ArgStyle::TwoDigitsTwoDecimals, S::FullSize, L::WithLimits,
                "Warning set diode current is higher than max"),
        decimal("DiodePulseWidth", "DiodePulseWidthAdj", &CV::DiodePulseWidth, &CV::MaxDiodePulseWidth,
                &CV::MinDiodePulseWidth, &F::DiodePulseWidthAdjChange, "DW", ArgStyle::SevenDecimals, S::FullSize,
                L::WithLimits, "Warning set diode width is higher than max"),
        whole("BurstCount", "BurstCountAdj", &CV::BurstCount, &F::BurstCountAdjChange, "BC", S::Always, L::Plain),
        selector("PulseMode", "SystemModeSel", &CV::PulseMode, &F::SystemModeSelChange, "PM", S::Always, L::Plain),
        selector("DiodeTrigger", "DiodeTriggerSel", &CV::DiodeTrigger, &F::DiodeTriggerSelChange, "DT", S::Always,
                 L::Plain),
        decimal("QSwitchDelay", "QSWDelayAdj", &CV::QSwitchDelay, &CV::MaxQSwitchDelay, &CV::MinQSwitchDelay,
                &F::QSWDelayAdjChange, "QD", ArgStyle::SevenDecimals, S::QSwitch, L::OwnCode),
        box("QSwitchEnabled", "QSwitchEnableBtn", &CV::QSwitchEnabled, &F::QSwitchEnableBtnClick, "QE", S::QSwitch,
            L::QSwitch),
        whole("QSwitchWaitCount", "QSWWaitCountAdj", &CV::QSwitchWaitCount, &F::QSWWaitCountAdjChange, "QW", S::QSwitch,
              L::QSwitch),
        selector("QSwitchTrigger", "QSWTriggerSel", &CV::QSwitchTrigger, &F::QSWTriggerSelChange, "QT", S::QSwitch,
                 L::QSwitch),
        box("DivideByNEnabled", "DivideByNEnable", &CV::DivideByNEnabled, &F::DivideByNEnableClick, "DE", S::QSwitch,
            L::QSwitch),
        whole("DivideByN", "DivideByNAdj", &CV::DivideByN, &F::DivideByNAdjChange, "DN", S::QSwitch, L::QSwitch),
        selector("SyncOutput", "SyncSettingsSel", &CV::SyncOutput, &F::SyncSettingsSelChange, "SY", S::SyncOutput,
                 L::OwnCode),
        // The attenuator's command path is the model profile's.
        decimal("Attenuator", "AttenuatorAdj", &CV::Attenuator, nullptr, nullptr, &F::AttenuatorAdjChange, nullptr,
                ArgStyle::TwoDigitsTwoDecimals, S::Attenuator, L::OwnCode),
        selector("EnergyMode", "EnhEnergyModeSel", &CV::EnergyMode, &F::EnhEnergyModeSelChange, "EM", S::EnhancedEnergy,
                 L::OwnCode),
        selector("", "EnergyModeSel", &CV::EnergyMode, &F::EnergyModeSelChange, "EM", S::Never, L::OwnCode),
    };
    // Two rows mirror the energy mode. The second has an empty remote name, so operatingSetting()
    // never finds it, and it is shown under no model.
    return rows;
}

// This is a linear search that returns the first row whose remote name matches exactly.
const OperatingSetting *operatingSetting(const QString &remoteName)
{
    // Without this early return, an empty request name would match the row whose remote name is
    // empty, which no request is meant to reach.
    if (remoteName.isEmpty())
        return nullptr;
    for (const OperatingSetting &s : operatingSettings()) {
        if (remoteName == QLatin1String(s.remoteName))
            return &s;
    }
    return nullptr;
}

// Whole and Selector rows share the qint32 pointer, so both report an integer. The invalid
// QVariant after the switch is reached only for a kind outside the enum.
QVariant OperatingSetting::stateValue(const ControllerVariables &cs) const
{
    switch (kind) {
    case SettingKind::Decimal: return cs.*decimal;
    case SettingKind::Whole:
    case SettingKind::Selector: return cs.*whole;
    case SettingKind::Box: return cs.*box;
    }
    return QVariant();
}

// The argument style picks the member to read, so a row's style must fit its kind, or a null
// member pointer is dereferenced. For example, BurstCount at 5 gives "BC 5".
QString OperatingSetting::line(const ControllerVariables &cs) const
{
    QString value;
    switch (arg) {
    case ArgStyle::OneDecimal: value = ArgFormat::oneDecimal(cs.*decimal); break;
    case ArgStyle::TwoDigitsTwoDecimals: value = ArgFormat::twoDigitsTwoDecimals(cs.*decimal); break;
    case ArgStyle::SevenDecimals: value = ArgFormat::sevenDecimals(cs.*decimal); break;
    case ArgStyle::Count: value = QString::number(cs.*whole); break;
    case ArgStyle::Index: value = ArgFormat::index(cs.*whole); break;
    case ArgStyle::Switch: value = ArgFormat::switchArg(cs.*box); break;
    }
    return QLatin1String(mnemonic) + QLatin1Char(' ') + value;
}
