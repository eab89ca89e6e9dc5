// The settings load: identity, every operating setting and limit, and the model profile.
#include "controller/MainForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QTimer>

#include <cmath>

#include "base/Dialogs.h"
#include "controller/ControllerState.h"
#include "controller/Identification.h"
#include "controller/ModelProfile.h"
#include "controller/OperatingSettings.h"
#include "serial/DVComPort.h"
#include "ui/PlusSpinEdit.h"

namespace {
// Replies that announce a feature: "?" means the laser does not offer it, and an empty or
// non-numeric reply (a laser that did not answer) counts as absent too.
bool featureNumber(const QString &reply, qint64 &value)
{
    // "?" is checked first, so a reply such as "?1" counts as absent before any number is looked
    // for.
    if (reply.contains(QLatin1Char('?')))
        return false;
    bool ok = false;
    // A whole number is tried first: " 3 " gives 3.
    value = Communication::trimBoth(reply).toLongLong(&ok);
    if (ok)
        return true;
    double d = 0;
    // A decimal reply is accepted too and cut toward zero, so "2.7" gives 2; an infinite or NaN
    // value counts as absent.
    if (Communication::parseFloat(Communication::trimBoth(reply), d) && std::isfinite(d)) {
        value = static_cast<qint64>(d);
        return true;
    }
    return false;
}

// Restores the flow-control state however the load ends.
class LoadGuard {
public:
    // The load runs with SuppressCommands set, so the handlers raised by each loaded value run
    // with commands suppressed.
    explicit LoadGuard(TMainForm &form) : m_form(form) { CS().SuppressCommands = true; }
    // On every way out of Initialize after the guard is made, suppression is switched off (set to
    // false, not to an earlier value) and the status timer is started again.
    ~LoadGuard()
    {
        CS().SuppressCommands = false;
        m_form.startStatusTimer();
    }

private:
    TMainForm &m_form;
};
} // namespace

// Only the rows whose load step matches are read; Initialize calls the steps in the order
// WithLimits, Plain, QSwitch, with other queries between them.
void TMainForm::loadSettings(LoadStep step)
{
    ControllerState &cs = CS();
    Communication &c = comm();
    for (const OperatingSetting &s : operatingSettings()) {
        if (s.load != step)
            continue;
        const QString mnemonic = QLatin1String(s.mnemonic);
        QWidget *control = settingControl(s);
        if (step == LoadStep::WithLimits) {
            // The warning when the laser's value exceeds its maximum, then the value before
            // the bounds, so the control's own clamping rule decides what shows.
            auto *adj = static_cast<TPlusSpinEdit *>(control);
            const double reported = c.QueryFloat(mnemonic);
            cs.*s.decimal = reported;
            cs.*s.maximum = c.QueryFloat(mnemonic + QStringLiteral(":MAX"));
            if (s.overMaximumWarning && reported > cs.*s.maximum)
                Dialogs::message(QString::fromLatin1(s.overMaximumWarning));
            adj->setValue(reported);
            adj->setMaxValue(cs.*s.maximum);
            cs.*s.minimum = c.QueryFloat(mnemonic + QStringLiteral(":MIN"));
            adj->setMinValue(cs.*s.minimum);
            continue;
        }
        // A box is ticked only for a reply of exactly 1, and a selector takes the reply as its
        // index.
        switch (s.kind) {
        case SettingKind::Decimal:
            cs.*s.decimal = c.QueryFloat(mnemonic);
            static_cast<TPlusSpinEdit *>(control)->setValue(cs.*s.decimal);
            break;
        case SettingKind::Whole:
            cs.*s.whole = c.QueryInteger(mnemonic);
            static_cast<TPlusSpinEdit *>(control)->setValue(cs.*s.whole);
            break;
        case SettingKind::Selector:
            cs.*s.whole = c.QueryInteger(mnemonic);
            static_cast<QComboBox *>(control)->setCurrentIndex(cs.*s.whole);
            break;
        case SettingKind::Box:
            cs.*s.box = c.QueryInteger(mnemonic) == 1;
            static_cast<QCheckBox *>(control)->setChecked(cs.*s.box);
            break;
        }
    }
}

// In demo mode fixed labels are shown and nothing is asked of the laser; the return comes before
// the guard, so the status timer stays stopped.
void TMainForm::Initialize()
{
    ControllerState &cs = CS();
    cs.LaserUnlocked = false;
    ShotCountlbl->setText(QStringLiteral("Shot Count: ----"));

    if (cs.DemoMode) {
        StatusTimer->stop();
        setWindowTitle(QStringLiteral(" Korvel  SW Version: ") + QStringLiteral(KORVEL_VERSION_TEXT) +
                       QStringLiteral(" ComPort: Demo"));
        SerialNumberlbl->setText(QStringLiteral("Serial Number: 1234"));
        FWVersionlbl->setText(QStringLiteral("Firmware Ver: 1.00"));
        FPGAVersionlbl->setText(QStringLiteral("FPGA Ver: 1.25"));
        return;
    }

    // The timer is stopped before the guard is made, and the guard's destructor starts it once the
    // load ends.
    StatusTimer->stop();
    LoadGuard guard(*this);
    Communication &c = comm();

    // ParseIDN fills the company, model, serial and firmware used by the title and labels below.
    ParseIDN();
    const QString company = DeviceIdentification::companyName(cs.DeviceCompany);
    setWindowTitle(company + QStringLiteral(" Model ") + cs.DeviceModel + QStringLiteral("  SW Version: ") +
                   QStringLiteral(KORVEL_VERSION_TEXT) + QStringLiteral(" ComPort: ") +
                   QString::number(ComPort->Port()));
    SerialNumberlbl->setText(QStringLiteral("Serial Number: ") + QString::number(cs.DeviceSerial));
    FWVersionlbl->setText(QStringLiteral("Firmware Ver: ") + cs.FirmwareVersion);

    // Any SEC reply other than 1 leaves the service window menu hidden.
    cs.ServiceUnlocked = c.QueryInteger(QStringLiteral("SEC")) == 1;
    ServiceWindowMenu->setVisible(cs.ServiceUnlocked);

    // Limit rows come first, then the enable state, then the plain rows, whose diode trigger
    // decides whether the pulse-mode selector is usable.
    loadSettings(LoadStep::WithLimits);

    cs.LaserEnabledStatus = c.QueryInteger(QStringLiteral("EN")) == 1;
    LaserEnableBtn->setChecked(cs.LaserEnabledStatus);

    loadSettings(LoadStep::Plain);
    SystemModeSel->setEnabled(cs.DiodeTrigger != 1);

    // The heater group starts hidden and is shown only when heater 0 here, or heater 1 or 2
    // further down, is found.
    Heatergrp->setVisible(false);
    cs.Heater0Present = c.QueryInteger(QStringLiteral("H0")) == 1;
    if (cs.Heater0Present) {
        Heater1Targetlbl->setVisible(true);
        Heater1Templbl->setVisible(true);
        Heater2Targetlbl->setVisible(false);
        Heater2Templbl->setVisible(false);
        Heatergrp->setVisible(true);
        cs.Heater0Target = c.QueryFloat(QStringLiteral("H0:SP"));
        showHeaterTarget(0, cs.Heater0Target);
        // Heater 0's temperature shows the unknown text until a poll reads H0:TP.
        setHeaterText(0, HeaterReading::Temperature, QString::fromLatin1(UnknownTemperature));
    } else {
        Heater1Targetlbl->setVisible(false);
        Heater1Templbl->setVisible(false);
    }

    const ModelProfile &profile = profileFor(cs);
    qint64 number = 0;
    const QString atReply = c.QueryText(profile.attenuatorTestQuery);
    // A numeric, non-zero reply means an attenuator: "1" shows the group, while "0", "?" or
    // silence hide it.
    cs.AttenuatorPresent = featureNumber(atReply, number) && number != 0;
    AttenGrp->setVisible(cs.AttenuatorPresent);
    if (cs.AttenuatorPresent) {
        cs.Attenuator = c.QueryFloat(profile.attenuatorReadQuery);
        AttenuatorAdj->setValue(cs.Attenuator);
    }

    applyLoadedWidth();
    // Reset before the profile check, so a model that does not read CFG never keeps an enhanced
    // mode from an earlier load.
    cs.EnhancedEnergyAvailable = false;

    if (profile.readsEnergyConfig) {
        const QString cfg = c.QueryText(QStringLiteral("CFG"));
        // Bit 0 of CFG marks the enhanced energy mode: 5 sets it, 4 does not; an EM reply that is
        // not a number selects mode 0.
        if (featureNumber(cfg, number) && (number & 1)) {
            cs.EnhancedEnergyAvailable = true;
            EnhEnergyModeGrp->setVisible(true);
            qint64 mode = 0;
            cs.EnergyMode = featureNumber(c.QueryText(QStringLiteral("EM")), mode) ? static_cast<qint32>(mode) : 0;
            EnhEnergyModeSel->setCurrentIndex(cs.EnergyMode);
        } else {
            EnhEnergyModeGrp->setVisible(false);
        }
    }
    // WhenOffered probes SY here and shows the group only without "?"; Always skips the probe and
    // reads SY further down.
    if (profile.syncQuery == SyncQuery::WhenOffered) {
        const bool syncOffered = !c.QueryText(QStringLiteral("SY")).contains(QLatin1Char('?'));
        SyncSettingsGrp->setEnabled(syncOffered);
        SyncSettingsGrp->setVisible(syncOffered);
        cs.SyncOutputAvailable = syncOffered;
    }
    applyModelProfile();

    if (profile.showsFpgaVersion) {
        FPGAVersionlbl->setVisible(true);
        FPGAVersionlbl->setText(QStringLiteral("FPGA Ver: ") + cs.FpgaVersion);
    }

    if (profile.loadsQSwitch) {
        const double delay = c.QueryFloat(QStringLiteral("QD"));
        cs.QSwitchDelay = delay;
        QSWDelayAdj->setValue(delay);
        cs.MaxQSwitchDelay = c.QueryFloat(QStringLiteral("QD:MAX"));
        QSWDelayAdj->setMaxValue(cs.MaxQSwitchDelay);
        // The new bound has clamped the control, whose handler stored the clamped delay; the
        // warning is about the laser's own set point.
        if (delay > cs.MaxQSwitchDelay)
            Dialogs::message(QStringLiteral("Warning set q-switch delay is higher than max"));
        cs.MinQSwitchDelay = c.QueryFloat(QStringLiteral("QD:MIN"));
        // A laser may ask for a larger lower limit than the window's own, never a smaller one
        // (and a reload from a laser that no longer asks goes back to the window's own).
        QSWDelayAdj->setMinValue(qMax(cs.MinQSwitchDelay, QSwitchDelayMinimum));

        // The q-switch rows are read only after the delay's own bounds are in place.
        loadSettings(LoadStep::QSwitch);
    }

    // Heaters 1 and 2 are asked only when heater 0 is absent, so a laser never shows both layouts.
    if (profile.asksHeaters1And2 && !cs.Heater0Present) {
        // Heater modules 1 and 2 each have a row of their own.
        const auto loadHeater = [&](int heater, bool &present, double &target, QLabel *targetLabel, QLabel *tempLabel) {
            // The row's mnemonic is H1 or H2; its set point is read from H1:SP or H2:SP.
            const QString mnemonic = QStringLiteral("H%1").arg(heater);
            present = c.QueryInteger(mnemonic) == 1;
            targetLabel->setVisible(present);
            tempLabel->setVisible(present);
            if (!present)
                return;
            Heatergrp->setVisible(true);
            target = c.QueryFloat(mnemonic + QStringLiteral(":SP"));
            showHeaterTarget(heater, target);
        };
        loadHeater(1, cs.Heater1Present, cs.Heater1Target, Heater1Targetlbl, Heater1Templbl);
        loadHeater(2, cs.Heater2Present, cs.Heater2Target, Heater2Targetlbl, Heater2Templbl);
    }

    // The sync choice is read when the profile always asks, or when the probe above found it
    // offered.
    if (profile.syncQuery == SyncQuery::Always || cs.SyncOutputAvailable) {
        cs.SyncOutput = c.QueryInteger(QStringLiteral("SY"));
        SyncSettingsSel->setCurrentIndex(cs.SyncOutput);
    }

    // The password state uses the same rule as UnlockLaser: a "?" reply means the laser has no
    // lock, and only a reply of exactly 1 means unlocked.
    if (profile.checksPassword) {
        const QString pw = c.QueryText(QStringLiteral("PW"));
        if (pw.contains(QLatin1Char('?'))) {
            cs.LaserUnlocked = true;
            UnlockLaserMenu->setVisible(false);
        } else {
            double v = 0;
            // An empty or non-numeric answer counts as locked, so enabling asks for the password.
            cs.LaserUnlocked = Communication::parseFloat(Communication::trimBoth(pw), v) && v == 1.0;
            if (!cs.LaserUnlocked)
                UnlockLaserMenu->setVisible(true);
        }
    }
}
