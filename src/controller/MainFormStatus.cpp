// The status poll: counters, voltages, temperatures, the status word and what follows from it.
#include "controller/MainForm.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "base/Dialogs.h"
#include "controller/ControllerState.h"
#include "controller/ModelProfile.h"
#include "controller/NumberFormat.h"
#include "controller/ServiceWindowLink.h"
#include "controller/StatusWord.h"
#include "serial/DVComPort.h"
#include "ui/Pictures.h"

// Checked after each query, so a closing, an ending or an abandoned poll stops the poll between
// exchanges with the values read so far kept.
bool TMainForm::pollMustEnd() const
{
    return CS().Closing || CS().Ending || CS().PollAbandoned;
}

void TMainForm::StatusTimerTimer()
{
    ControllerState &cs = CS();
    if (cs.Closing || cs.Ending) {
        StatusTimer->stop();
        return;
    }
    // The timer keeps running here, so the next tick tries again once the port is free.
    if (ComPort->InUse())
        return;
    if (cs.DemoMode) {
        StatusTimer->stop();
        return;
    }
    // A poll never starts inside another one (a poll can wait in a fault box with the port idle).
    if (cs.TasksRunning || cs.StatusUpdateRunning)
        return;
    // The timer is stopped for the length of the poll so ticks cannot pile up behind a slow
    // exchange; only a finished poll restarts it below.
    StatusTimer->stop();
    cs.StatusUpdateRunning = true;
    UpdateStatus();
    if (cs.PollAbandoned) {
        // Polling resumes only when something starts the status timer again; work queued
        // meanwhile (a closing request) still goes out.
        cs.PollAbandoned = false;
        cs.StatusUpdateRunning = false;
        scheduleTaskRun();
        emit becameIdle();
        return;
    }
    // The window that Service1Click asked for opens here, once the poll has freed the port, unless
    // the program is ending.
    if (cs.ServiceUnlockPending && !cs.Ending) {
        ServiceWindowMenu->setVisible(true);
        if (serviceLink)
            serviceLink->openServiceWindow();
        cs.ServiceUnlockPending = false;
    }
    startStatusTimer();
    cs.StatusUpdateRunning = false;
    // Work queued during the poll goes out right after it.
    scheduleTaskRun();
    emit becameIdle();
}

void TMainForm::UpdateStatus()
{
    ControllerState &cs = CS();
    Communication &c = comm();
    // A port that is no longer open ends the poll at once, after the restart question.
    if (!ComPort->Open()) {
        const Dialogs::Answer a = Dialogs::message(QStringLiteral("Port no longer available, restart?"),
                                                   Dialogs::Buttons::YesNo, Dialogs::Icon::Warning);
        // The box offers only these two ways on, so a box closed without an answer counts as
        // No; withdrawn by the closing request, the close itself ends the program.
        if (a == Dialogs::Answer::Yes)
            RestartApp();
        else if (a != Dialogs::Answer::Withdrawn)
            ExitApp();
        return;
    }
    if (pollMustEnd())
        return;
    FieldTextHold hold(m_valueFields);

    cs.ShotCount = c.QueryUnsigned(QStringLiteral("SC"));
    ShotCountlbl->setText(NumberFormat::count(QStringLiteral("Shot Count: "), cs.ShotCount));
    if (pollMustEnd())
        return;
    cs.UserCount = c.QueryUnsigned(QStringLiteral("UC"));
    UserCountlbl->setText(NumberFormat::count(QStringLiteral("User Count: "), cs.UserCount));
    if (pollMustEnd())
        return;

    struct MeasuredRow {
        const char *query;
        double *field;
        LabeledValueField *display;
    };
    // Each row ties one query to its state field and label; the state takes the reply before the
    // label is written.
    const MeasuredRow voltages[] = {
        {"BV", &cs.BankVoltage, BankVoltagelbl},        {"AB:BSET", &cs.BankVoltageTarget, BankVTargetlbl},
        {"FV", &cs.FetVoltage, FETVoltagelbl},          {"AB:FDRO", &cs.FetDropVoltage, FETVDroplbl},
        {"AB:FDRA", &cs.FetDrainVoltage, FETVDrainlbl}, {"AB:FSOU", &cs.FetSourceVoltage, FETVSourcelbl},
    };
    for (const MeasuredRow &row : voltages) {
        *row.field = c.QueryFloat(QLatin1String(row.query));
        row.display->setText(NumberFormat::measured(*row.field, "V"));
        if (pollMustEnd())
            return;
    }

    cs.FetTemp = c.QueryFloat(QStringLiteral("FT"));
    FETTemplbl->setText(NumberFormat::measured(cs.FetTemp, "C"));
    if (pollMustEnd())
        return;
    cs.MeasuredDiodeCurrent = c.QueryFloat(QStringLiteral("IM"));
    TargetCurrentlbl->setText(NumberFormat::measured(cs.DiodeCurrent, "A"));
    DiodeCurrentlbl->setText(NumberFormat::measured(cs.MeasuredDiodeCurrent, "A"));
    if (pollMustEnd())
        return;

    const ModelProfile &profile = profileFor(cs);
    // The profile decides which of these queries run and in what order; names not listed here are
    // skipped. TA and TR both write the diode label, so the later one in the profile's list is
    // what shows.
    const MeasuredRow temperatures[] = {
        {"TA", &cs.DiodeTemp, DiodeTemplbl},
        {"TB", &cs.ResonatorTemp, ResTemplbl},
        {"TR", &cs.DiodeTempTR, DiodeTemplbl},
    };
    for (const QString &query : profile.diodeTemperatureQueries) {
        for (const MeasuredRow &row : temperatures) {
            if (query != QLatin1String(row.query))
                continue;
            *row.field = c.QueryFloat(query);
            row.display->setText(NumberFormat::measured(*row.field, "C"));
            if (pollMustEnd())
                return;
        }
    }
    const bool chartShown = serviceLink && serviceLink->serviceWindowVisible();
    // A diode temperature point goes to the chart only when the profile asks for it, the service
    // window is visible and ChartDiodeTemp is set.
    if (profile.chartsDiodeTemperature && chartShown && cs.ChartDiodeTemp)
        serviceLink->addDiodeTempPoint(cs.ChartTime, cs.DiodeTempTR);

    cs.StatusFlags = c.QueryInteger(QStringLiteral("SS"));
    SystemStatuslbl->setText(QStringLiteral("Status: ") + QString::number(cs.StatusFlags));
    if (pollMustEnd())
        return;
    recordStatusWord();

    const qint32 flags = cs.StatusFlags;
    const bool enabledBit = flags & StatusWord::Enabled;
    const bool firingBit = flags & StatusWord::Firing;
    cs.Firing = firingBit;
    // A request to fire is dropped once the laser reports it is not firing under diode trigger 0.
    if (!firingBit && cs.DiodeTrigger == 0)
        cs.FireRequested = false;
    cs.LaserEnabledStatus = enabledBit;
    // A set skip flag leaves the button, animation and enable box alone for exactly one poll and
    // is then cleared.
    if (cs.SkipFireStateUpdate) {
        cs.SkipFireStateUpdate = false;
    } else {
        if (firingBit && cs.DiodeTrigger == 0) {
            setFireButtonLook(true);
            if (!KorvelAnimate->isAnimating()) {
                KorvelAnimate->setEnabled(true);
                KorvelAnimate->start();
                KorvelAnimate->setFrame(Pictures::RestingFrame);
            }
        }
        // The fire look is taken away when not firing under trigger 0, or whenever the laser
        // reports it is not enabled.
        if (!firingBit && (cs.DiodeTrigger == 0 || !enabledBit)) {
            setFireButtonLook(false);
            if (KorvelAnimate->isAnimating()) {
                KorvelAnimate->setFrame(Pictures::RestingFrame);
                KorvelAnimate->stop();
            }
        }
        // EnableClearedByPoll marks that the poll, not the user, unchecked the enable button.
        if (!enabledBit && LaserEnableBtn->isChecked()) {
            cs.EnableClearedByPoll = true;
            LaserEnableBtn->setEnabled(false);
            LaserEnableBtn->setChecked(false);
            LaserEnableBtn->setEnabled(true);
        }
    }

    // Bit n lights tile n: a status word of 5 lights tiles 0 and 2.
    for (int n = 0; n < StatusTileCount; ++n)
        statusTile(n)->setLit((flags >> n) & 1);
    // A fault's box shows over this poll's values.
    hold.release();

    // Each fault's box is shown once per occurrence: its flag is set on the first poll with the
    // bit and cleared on the first poll without it. With both temperature bits set, the diode text
    // wins.
    if (flags & (StatusWord::DiodeTempFault | StatusWord::ElectricalTempFault)) {
        if (!cs.TempFaultShown) {
            cs.TempFaultShown = true;
            const QString text = (flags & StatusWord::DiodeTempFault)
                                     ? QStringLiteral("Temperature Fault - Diode")
                                     : QStringLiteral("Temperature Fault - Electrical");
            emit faultReported(text);
            Dialogs::message(text);
            if (cs.CommLogEnabled && !cs.Ending)
                cs.CommLogFile.writeLine(QStringLiteral("Temperature Fault"));
        }
    } else {
        cs.TempFaultShown = false;
    }
    if (flags & StatusWord::PowerFail) {
        if (!cs.ElectricalFaultShown) {
            cs.ElectricalFaultShown = true;
            emit faultReported(QStringLiteral("Electrical Fault"));
            Dialogs::message(QStringLiteral("Electrical Fault"));
            if (cs.CommLogEnabled && !cs.Ending)
                cs.CommLogFile.writeLine(QStringLiteral("Electrical Fault"));
        }
    } else {
        cs.ElectricalFaultShown = false;
    }
    if (pollMustEnd())
        return;

    // The counter runs 1, 2, 3, then resets to 0, so heater set points are re-read on every third
    // poll.
    if (++cs.PollCounter > 2) {
        cs.SetPointRefreshDue = true;
        cs.PollCounter = 0;
    }
    const bool anyHeater = cs.Heater0Present || cs.Heater1Present || cs.Heater2Present;
    // The chart's time moves on by 2 each poll while a heater is present and the service window is
    // visible.
    if (anyHeater && serviceLink && serviceLink->serviceWindowVisible())
        cs.ChartTime += 2;

    struct HeaterRow {
        int number;
        bool present;
        double *temp;
        double *target;
    };
    // Presence is copied into each row, while temperature and set point are written through
    // pointers into the state.
    const HeaterRow heaters[] = {
        {0, cs.Heater0Present, &cs.Heater0Temp, &cs.Heater0Target},
        {1, cs.Heater1Present, &cs.Heater1Temp, &cs.Heater1Target},
        {2, cs.Heater2Present, &cs.Heater2Temp, &cs.Heater2Target},
    };
    for (const HeaterRow &h : heaters) {
        if (!h.present)
            continue;
        const QString n = QString::number(h.number);
        *h.temp = c.QueryFloat(QLatin1Char('H') + n + QStringLiteral(":TP"));
        if (pollMustEnd())
            return;
        showHeaterTemperature(h.number, *h.temp);
        if (serviceLink && serviceLink->serviceWindowVisible() && !cs.ChartDiodeTemp)
            serviceLink->addHeaterPoints(h.number, cs.ChartTime, *h.temp, *h.target);
        if (cs.SetPointRefreshDue) {
            *h.target = c.QueryFloat(QLatin1Char('H') + n + QStringLiteral(":SP"));
            if (pollMustEnd())
                return;
            showHeaterTarget(h.number, *h.target);
        }
    }
    // An early return above leaves the refresh due, so the next poll reads the set points again.
    cs.SetPointRefreshDue = false;

    // The data row, the fire-enable check and pollFinished come only after a poll that ran to the
    // end.
    if (cs.DataCollectionEnabled)
        writeDataRow();
    CheckFireEnableState();
    emit pollFinished();
}
