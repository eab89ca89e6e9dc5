/*
 * Builds the service window's widgets at fixed positions, with no behaviour of its own. Two
 * stacked columns of titled numeric fields and buttons sit on the left, a red save warning runs
 * under both columns, and the chart group fills the right. Every widget gets an object name, so
 * the logic class can find group boxes by name. The spin groups are built from design tables, and
 * each one writes its group and field pointers back into the layout's members. setChartShown hides
 * or shows the chart group and switches the window between its two sizes.
 */
#include "service/ServiceFormLayout.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "service/RadioGroup.h"
#include "service/TemperatureChart.h"
#include "ui/LayoutMetrics.h"
#include "ui/MainFormLayout.h"
#include "ui/SpinEditFactory.h"
#include "ui/PlusSpinEdit.h"

using LayoutMetrics::pixelFont;

namespace {
constexpr int Margin = 8;
constexpr int ColumnTop = 6;
constexpr int LeftColumnWidth = 150;
// The middle column starts after the left column plus a 6 px gap: 8 + 150 + 6 = 164.
constexpr int MiddleColumnX = Margin + LeftColumnWidth + 6;
constexpr int MiddleColumnWidth = 142;
// The chart group starts 8 px to the right of the middle column: 164 + 142 + 8 = 314.
constexpr int ChartGroupX = MiddleColumnX + MiddleColumnWidth + 8;
constexpr int SpinGroupHeight = 46;
constexpr int ButtonHeight = 25;
constexpr int WarningTop = 372;
const QChar Comma = QLatin1Char(',');

// A numeric field alone in a group box that names it; the field starts at its minimum.
struct SpinGroupDesign {
    const char *group;
    const char *caption;
    const char *hint;
    const char *field;
    SpinEditDesign spin;
};

QGroupBox *makeSpinGroup(QWidget *column, const SpinGroupDesign &d, TPlusSpinEdit *&spin)
{
    auto *g = new QGroupBox(QString::fromLatin1(d.caption), column);
    g->setObjectName(QString::fromLatin1(d.group));
    g->setFont(pixelFont(13));
    g->setToolTip(QString::fromLatin1(d.hint));
    g->setFixedHeight(SpinGroupHeight);
    // The field is inset 6 px on each side of the column width and sits under the group caption.
    // It runs from y=18 to y=41, inside the 46 px group height. The column's width is already set
    // by makeColumn, so it can be read here.
    spin = makeSpinEdit(g, d.field, d.spin, QRect(6, 18, column->width() - 12, 23));
    spin->setFont(pixelFont(15));
    spin->setBorderStyle(TPlusSpinEdit::bsNone);
    return g;
}

QPushButton *makeButton(QWidget *parent, const char *name, const char *caption)
{
    auto *b = new QPushButton(QString::fromLatin1(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFixedHeight(ButtonHeight);
    return b;
}

QWidget *makeColumn(QWidget *parent, const QRect &r, QVBoxLayout *&layout)
{
    auto *column = new QWidget(parent);
    column->setGeometry(r);
    layout = new QVBoxLayout(column);
    // Zero margins make the column's rectangle the exact area its widgets fill.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    return column;
}
} // namespace

// The Qt::Window flag makes the form a separate top-level window even when it has a parent. It
// starts at the chart size, and setChartShown may shrink it later.
TServiceFormLayout::TServiceFormLayout(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("ServiceForm"));
    setWindowTitle(QStringLiteral("Service"));
    setFont(pixelFont(12));
    resize(ChartClientWidth, ChartClientHeight);
    buildLeftColumn();
    buildMiddleColumn();
    buildChartGroup();
}

TServiceFormLayout::~TServiceFormLayout() = default;

void TServiceFormLayout::buildLeftColumn()
{
    QVBoxLayout *column = nullptr;
    // The column ends 4 px above the warning label: 6 + (372 − 6 − 4) = 368.
    QWidget *host = makeColumn(this, QRect(Margin, ColumnTop, LeftColumnWidth, WarningTop - ColumnTop - 4), column);
    const SpinGroupDesign designs[] = {
        {"ServiceCurrentAdjgrp",
         "Diode Current",
         "Adjusts the diode current",
         "DiodeCurrentAdj",
         {0, 150, 0.01, 2, 3, 0}},
        {"DiodeCurrentGrp",
         "Max Diode Current",
         "Adjusts the diode current",
         "MaxDiodeCurrentAdj",
         {0, 200, 0.01, 2, 3, 0}},
        {"RepRateGrp", "Max Rep Rate", "Sets the pulse frequency", "MaxRepRateAdj", {0.1, 10000, 0.1, 1, 3, 0.1}},
        {"ServiceDiodePulseWidthAdjgrp",
         "Diode Pulse Width",
         "Sets the diode pulse width",
         "DiodePulseWidthAdj",
         {0.000001, 0.1, 0.000001, 7, 1, 0.000001, Comma}},
        {"DiodePulseWidthGrp",
         "Max Diode Pulse Width",
         "Sets the diode pulse width",
         "MaxDiodePulseWidthAdj",
         {0.00001, 0.1, 0.0000001, 7, 1, 0.00001, Comma}},
        {"QSWDelayGrp",
         "Max Q-Switch Delay",
         TMainFormLayout::QSwitchDelayHint,
         "MaxQSWDelayAdj",
         {0.000001, 1.0, 0.0000001, 7, 1, 0.000001, Comma}},
    };
    // The groups, fields and designs tables are matched by index. Reordering one of them without
    // the others would attach a design to the wrong member.
    QGroupBox **groups[] = {&ServiceCurrentAdjgrp,         &DiodeCurrentGrp,    &RepRateGrp,
                            &ServiceDiodePulseWidthAdjgrp, &DiodePulseWidthGrp, &QSWDelayGrp};
    TPlusSpinEdit **fields[] = {&DiodeCurrentAdj,    &MaxDiodeCurrentAdj,    &MaxRepRateAdj,
                                &DiodePulseWidthAdj, &MaxDiodePulseWidthAdj, &MaxQSWDelayAdj};
    for (int i = 0; i < 6; ++i) {
        *groups[i] = makeSpinGroup(host, designs[i], *fields[i]);
        column->addWidget(*groups[i]);
    }
    LSCSleepbtn = makeButton(host, "LSCSleepbtn", "LSC To Sleep");
    column->addSpacing(4);
    column->addWidget(LSCSleepbtn);
    // The stretch pushes the stack to the top, so the groups keep their fixed heights instead of
    // spreading out.
    column->addStretch(1);

    WarningToSavelbl = new QLabel(QStringLiteral("Dont forget to save to bins!!!!"), this);
    WarningToSavelbl->setObjectName(QStringLiteral("WarningToSavelbl"));
    WarningToSavelbl->setFont(pixelFont(19, true));
    WarningToSavelbl->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
    WarningToSavelbl->setWordWrap(true);
    // The label spans both columns, from x=8 to x=306 (164 + 142), under where the columns end.
    WarningToSavelbl->setGeometry(Margin, WarningTop, MiddleColumnX + MiddleColumnWidth - Margin, 48);
    // The label starts hidden. It appears only after a value handler changes something.
    WarningToSavelbl->hide();
}

void TServiceFormLayout::buildMiddleColumn()
{
    QVBoxLayout *column = nullptr;
    QWidget *host =
        makeColumn(this, QRect(MiddleColumnX, ColumnTop, MiddleColumnWidth, WarningTop - ColumnTop - 4), column);
    // All three heaters share one design, so their ranges and steps are identical.
    const SpinEditDesign heater{0.1, 100, 0.1, 1, 3, 0.1};
    const SpinGroupDesign designs[] = {
        {"Heater0Tempgrp", "Heater 0 Temp", "Sets the pulse frequency", "Heater0TempAdj", heater},
        {"Heater1Tempgrp", "Heater 1 Temp", "Sets the pulse frequency", "Heater1TempAdj", heater},
        {"Heater2Tempgrp", "Heater 2 Temp", "Sets the pulse frequency", "Heater2TempAdj", heater},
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
    SaveEnable = new RadioGroup(QStringLiteral("EE Save Enable"), {QStringLiteral("On"), QStringLiteral("Off")}, host);
    SaveEnable->setObjectName(QStringLiteral("SaveEnable"));
    SaveEnable->setFont(pixelFont(13));
    // The group starts on "On", item 0.
    SaveEnable->setItemIndex(0);
    column->addWidget(SaveEnable);
    column->addStretch(1);
}

void TServiceFormLayout::buildChartGroup()
{
    Chartgrp = new QGroupBox(this);
    Chartgrp->setObjectName(QStringLiteral("Chartgrp"));
    // The group fills the space right of the middle column, leaving an 8 px right margin. Its
    // height is the client height minus 6.
    Chartgrp->setGeometry(ChartGroupX, 2, ChartClientWidth - ChartGroupX - Margin, ChartClientHeight - 2 - Margin + 4);
    const int w = Chartgrp->width(), h = Chartgrp->height();
    TempChart = new TemperatureChart(Chartgrp);
    // The chart leaves room at the bottom for one button row. It ends at h − 37, which leaves a 6
    // px gap above the row that starts at h − 31.
    TempChart->setGeometry(4, 4, w - 8, h - 8 - ButtonHeight - 8);
    const int row = h - 6 - ButtonHeight;
    ClearChartbtn = makeButton(Chartgrp, "ClearChartbtn", "Clear Chart");
    ClearChartbtn->setGeometry(8, row, 96, ButtonHeight);
    SaveChartbtn = makeButton(Chartgrp, "SaveChartbtn", "Save Chart");
    SaveChartbtn->setGeometry(112, row, 96, ButtonHeight);
    DiodeTempEn = new QCheckBox(QStringLiteral("Diode Temp"), Chartgrp);
    DiodeTempEn->setObjectName(QStringLiteral("DiodeTempEn"));
    // The checkbox follows the two 96 px buttons at x=8 and x=112, with a 16 px gap after the
    // second one.
    DiodeTempEn->setGeometry(224, row, 120, ButtonHeight);
}

void TServiceFormLayout::setChartShown(bool shown)
{
    Chartgrp->setVisible(shown);
    // Without the chart, the window shrinks to the size that holds only the two left columns.
    if (shown)
        resize(ChartClientWidth, ChartClientHeight);
    else
        resize(PlainClientWidth, PlainClientHeight);
}
