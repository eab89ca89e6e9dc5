/*
 * The service window's logic: it copies calibrated limits, heater set points and diode settings
 * from ControllerState into the layout's fields, and turns every edit or button press into a
 * command queued through the main window. ServiceInitialize runs on open and on Refresh. It loads
 * each field with commands suppressed, then shows the group boxes and chart series the model
 * profile and fitted heaters call for. Each value handler writes ControllerState first, then
 * queues the command, and for calibrated maxima also updates the main window's limit. The chart
 * keeps heater temperatures on series 1 to 3 and their targets on series 4 to 6, unless diode
 * temperature takes series 1.
 */
#include "service/ServiceForm.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

#include "base/Dialogs.h"
#include "controller/ControllerState.h"
#include "controller/ModelProfile.h"
#include "protocol/ArgFormat.h"
#include "service/RadioGroup.h"
#include "service/TemperatureChart.h"
#include "ui/PlusSpinEdit.h"

using Limit = MainWindowLink::CalibratedLimit;

TServiceForm::TServiceForm(MainWindowLink &mainWindow, QWidget *parent)
    : TServiceFormLayout(parent), m_mainWindow(mainWindow)
{
    // Because TServiceFormLayout is a base class, it is fully built by the time this runs, so
    // every widget pointer is already set. The form registers with the main window only after its
    // handlers are wired.
    connectHandlers();
    m_mainWindow.attachServiceWindow(this);
}

// Detaching here keeps the main window from sending chart points or open and close calls to a
// destroyed form.
TServiceForm::~TServiceForm()
{
    m_mainWindow.detachServiceWindow(this);
}

void TServiceForm::connectHandlers()
{
    const std::pair<TPlusSpinEdit *, void (TServiceForm::*)()> spins[] = {
        {MaxRepRateAdj, &TServiceForm::MaxRepRateAdjChange},
        {MaxDiodeCurrentAdj, &TServiceForm::MaxDiodeCurrentAdjChange},
        {MaxDiodePulseWidthAdj, &TServiceForm::MaxDiodePulseWidthAdjChange},
        {MaxQSWDelayAdj, &TServiceForm::MaxQSWDelayAdjChange},
        {Heater0TempAdj, &TServiceForm::Heater0TempAdjChange},
        {Heater1TempAdj, &TServiceForm::Heater1TempAdjChange},
        {Heater2TempAdj, &TServiceForm::Heater2TempAdjChange},
        {DiodeCurrentAdj, &TServiceForm::DiodeCurrentAdjChange},
        {DiodePulseWidthAdj, &TServiceForm::DiodePulseWidthAdjChange},
    };
    // Each pair ties a field's changed signal to its handler. A field left out of the table would
    // edit nothing in ControllerState and send nothing.
    for (const auto &[spin, handler] : spins)
        connect(spin, &TPlusSpinEdit::changed, this, handler);

    const std::pair<QPushButton *, void (TServiceForm::*)()> buttons[] = {
        {Refreshbtn, &TServiceForm::RefreshbtnClick},     {ClearShotCountbtn, &TServiceForm::ClearShotCountbtnClick},
        {SaveBin0btn, &TServiceForm::SaveBin0btnClick},   {SaveAllBinsbtn, &TServiceForm::SaveAllBinsbtnClick},
        {LSCSleepbtn, &TServiceForm::LSCSleepbtnClick},   {ClearChartbtn, &TServiceForm::ClearChartbtnClick},
        {SaveChartbtn, &TServiceForm::SaveChartbtnClick},
    };
    for (const auto &[button, handler] : buttons)
        connect(button, &QPushButton::clicked, this, handler);
    connect(SaveEnable, &RadioGroup::clicked, this, &TServiceForm::SaveEnableClick);
    // toggled also fires when the check state is changed from code, so the chart series follow any
    // change to the box.
    connect(DiodeTempEn, &QCheckBox::toggled, this, &TServiceForm::DiodeTempEnClick);
}

void TServiceForm::ServiceInitialize()
{
    ControllerState &cs = CS();
    // The access code goes out first, ahead of any command a clamped field's handler queues during
    // the load below.
    m_mainWindow.SendCommandReply(QStringLiteral("SEC ") + QLatin1String(MainWindowLink::ServiceAccessCode));

    // A caller that already holds the suppression keeps it after the load.
    const bool suppressedBefore = cs.SuppressCommands;
    cs.SuppressCommands = true;

    // A value outside a field's range is clamped, and the clamped value must reach the
    // controller state and the main window even when the field already showed it.
    auto load = [this](TPlusSpinEdit *field, double value, void (TServiceForm::*handler)()) {
        field->setValue(value);
        if (field->Value() != value)
            (this->*handler)();
    };
    load(MaxRepRateAdj, cs.MaxRepRate, &TServiceForm::MaxRepRateAdjChange);
    load(MaxDiodeCurrentAdj, cs.MaxDiodeCurrent, &TServiceForm::MaxDiodeCurrentAdjChange);
    // The current's ceiling is set from the calibrated maximum before the current itself is
    // loaded. That way a stored current above the new maximum is clamped on load, and the clamped
    // value is written back by DiodeCurrentAdjChange.
    DiodeCurrentAdj->setMaxValue(cs.MaxDiodeCurrent);
    load(MaxDiodePulseWidthAdj, cs.MaxDiodePulseWidth, &TServiceForm::MaxDiodePulseWidthAdjChange);
    load(MaxQSWDelayAdj, cs.MaxQSwitchDelay, &TServiceForm::MaxQSWDelayAdjChange);
    load(Heater0TempAdj, cs.Heater0Target, &TServiceForm::Heater0TempAdjChange);
    load(Heater1TempAdj, cs.Heater1Target, &TServiceForm::Heater1TempAdjChange);
    load(Heater2TempAdj, cs.Heater2Target, &TServiceForm::Heater2TempAdjChange);
    load(DiodeCurrentAdj, cs.DiodeCurrent, &TServiceForm::DiodeCurrentAdjChange);
    load(DiodePulseWidthAdj, cs.DiodePulseWidth, &TServiceForm::DiodePulseWidthAdjChange);

    const ModelProfile &profile = profileFor(cs);
    // Shown groups are applied before hidden ones, so a name that appears in both lists ends up
    // hidden.
    for (const QString &name : profile.serviceShownGroups)
        if (QGroupBox *g = findChild<QGroupBox *>(name))
            g->show();
    for (const QString &name : profile.serviceHiddenGroups)
        if (QGroupBox *g = findChild<QGroupBox *>(name))
            g->hide();
    // The base model reads its diode temperature another way and never feeds a diode line.
    DiodeTempEn->setEnabled(profile.chartsDiodeTemperature);

    // Every series starts inactive. Only fitted heaters turn theirs back on, and a model with no
    // heaters drops the chart and shrinks the window.
    for (int n = 1; n <= TemperatureChart::SeriesCount; ++n)
        TempChart->setSeriesActive(n, false);
    const bool present[3] = {cs.Heater0Present, cs.Heater1Present, cs.Heater2Present};
    setChartShown(present[0] || present[1] || present[2]);
    QGroupBox *heaterGroups[3] = {Heater0Tempgrp, Heater1Tempgrp, Heater2Tempgrp};
    for (int h = 0; h < 3; ++h) {
        if (present[h]) {
            // Heater h uses series h+1 for its temperature and h+4 for its target. For example,
            // heater 2 maps to series 3 and 6.
            TempChart->setSeriesActive(h + 1, true);
            TempChart->setSeriesActive(h + 4, true);
        }
        // This runs after the profile's group lists, so heater group visibility depends only on
        // whether the heater is fitted.
        heaterGroups[h]->setVisible(present[h]);
    }

    cs.SuppressCommands = suppressedBefore;
}

bool TServiceForm::serviceWindowVisible() const
{
    return isVisible();
}

void TServiceForm::addDiodeTempPoint(double time, double temperature)
{
    TempChart->addPoint(1, time, temperature);
}

void TServiceForm::addHeaterPoints(int heater, double time, double temperature, double target)
{
    // Heater numbers outside 0 to 2 are dropped rather than mapped to a series that does not
    // belong to a heater.
    if (heater < 0 || heater > 2)
        return;
    TempChart->addPoint(heater + 1, time, temperature);
    TempChart->addPoint(heater + 4, time, target);
}

void TServiceForm::openServiceWindow()
{
    // Loading comes before show(). If the window was hidden, the show event that follows hides the
    // save warning that clamped fields may have raised during the load.
    ServiceInitialize();
    show();
    activateWindow();
}

void TServiceForm::closeServiceWindow()
{
    close();
}

void TServiceForm::MaxRepRateAdjChange()
{
    ControllerState &cs = CS();
    cs.MaxRepRate = MaxRepRateAdj->Value();
    // ControllerState is updated before the command is queued, so the queue and the main window
    // both see the new maximum.
    m_mainWindow.QueuedCommandToPort(QStringLiteral("RR:CAL:MAX ") + ArgFormat::sevenDecimals(cs.MaxRepRate));
    m_mainWindow.setCalibratedLimit(Limit::RepRate, cs.MaxRepRate);
    WarningToSavelbl->show();
}

void TServiceForm::MaxDiodeCurrentAdjChange()
{
    ControllerState &cs = CS();
    cs.MaxDiodeCurrent = MaxDiodeCurrentAdj->Value();
    m_mainWindow.QueuedCommandToPort(QStringLiteral("DC:CAL:MAX ") + ArgFormat::sevenDecimals(cs.MaxDiodeCurrent));
    m_mainWindow.setCalibratedLimit(Limit::DiodeCurrent, cs.MaxDiodeCurrent);
    // Lowering the maximum also lowers the diode current field's ceiling, which may clamp the
    // current shown there.
    DiodeCurrentAdj->setMaxValue(cs.MaxDiodeCurrent);
    WarningToSavelbl->show();
}

void TServiceForm::MaxDiodePulseWidthAdjChange()
{
    ControllerState &cs = CS();
    cs.MaxDiodePulseWidth = MaxDiodePulseWidthAdj->Value();
    m_mainWindow.QueuedCommandToPort(QStringLiteral("DW:CAL:MAX ") + ArgFormat::sevenDecimals(cs.MaxDiodePulseWidth));
    m_mainWindow.setCalibratedLimit(Limit::DiodePulseWidth, cs.MaxDiodePulseWidth);
    WarningToSavelbl->show();
}

void TServiceForm::MaxQSWDelayAdjChange()
{
    ControllerState &cs = CS();
    cs.MaxQSwitchDelay = MaxQSWDelayAdj->Value();
    m_mainWindow.QueuedCommandToPort(QStringLiteral("QD:CAL:MAX ") + ArgFormat::sevenDecimals(cs.MaxQSwitchDelay));
    m_mainWindow.setCalibratedLimit(Limit::QSwitchDelay, cs.MaxQSwitchDelay);
    WarningToSavelbl->show();
}

// Heaters 0 and 1 share the main window's first heater row (a laser has one or the other),
// so only a fitted heater writes it.
void TServiceForm::Heater0TempAdjChange()
{
    ControllerState &cs = CS();
    cs.Heater0Target = Heater0TempAdj->Value();
    m_mainWindow.QueuedCommandToPort(QStringLiteral("H0:CAL:SP ") + ArgFormat::oneDecimal(cs.Heater0Target));
    if (cs.Heater0Present)
        m_mainWindow.showHeaterTarget(0, cs.Heater0Target);
}

void TServiceForm::Heater1TempAdjChange()
{
    ControllerState &cs = CS();
    cs.Heater1Target = Heater1TempAdj->Value();
    m_mainWindow.QueuedCommandToPort(QStringLiteral("H1:CAL:SP ") + ArgFormat::oneDecimal(cs.Heater1Target));
    if (cs.Heater1Present)
        m_mainWindow.showHeaterTarget(1, cs.Heater1Target);
}

void TServiceForm::Heater2TempAdjChange()
{
    ControllerState &cs = CS();
    cs.Heater2Target = Heater2TempAdj->Value();
    m_mainWindow.QueuedCommandToPort(QStringLiteral("H2:CAL:SP ") + ArgFormat::sevenDecimals(cs.Heater2Target));
    m_mainWindow.showHeaterTemperature(2, cs.Heater2Temp);
    // The target row would otherwise show the old set point until the poll re-reads it.
    if (cs.Heater2Present)
        m_mainWindow.showHeaterTarget(2, cs.Heater2Target);
}

void TServiceForm::DiodeCurrentAdjChange()
{
    ControllerState &cs = CS();
    cs.DiodeCurrent = DiodeCurrentAdj->Value();
    // While the energy mode is changing, the new current is only stored and is not sent. The save
    // warning still appears.
    if (!cs.EnergyModeChanging) {
        m_mainWindow.QueuedCommandToPort(QStringLiteral("DC ") + ArgFormat::twoDigitsTwoDecimals(cs.DiodeCurrent));
        // Only a current that goes to the laser takes it out of its energy mode; loading the
        // window sends nothing, so the mode the laser reported stays.
        if (!cs.SuppressCommands)
            m_mainWindow.energyModeToManual();
    }
    WarningToSavelbl->show();
}

void TServiceForm::DiodePulseWidthAdjChange()
{
    ControllerState &cs = CS();
    cs.DiodePulseWidth = DiodePulseWidthAdj->Value();
    m_mainWindow.QueuedCommandToPort(QStringLiteral("DW ") + ArgFormat::sevenDecimals(cs.DiodePulseWidth));
    WarningToSavelbl->show();
}

void TServiceForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Only a show requested by the program resets the save warning.
    if (!event->spontaneous())
        FormShow();
}

void TServiceForm::FormShow()
{
    WarningToSavelbl->hide();
}

void TServiceForm::RefreshbtnClick()
{
    ServiceInitialize();
}

void TServiceForm::SaveBin0btnClick()
{
    m_mainWindow.QueuedCommandToPort(QStringLiteral("SV 0"));
    WarningToSavelbl->hide();
}

void TServiceForm::SaveAllBinsbtnClick()
{
    ControllerState &cs = CS();
    // Nothing is queued while a status update is running, and the save warning stays visible.
    if (cs.StatusUpdateRunning)
        return;
    const int bins = profileFor(cs).binsSavedByAll;
    // Bin 0 has its own button, so this loop starts at 1. If a profile gives three bins, it queues
    // SV 1, SV 2 and SV 3.
    for (int bin = 1; bin <= bins; ++bin)
        m_mainWindow.QueuedCommandToPort(QStringLiteral("SV ") + QString::number(bin));
    WarningToSavelbl->hide();
}

void TServiceForm::ClearShotCountbtnClick()
{
    m_mainWindow.QueuedCommandToPort(QStringLiteral("SC:CL"));
}

void TServiceForm::LSCSleepbtnClick()
{
    // The pending flag is set before the command is queued, so it is already set by the time the
    // command can go out.
    CS().TerminalCommandPending = true;
    m_mainWindow.QueuedCommandToPort(QStringLiteral(";LC:SL 038"), true);
}

void TServiceForm::SaveEnableClick()
{
    // Item 0 is "On" and sends the bare SAV. Any other item sends SAV 0.
    m_mainWindow.QueuedCommandToPort(SaveEnable->ItemIndex() == 0 ? QStringLiteral("SAV") : QStringLiteral("SAV 0"));
}

void TServiceForm::ClearChartbtnClick()
{
    // The chart time is reset together with the series, so points added afterwards start again
    // from zero.
    CS().ChartTime = 0;
    for (int n = 1; n <= TemperatureChart::SeriesCount; ++n)
        TempChart->clearSeries(n);
}

void TServiceForm::SaveChartbtnClick()
{
    QString name =
        Dialogs::saveFileName(QStringLiteral("Save Chart"), QStringLiteral("bmp"), QStringLiteral("Bitmaps (*.bmp)"));
    if (name.isEmpty())
        return;
    // The .bmp extension is added only when the name has no suffix at all. A name like "chart.png"
    // is kept as it is.
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".bmp");
    QString error;
    if (!TempChart->saveBitmap(name, &error))
        Dialogs::message(error, Dialogs::Buttons::Ok, Dialogs::Icon::Error);
}

// Unchecking gives the first line back to heater 0, so diode and heater points never share it.
void TServiceForm::DiodeTempEnClick()
{
    ControllerState &cs = CS();
    cs.ChartDiodeTemp = DiodeTempEn->isChecked();
    // The first series is cleared in both branches, because its points change meaning between
    // diode temperature and heater 0.
    TempChart->clearSeries(1);
    if (cs.ChartDiodeTemp) {
        TempChart->setSeriesTitle(1, QStringLiteral("Diode"));
        TempChart->setSeriesActive(1, true);
        // With diode charting on, only the diode line stays active, and all heater lines and
        // targets are switched off.
        for (int n = 2; n <= TemperatureChart::SeriesCount; ++n)
            TempChart->setSeriesActive(n, false);
        return;
    }
    TempChart->setSeriesTitle(1, QStringLiteral("Temp0"));
    const bool present[3] = {cs.Heater0Present, cs.Heater1Present, cs.Heater2Present};
    for (int h = 0; h < 3; ++h) {
        TempChart->setSeriesActive(h + 1, present[h]);
        TempChart->setSeriesActive(h + 4, present[h]);
    }
}
