#pragma once
// The operating settings of the main window, one row each: what the window binds, what the
// settings load reads where it is uniform, what the control socket reports and sets, and when
// a model's window shows it. Adding a setting of an existing kind is a row here, its control
// in the layout, its state member and the simulator's handler (CONTRIBUTING.md).
#include <QString>
#include <QVariant>
#include <vector>

#include "controller/ModelProfile.h"

struct ControllerVariables;
class TMainForm;

enum class SettingKind { Decimal, Whole, Selector, Box };

// How the value follows the mnemonic on the line.
enum class ArgStyle { OneDecimal, TwoDigitsTwoDecimals, SevenDecimals, Count, Index, Switch };

// Where the settings load reads it: with its limits ("RR", "RR:MAX", "RR:MIN") among the
// first lines, with the plain values after the enable state, with the Q-switch section, or in
// code of its own (the Q-switch delay, the attenuator, the energy mode, the sync output).
enum class LoadStep { WithLimits, Plain, QSwitch, OwnCode };

struct OperatingSetting {
    // The control socket's name; empty for a control no request sets or reads.
    const char *remoteName;
    // The object name of its control in the main window.
    const char *control;
    SettingKind kind;
    // The state member it mirrors: decimal for Decimal, whole for Whole and Selector, box for Box.
    double ControllerVariables::*decimal;
    qint32 ControllerVariables::*whole;
    bool ControllerVariables::*box;
    // Its limits, where the laser reports them.
    double ControllerVariables::*maximum;
    double ControllerVariables::*minimum;
    // The window's handler for a change; null takes the uniform one (store, then send).
    void (TMainForm::*handler)();
    // The command path it sends and the load asks.
    const char *mnemonic;
    ArgStyle arg;
    SettingShown shown;
    LoadStep load;
    // The box the load shows when the laser's value exceeds its maximum.
    const char *overMaximumWarning;

    // The state member's value, as the control socket reports it.
    QVariant stateValue(const ControllerVariables &cs) const;
    // The line the uniform handler sends for the state member's value.
    QString line(const ControllerVariables &cs) const;
};

const std::vector<OperatingSetting> &operatingSettings();
// The row of that control-socket name, or null.
const OperatingSetting *operatingSetting(const QString &remoteName);
