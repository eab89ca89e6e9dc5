/*
 * Builds the service window and ties its fields to the controller state from CS() and to the main
 * window. The left and middle columns are fixed rectangles holding spin-box groups and buttons.
 * The chart group on the right holds a TemperatureChart: series 1 to 3 carry heater temperatures,
 * 4 to 6 their targets, and series 1 can be given to the diode instead. Each field handler stores
 * its value in the state, queues a command through mainForm and, for most, shows the reminder to
 * save. ServiceInitialize() loads the state back into the fields with SuppressCommands set, and
 * adjusts groups and series to the model and the heaters fitted.
 */
#include "service/Service.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "base/Dialogs.h"
#include "controller/ControllerState.h"
#include "controller/DVKorvel.h"
#include "controller/ModelProfile.h"
#include "controller/NumberFormat.h"
#include "protocol/ArgFormat.h"
#include "service/RadioGroup.h"
#include "service/TemperatureChart.h"
#include "ui/LayoutMetrics.h"
#include "ui/plussped.h"

using LayoutMetrics::pixelFont;

namespace {
constexpr int Margin = 8;
constexpr int ColumnTop = 6;
constexpr int LeftColumnWidth = 150;
// 8 + 150 + 6 = 164.
constexpr int MiddleColumnX = Margin + LeftColumnWidth + 6;
constexpr int MiddleColumnWidth = 142;
// 164 + 142 + 8 = 314.
constexpr int ChartGroupX = MiddleColumnX + MiddleColumnWidth + 8;
constexpr int SpinGroupHeight = 46;
constexpr int ButtonHeight = 25;
// Both columns end 4 px above this, so each is 372 - 6 - 4 = 362 px high.
constexpr int WarningTop = 372;

// group and field become object names. ServiceInitialize() finds groups by that name from the
// model profile's lists, so a group name must match the profile's entries.
struct SpinDesign {
    const char *group;
    const char *caption;
    const char *hint;
    const char *field;
    double min, max, increment;
    int decimals, leadingDigits;
    bool separator;
};

// The spin box is placed by coordinates inside its group. Its width comes from the column host,
// since the group's own width is not settled until layout; the 150 px column gives 138 px. The
// field starts at its minimum.
QGroupBox *makeSpinGroup(QWidget *parent, const SpinDesign &d, TPlusSpinEdit *&spin)
{
    auto *g = new QGroupBox(QString::fromLatin1(d.caption), parent);
    g->setObjectName(QString::fromLatin1(d.group));
    g->setFont(pixelFont(13));
    g->setToolTip(QString::fromLatin1(d.hint));
    g->setFixedHeight(SpinGroupHeight);
    spin = new TPlusSpinEdit(g);
    spin->setObjectName(QString::fromLatin1(d.field));
    spin->setFont(pixelFont(15));
    spin->setAutoSize(false);
    spin->setBorderStyle(TPlusSpinEdit::bsNone);
    spin->setDecimals(d.decimals);
    spin->setLeadingDigits(d.leadingDigits);
    if (d.separator)
        spin->setThousandSeparator(QLatin1Char(','));
    spin->setMinValue(d.min);
    spin->setMaxValue(d.max);
    spin->setIncrement(d.increment);
    spin->setValue(d.min);
    spin->SetBounds(6, 18, parent->width() - 12, 23);
    return g;
}

QPushButton *makeButton(QWidget *parent, const char *name, const char *caption)
{
    auto *b = new QPushButton(QString::fromLatin1(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFixedHeight(ButtonHeight);
    return b;
}

// Returns the column widget and passes its layout back through layout; the layout has no margins
// and 4 px spacing.
QWidget *makeColumn(QWidget *parent, const QRect &r, QVBoxLayout *&layout)
{
    auto *column = new QWidget(parent);
    column->setGeometry(r);
    layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    return column;
}
} // namespace

// Qt::Window makes this a top-level window even with a parent. Handlers are connected only after
// every field is built and given its starting value, so the setup triggers none of them.
TServiceForm::TServiceForm(TMainForm &mainForm, QWidget *parent) : QWidget(parent, Qt::Window), mainForm(mainForm)
{
    setObjectName(QStringLiteral("ServiceForm"));
    setWindowTitle(QStringLiteral("Service"));
    setFont(pixelFont(12));
    resize(ChartClientWidth, ChartClientHeight);
    buildLeftColumn();
    buildMiddleColumn();
    buildChartGroup();
    connectHandlers();
    mainForm.serviceLink = this;
    CS().ServiceForm = this;
}

// Each link is cleared only while it still points here, so a newer form's registration is not
// wiped.
TServiceForm::~TServiceForm()
{
    if (mainForm.serviceLink == this)
        mainForm.serviceLink = nullptr;
    if (CS().ServiceForm == this)
        CS().ServiceForm = nullptr;
}

void TServiceForm::buildLeftColumn()
{
    QVBoxLayout *column = nullptr;
    QWidget *host = makeColumn(this, QRect(Margin, ColumnTop, LeftColumnWidth, WarningTop - ColumnTop - 4), column);
    // designs, groups and fields are parallel: entry i of each belongs together, and the loop
    // bound of 6 must match their length.
    const SpinDesign designs[] = {
        {"ServiceCurrentAdjgrp", "Diode Current", "Adjusts the diode current", "DiodeCurrentAdj", 0, 150, 0.01, 2, 3, false},
        {"DiodeCurrentGrp", "Max Diode Current", "Adjusts the diode current", "MaxDiodeCurrentAdj", 0, 200, 0.01, 2, 3, false},
        {"RepRateGrp", "Max Rep Rate", "Sets the pulse frequency", "MaxRepRateAdj", 0.1, 10000, 0.1, 1, 3, false},
        {"ServiceDiodePulseWidthAdjgrp", "Diode Pulse Width", "Sets the diode pulse width", "DiodePulseWidthAdj",
         0.000001, 0.1, 0.000001, 7, 1, true},
        {"DiodePulseWidthGrp", "Max Diode Pulse Width", "Sets the diode pulse width", "MaxDiodePulseWidthAdj",
         0.00001, 0.1, 0.0000001, 7, 1, true},
        {"QSWDelayGrp", "Max Q-Switch Delay", TMainFormLayout::QSwitchDelayHint,
         "MaxQSWDelayAdj", 0.000001, 1.0, 0.0000001, 7, 1, true},
    };
    QGroupBox **groups[] = {&ServiceCurrentAdjgrp, &DiodeCurrentGrp, &RepRateGrp,
                            &ServiceDiodePulseWidthAdjgrp, &DiodePulseWidthGrp, &QSWDelayGrp};
    TPlusSpinEdit **fields[] = {&DiodeCurrentAdj, &MaxDiodeCurrentAdj, &MaxRepRateAdj,
                                &DiodePulseWidthAdj, &MaxDiodePulseWidthAdj, &MaxQSWDelayAdj};
    for (int i = 0; i < 6; ++i) {
        *groups[i] = makeSpinGroup(host, designs[i], *fields[i]);
        column->addWidget(*groups[i]);
    }
    LSCSleepbtn = makeButton(host, "LSCSleepbtn", "LSC To Sleep");
    column->addSpacing(4);
    column->addWidget(LSCSleepbtn);
    column->addStretch(1);

    // The label spans both columns, 164 + 142 - 8 = 298 px wide, below them. It starts hidden;
    // handlers show it and the save buttons or FormShow() hide it.
    WarningToSavelbl = new QLabel(QStringLiteral("Dont forget to save to bins!!!!"), this);
    WarningToSavelbl->setObjectName(QStringLiteral("WarningToSavelbl"));
    WarningToSavelbl->setFont(pixelFont(19, true));
    WarningToSavelbl->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
    WarningToSavelbl->setWordWrap(true);
    WarningToSavelbl->setGeometry(Margin, WarningTop, MiddleColumnX + MiddleColumnWidth - Margin, 48);
    WarningToSavelbl->hide();
}

void TServiceForm::buildMiddleColumn()
{
    QVBoxLayout *column = nullptr;
    QWidget *host = makeColumn(this, QRect(MiddleColumnX, ColumnTop, MiddleColumnWidth, WarningTop - ColumnTop - 4), column);
    const SpinDesign designs[] = {
        {"Heater0Tempgrp", "Heater 0 Temp", "Sets the pulse frequency", "Heater0TempAdj", 0.1, 100, 0.1, 1, 3, false},
        {"Heater1Tempgrp", "Heater 1 Temp", "Sets the pulse frequency", "Heater1TempAdj", 0.1, 100, 0.1, 1, 3, false},
        {"Heater2Tempgrp", "Heater 2 Temp", "Sets the pulse frequency", "Heater2TempAdj", 0.1, 100, 0.1, 1, 3, false},
    };
    QGroupBox **groups[] = {&Heater0Tempgrp, &Heater1Tempgrp, &Heater2Tempgrp};
    TPlusSpinEdit **fields[] = {&Heater0TempAdj, &Heater1TempAdj, &Heater2TempAdj};
    for (int i = 0; i < 3; ++i) {
        *groups[i] = makeSpinGroup(host, designs[i], *fields[i]);
        column->addWidget(*groups[i]);
    }
    column->addSpacing(4);
    Refreshbtn = makeButton(host, "Refreshbtn", "Refresh");
    ClearShotCountbtn = makeButton(host, "ClearShotCountbtn", "Clear Shot Count");
    SaveBin0btn = makeButton(host, "SaveBin0btn", "Save Bin 0");
    SaveAllBinsbtn = makeButton(host, "SaveAllBinsbtn", "Save to all bins");
    for (QPushButton *b : {Refreshbtn, ClearShotCountbtn, SaveBin0btn, SaveAllBinsbtn})
        column->addWidget(b);
    column->addSpacing(4);
    // Item 0 is "On" and item 1 is "Off". Selecting 0 here, before connectHandlers(), sends
    // nothing.
    SaveEnable = new RadioGroup(QStringLiteral("EE Save Enable"), {QStringLiteral("On"), QStringLiteral("Off")}, host);
    SaveEnable->setObjectName(QStringLiteral("SaveEnable"));
    SaveEnable->setFont(pixelFont(13));
    SaveEnable->setItemIndex(0);
    column->addWidget(SaveEnable);
    column->addStretch(1);
}

void TServiceForm::buildChartGroup()
{
    Chartgrp = new QGroupBox(this);
    Chartgrp->setObjectName(QStringLiteral("Chartgrp"));
    // The group fills the window right of x 314 with an 8 px margin, from y 2 down to 4 px above
    // the bottom edge.
    Chartgrp->setGeometry(ChartGroupX, 2, ChartClientWidth - ChartGroupX - Margin, ChartClientHeight - 2 - Margin + 4);
    const int w = Chartgrp->width(), h = Chartgrp->height();
    TempChart = new TemperatureChart(Chartgrp);
    // Leaves 8 + 25 + 8 px below the chart for the button row.
    TempChart->setGeometry(4, 4, w - 8, h - 8 - ButtonHeight - 8);
    // The row sits 6 px above the group's bottom edge.
    const int row = h - 6 - ButtonHeight;
    ClearChartbtn = makeButton(Chartgrp, "ClearChartbtn", "Clear Chart");
    ClearChartbtn->setGeometry(8, row, 96, ButtonHeight);
    SaveChartbtn = makeButton(Chartgrp, "SaveChartbtn", "Save Chart");
    SaveChartbtn->setGeometry(112, row, 96, ButtonHeight);
    DiodeTempEn = new QCheckBox(QStringLiteral("Diode Temp"), Chartgrp);
    DiodeTempEn->setObjectName(QStringLiteral("DiodeTempEn"));
    DiodeTempEn->setGeometry(224, row, 120, ButtonHeight);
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
    // Each field's changed signal goes to its own handler; the table pairs them by position.
    for (const auto &[spin, handler] : spins)
        connect(spin, &TPlusSpinEdit::changed, this, handler);

    const std::pair<QPushButton *, void (TServiceForm::*)()> buttons[] = {
        {Refreshbtn, &TServiceForm::RefreshbtnClick},
        {ClearShotCountbtn, &TServiceForm::ClearShotCountbtnClick},
        {SaveBin0btn, &TServiceForm::SaveBin0btnClick},
        {SaveAllBinsbtn, &TServiceForm::SaveAllBinsbtnClick},
        {LSCSleepbtn, &TServiceForm::LSCSleepbtnClick},
        {ClearChartbtn, &TServiceForm::ClearChartbtnClick},
        {SaveChartbtn, &TServiceForm::SaveChartbtnClick},
    };
    for (const auto &[button, handler] : buttons)
        connect(button, &QPushButton::clicked, this, handler);
    // clicked(int) may connect to a slot with no argument; the handler reads the selection back
    // with ItemIndex().
    connect(SaveEnable, &RadioGroup::clicked, this, &TServiceForm::SaveEnableClick);
    connect(DiodeTempEn, &QCheckBox::toggled, this, &TServiceForm::DiodeTempEnClick);
}

// Reads everything from the controller state, so it can run again at any time, as Refresh does.
// The SEC command goes out first and directly, through comm(), not through the queue.
void TServiceForm::ServiceInitialize()
{
    ControllerState &cs = CS();
    mainForm.comm().SendCommandReply(QStringLiteral("SEC ") + QLatin1String(TMainForm::ServiceAccessCode));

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
    // The maximum current is loaded and applied before the current itself, so the current is
    // clamped against the new limit, not the old one.
    DiodeCurrentAdj->setMaxValue(cs.MaxDiodeCurrent);
    load(MaxDiodePulseWidthAdj, cs.MaxDiodePulseWidth, &TServiceForm::MaxDiodePulseWidthAdjChange);
    load(MaxQSWDelayAdj, cs.MaxQSwitchDelay, &TServiceForm::MaxQSWDelayAdjChange);
    load(Heater0TempAdj, cs.Heater0Target, &TServiceForm::Heater0TempAdjChange);
    load(Heater1TempAdj, cs.Heater1Target, &TServiceForm::Heater1TempAdjChange);
    load(Heater2TempAdj, cs.Heater2Target, &TServiceForm::Heater2TempAdjChange);
    load(DiodeCurrentAdj, cs.DiodeCurrent, &TServiceForm::DiodeCurrentAdjChange);
    load(DiodePulseWidthAdj, cs.DiodePulseWidth, &TServiceForm::DiodePulseWidthAdjChange);

    const ModelProfile &profile = profileFor(cs);
    // Shown groups are applied before hidden ones, so a name on both lists ends up hidden. A name
    // that matches no group is skipped.
    for (const QString &name : profile.serviceShownGroups)
        if (QGroupBox *g = findChild<QGroupBox *>(name))
            g->show();
    for (const QString &name : profile.serviceHiddenGroups)
        if (QGroupBox *g = findChild<QGroupBox *>(name))
            g->hide();
    // The base model reads its diode temperature another way and never feeds a diode line.
    DiodeTempEn->setEnabled(profile.chartsDiodeTemperature);

    // Every series is switched off first, so a heater taken out since the last load loses its
    // lines.
    for (int n = 1; n <= TemperatureChart::SeriesCount; ++n)
        TempChart->setSeriesActive(n, false);
    const bool present[3] = {cs.Heater0Present, cs.Heater1Present, cs.Heater2Present};
    const bool anyHeater = present[0] || present[1] || present[2];
    // Without any heater the chart is hidden and the window takes the smaller size.
    Chartgrp->setVisible(anyHeater);
    if (anyHeater)
        resize(ChartClientWidth, ChartClientHeight);
    else
        resize(PlainClientWidth, PlainClientHeight);
    QGroupBox *heaterGroups[3] = {Heater0Tempgrp, Heater1Tempgrp, Heater2Tempgrp};
    for (int h = 0; h < 3; ++h) {
        if (present[h]) {
            TempChart->setSeriesActive(h + 1, true);
            TempChart->setSeriesActive(h + 4, true);
        }
        // This runs after the profile's lists, so for heater groups, whether the heater is fitted
        // decides visibility.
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

// Heater h feeds series h + 1 with its temperature and h + 4 with its target; heater 2 goes to 3
// and 6. Other numbers are dropped.
void TServiceForm::addHeaterPoints(int heater, double time, double temperature, double target)
{
    if (heater < 0 || heater > 2)
        return;
    TempChart->addPoint(heater + 1, time, temperature);
    TempChart->addPoint(heater + 4, time, target);
}

// The fields are loaded before show(). A non-spontaneous show then runs FormShow(), which hides
// any warning the load raised, but only when the window was not already visible.
void TServiceForm::openServiceWindow()
{
    ServiceInitialize();
    show();
    activateWindow();
}

void TServiceForm::closeServiceWindow()
{
    close();
}

void TServiceForm::showHeaterLabel(QLabel *label, const QString &caption, double value)
{
    label->setText(caption + NumberFormat::measured(value, "C"));
}

// Each maximum handler stores the value, sends the calibration limit with seven decimals, moves
// the main window field's limit, and shows the reminder to save.
void TServiceForm::MaxRepRateAdjChange()
{
    ControllerState &cs = CS();
    cs.MaxRepRate = MaxRepRateAdj->Value();
    mainForm.QueuedCommandToPort(QStringLiteral("RR:CAL:MAX ") + ArgFormat::sevenDecimals(cs.MaxRepRate));
    mainForm.RepRateAdj->setMaxValue(cs.MaxRepRate);
    WarningToSavelbl->show();
}

void TServiceForm::MaxDiodeCurrentAdjChange()
{
    ControllerState &cs = CS();
    cs.MaxDiodeCurrent = MaxDiodeCurrentAdj->Value();
    mainForm.QueuedCommandToPort(QStringLiteral("DC:CAL:MAX ") + ArgFormat::sevenDecimals(cs.MaxDiodeCurrent));
    mainForm.DiodeCurrentAdj->setMaxValue(cs.MaxDiodeCurrent);
    // This window's current field is capped too, so it cannot go above the new maximum.
    DiodeCurrentAdj->setMaxValue(cs.MaxDiodeCurrent);
    WarningToSavelbl->show();
}

void TServiceForm::MaxDiodePulseWidthAdjChange()
{
    ControllerState &cs = CS();
    cs.MaxDiodePulseWidth = MaxDiodePulseWidthAdj->Value();
    mainForm.QueuedCommandToPort(QStringLiteral("DW:CAL:MAX ") + ArgFormat::sevenDecimals(cs.MaxDiodePulseWidth));
    mainForm.DiodePulseWidthAdj->setMaxValue(cs.MaxDiodePulseWidth);
    WarningToSavelbl->show();
}

void TServiceForm::MaxQSWDelayAdjChange()
{
    ControllerState &cs = CS();
    cs.MaxQSwitchDelay = MaxQSWDelayAdj->Value();
    mainForm.QueuedCommandToPort(QStringLiteral("QD:CAL:MAX ") + ArgFormat::sevenDecimals(cs.MaxQSwitchDelay));
    mainForm.QSWDelayAdj->setMaxValue(cs.MaxQSwitchDelay);
    WarningToSavelbl->show();
}

// Heaters 0 and 1 share the main window's first heater row (a laser has one or the other),
// so only a fitted heater writes it.
void TServiceForm::Heater0TempAdjChange()
{
    ControllerState &cs = CS();
    cs.Heater0Target = Heater0TempAdj->Value();
    mainForm.QueuedCommandToPort(QStringLiteral("H0:CAL:SP ") + ArgFormat::oneDecimal(cs.Heater0Target));
    if (cs.Heater0Present)
        showHeaterLabel(mainForm.Heater1Targetlbl, QStringLiteral("Heater 0 Target:  "), cs.Heater0Target);
}

void TServiceForm::Heater1TempAdjChange()
{
    ControllerState &cs = CS();
    cs.Heater1Target = Heater1TempAdj->Value();
    mainForm.QueuedCommandToPort(QStringLiteral("H1:CAL:SP ") + ArgFormat::oneDecimal(cs.Heater1Target));
    if (cs.Heater1Present)
        showHeaterLabel(mainForm.Heater1Targetlbl, QStringLiteral("Heater 1 Target:  "), cs.Heater1Target);
}

void TServiceForm::Heater2TempAdjChange()
{
    ControllerState &cs = CS();
    cs.Heater2Target = Heater2TempAdj->Value();
    mainForm.QueuedCommandToPort(QStringLiteral("H2:CAL:SP ") + ArgFormat::sevenDecimals(cs.Heater2Target));
    showHeaterLabel(mainForm.Heater2Templbl, QStringLiteral("Heater 2 Temp:   "), cs.Heater2Temp);
    // The target row would otherwise show the old set point until the poll re-reads it.
    if (cs.Heater2Present)
        showHeaterLabel(mainForm.Heater2Targetlbl, QStringLiteral("Heater 2 Target:  "), cs.Heater2Target);
}

void TServiceForm::DiodeCurrentAdjChange()
{
    ControllerState &cs = CS();
    cs.DiodeCurrent = DiodeCurrentAdj->Value();
    // While the energy mode is changing, only the state is updated and nothing is queued.
    if (!cs.EnergyModeChanging) {
        mainForm.QueuedCommandToPort(QStringLiteral("DC ") + ArgFormat::twoDigitsTwoDecimals(cs.DiodeCurrent));
        // Only a current that goes to the laser takes it out of its energy mode; loading the
        // window sends nothing, so the mode the laser reported stays.
        if (!cs.SuppressCommands)
            mainForm.energyModeToManual();
    }
    WarningToSavelbl->show();
}

void TServiceForm::DiodePulseWidthAdjChange()
{
    ControllerState &cs = CS();
    cs.DiodePulseWidth = DiodePulseWidthAdj->Value();
    mainForm.QueuedCommandToPort(QStringLiteral("DW ") + ArgFormat::sevenDecimals(cs.DiodePulseWidth));
    WarningToSavelbl->show();
}

void TServiceForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when the window is
    // restored, and leave the warning as it is.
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
    // Saving bin 0 counts as saved, so the warning goes away.
    mainForm.QueuedCommandToPort(QStringLiteral("SV 0"));
    WarningToSavelbl->hide();
}

void TServiceForm::SaveAllBinsbtnClick()
{
    ControllerState &cs = CS();
    // While a status update is running nothing is sent and the warning stays up.
    if (cs.StatusUpdateRunning)
        return;
    // Bins 1 to binsSavedByAll are saved, not bin 0. With a count of 0 nothing is sent, but the
    // warning is still hidden.
    const int bins = profileFor(cs).binsSavedByAll;
    for (int bin = 1; bin <= bins; ++bin)
        mainForm.QueuedCommandToPort(QStringLiteral("SV ") + QString::number(bin));
    WarningToSavelbl->hide();
}

void TServiceForm::ClearShotCountbtnClick()
{
    mainForm.QueuedCommandToPort(QStringLiteral("SC:CL"));
}

void TServiceForm::LSCSleepbtnClick()
{
    // The flag is set before the command is queued.
    CS().TerminalCommandPending = true;
    mainForm.QueuedCommandToPort(QStringLiteral(";LC:SL 038"), true);
}

void TServiceForm::SaveEnableClick()
{
    // Index 0 (On) sends "SAV" and index 1 (Off) sends "SAV 0". Because RadioGroup emits for
    // changes made by code as well, a later setItemIndex() that changes the selection also sends.
    mainForm.QueuedCommandToPort(SaveEnable->ItemIndex() == 0 ? QStringLiteral("SAV") : QStringLiteral("SAV 0"));
}

void TServiceForm::ClearChartbtnClick()
{
    // The chart clock in the controller state goes back to 0 along with the points of all series.
    CS().ChartTime = 0;
    for (int n = 1; n <= TemperatureChart::SeriesCount; ++n)
        TempChart->clearSeries(n);
}

void TServiceForm::SaveChartbtnClick()
{
    QString name = Dialogs::saveFileName(QStringLiteral("Save Chart"), QStringLiteral("bmp"), QStringLiteral("Bitmaps (*.bmp)"));
    if (name.isEmpty())
        return;
    // ".bmp" is added only when the name has no suffix at all; a name such as chart.png is passed
    // on as it is.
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
    // The series is emptied before it changes owner, so points of the other source never remain on
    // it.
    TempChart->clearSeries(1);
    if (cs.ChartDiodeTemp) {
        TempChart->setSeriesTitle(1, QStringLiteral("Diode"));
        TempChart->setSeriesActive(1, true);
        // Diode mode switches off every other series, heaters' included; unchecking brings them
        // back by presence.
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
