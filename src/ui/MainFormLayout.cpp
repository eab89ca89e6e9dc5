/*
 * Builds every component of the main window inside one client widget, using pixel rectangles from
 * LayoutMetrics, and stores each in a public member with an object name that name-based lookups
 * can find. The constructor runs the build steps in a fixed order, then sizes the window as the
 * client size plus the menu bar height. The other methods act on the built components. Status
 * tiles and heater labels are reached by number through small mapping helpers. applyCompactLayout
 * rearranges the groups once for the small models, and setDemoLook brings back the design
 * captions, pictures and size.
 */
#include "ui/MainFormLayout.h"

#include "ui/AnimatedPicture.h"
#include "ui/LabeledValueField.h"
#include "ui/LayoutMetrics.h"
#include "ui/PictureBox.h"
#include "ui/Pictures.h"
#include "ui/SpinEditFactory.h"
#include "ui/StatusTile.h"
#include "ui/TerminalList.h"
#include "ui/PlusSpinEdit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

using namespace LayoutMetrics;

namespace {

// GroupFontPixels applies to every group made by makeGroup. The other two sizes apply to the
// read-only value rows and the system information rows.
constexpr int GroupFontPixels = 13;
constexpr int ValueFontPixels = 12;
constexpr int InfoFontPixels = 12;

// Each factory here names its widget from a Latin1 literal. component() and findChild look widgets
// up by those object names, so renaming one breaks any lookup by that name.
QGroupBox *makeGroup(QWidget *parent, const char *name, const QString &caption, const QRect &r)
{
    auto *g = new QGroupBox(caption, parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setFont(pixelFont(GroupFontPixels));
    g->setGeometry(r);
    return g;
}

// A sub-group spans its owner's width less SubGroupInset on each side, at a fixed height. For an
// owner 200 px wide with an inset of 6, the rect is x 6, width 188. Only top varies, so callers
// stack sub-groups by passing subGroupY or their own row offsets.
QRect subGroupRect(const QGroupBox *owner, int top)
{
    return {SubGroupInset, top, owner->width() - 2 * SubGroupInset, SubGroupHeight};
}

// Uses the same horizontal rule as subGroupRect, but in the coordinates of the control's own
// group, with a fixed top and height. Every selector and spin edit therefore sits at the same spot
// inside its frame.
QRect innerControlRect(const QWidget *owner)
{
    return {SubGroupInset, InnerControlTop, owner->width() - 2 * SubGroupInset, InnerControlHeight};
}

// Every hint is kept as the "hint" property; only the ones meant to appear become tool tips.
void setHint(QWidget *w, const QString &hint, bool shown)
{
    w->setProperty("hint", hint);
    if (shown)
        w->setToolTip(hint);
}

// The first entry of items is selected once the list is loaded.
QComboBox *makeSelector(QWidget *parent, const char *name, const QStringList &items, const QRect &r)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->addItems(items);
    c->setCurrentIndex(0);
    c->setGeometry(r);
    return c;
}

QCheckBox *makeCheck(QWidget *parent, const char *name, const QString &caption, const QRect &r)
{
    auto *c = new QCheckBox(caption, parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setGeometry(r);
    return c;
}

// pixels sets this label's font size on its own, apart from the window's 11 px font.
QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, const QRect &r, int pixels)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFont(pixelFont(pixels));
    l->setGeometry(r);
    return l;
}

// Rows of read-only fields share one label column wide enough for the longest label.
QList<LabeledValueField *> makeValueRows(QGroupBox *group, const QStringList &names, const QStringList &labels,
                                         const QString &text, int top, int pitch, int height)
{
    // Measuring with the same font the rows will use keeps the label column as wide as the widest
    // label actually drawn.
    const QFont font = pixelFont(ValueFontPixels);
    const QFontMetrics fm(font);
    int labelWidth = 0;
    for (const QString &l : labels)
        labelWidth = qMax(labelWidth, fm.horizontalAdvance(l) + 4);
    QList<LabeledValueField *> rows;
    // names sets the row count, so labels must have at least as many entries. Row i sits at top +
    // i * pitch, with x 8 and width group width - 14.
    for (int i = 0; i < names.size(); ++i) {
        auto *f = new LabeledValueField(labels.at(i), text, labelWidth, group);
        f->setObjectName(names.at(i));
        f->setFont(font);
        f->setGeometry(8, top + i * pitch, group->width() - 14, height);
        rows.append(f);
    }
    return rows;
}

// The display-only groups are disabled so nothing in them takes focus or input, yet they
// should read like any other group.
void makeDisplayOnly(QGroupBox *group)
{
    // Copying the active text colour into the disabled colour group keeps the title from greying
    // out once the group is disabled.
    QPalette pal = group->palette();
    pal.setColor(QPalette::Disabled, QPalette::WindowText, pal.color(QPalette::Active, QPalette::WindowText));
    group->setPalette(pal);
    // Disabling the group disables every child with it, so the read-only fields need no flags of
    // their own.
    group->setEnabled(false);
}

QAction *makeAction(QMenu *menu, const char *name, const QString &caption)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

QMenu *makeMenu(QWidget *parent, const char *name, const QString &caption)
{
    // The menu and its menuAction share one name. menuEntry(name) can then find the submenu's
    // entry, while component(name) finds the menu widget.
    auto *m = new QMenu(caption, parent);
    m->setObjectName(QString::fromLatin1(name));
    m->menuAction()->setObjectName(QString::fromLatin1(name));
    return m;
}

} // namespace

TMainFormLayout::TMainFormLayout(QWidget *parent) : QMainWindow(parent)
{
    // component() compares against this name to return the window itself.
    setObjectName(QStringLiteral("MainForm"));
    setFont(pixelFont(11));
    setWindowIcon(Pictures::programIcon());
    // With this hint, a fixed-size window on Windows gets a thin frame that cannot be resized.
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);

    // All components are children of this client widget rather than the window. Their coordinates
    // start below the menu bar, and clientSize reports exactly the designed area.
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("ClientArea"));
    setCentralWidget(m_client);

    // Order matters here. The pictures come first, so later siblings stack above them. Column 2
    // reads DiodeCurrentAdj's width when sizing the attenuator. The menu bar must exist before
    // setClientSize asks for its height.
    buildPictures(m_client);
    buildColumn1(m_client);
    buildColumn2(m_client);
    buildColumn3(m_client);
    buildColumn4(m_client);
    buildBottomAndStrip(m_client);
    buildMenus();
    buildTimers();

    // Sizing comes after buildMenus because setClientSize adds the menu bar height to the client
    // height.
    setClientSize(DesignClientWidth, DesignClientHeight);
    move(DesignLeft, DesignTop);
}

TMainFormLayout::~TMainFormLayout() = default;

void TMainFormLayout::buildPictures(QWidget *client)
{
    DVLogo = new PictureBox(client);
    DVLogo->setObjectName(QStringLiteral("DVLogo"));
    DVLogo->setGeometry(DVLogoRect);
    DVLogo->setPicture(Pictures::makerBanner(DVLogoRect.size()));

    // The beam picture's frames are sized to its own rectangle, and it starts on the resting
    // frame. showModelPictures also returns it to that frame.
    KorvelAnimate = new AnimatedPicture(client);
    KorvelAnimate->setObjectName(QStringLiteral("KorvelAnimate"));
    KorvelAnimate->setGeometry(KorvelAnimateRect);
    KorvelAnimate->setFrames(Pictures::beamFrames(KorvelAnimateRect.size()));
    KorvelAnimate->setFrame(Pictures::RestingFrame);

    VantorImg = new PictureBox(client);
    VantorImg->setObjectName(QStringLiteral("VantorImg"));
    VantorImg->setGeometry(VantorImgRect);
    VantorImg->setPicture(Pictures::vantorPicture(VantorImgRect.size()));

    // Both model badges share ModelLogoRect and start hidden. If both were named in
    // showModelPictures, they would be drawn on top of each other.
    microLogo = new PictureBox(client);
    microLogo->setObjectName(QStringLiteral("microLogo"));
    microLogo->setGeometry(ModelLogoRect);
    microLogo->setPicture(Pictures::microBadge());
    microLogo->hide();

    miniLogo = new PictureBox(client);
    miniLogo->setObjectName(QStringLiteral("miniLogo"));
    miniLogo->setGeometry(ModelLogoRect);
    miniLogo->setPicture(Pictures::miniBadge());
    miniLogo->hide();
}

void TMainFormLayout::buildColumn1(QWidget *client)
{
    SystemSettingsGrp = makeGroup(client, "SystemSettingsGrp", QStringLiteral("System Settings "), SystemSettingsRect);

    // Each sub-group is a child of SystemSettingsGrp and takes slot subGroupY(i), so the four
    // stack in the order written.
    PulseModeGrp = makeGroup(SystemSettingsGrp, "PulseModeGrp", QStringLiteral("Pulse Mode"),
                             subGroupRect(SystemSettingsGrp, subGroupY(0)));
    SystemModeSel = makeSelector(PulseModeGrp, "SystemModeSel",
                                 {QStringLiteral("Continuous"), QStringLiteral("Single Shot"), QStringLiteral("Burst")},
                                 innerControlRect(PulseModeGrp));

    RepRateGrp = makeGroup(SystemSettingsGrp, "RepRateGrp", QStringLiteral("Rep Rate"),
                           subGroupRect(SystemSettingsGrp, subGroupY(1)));
    setHint(RepRateGrp, QStringLiteral("Sets the pulse frequency"), true);
    RepRateAdj = makeSpinEdit(RepRateGrp, "RepRateAdj", {0.1, 100, 0.1, 1, 3, 0.1}, innerControlRect(RepRateGrp));

    BurstCountGrp = makeGroup(SystemSettingsGrp, "BurstCountGrp", QStringLiteral("Burst Count"),
                              subGroupRect(SystemSettingsGrp, subGroupY(2)));
    setHint(BurstCountGrp, QStringLiteral("Sets number of burst counts when in  burst mode"), true);
    BurstCountAdj =
        makeSpinEdit(BurstCountGrp, "BurstCountAdj", {1, 1000000, 1, 0, 7, 1}, innerControlRect(BurstCountGrp));

    SyncSettingsGrp = makeGroup(SystemSettingsGrp, "SyncSettingsGrp", QStringLiteral("Sync Output Settings"),
                                subGroupRect(SystemSettingsGrp, subGroupY(3)));
    setHint(SyncSettingsGrp, QStringLiteral("Sets what signal goes to the sync output"), false);
    SyncSettingsSel = makeSelector(SyncSettingsGrp, "SyncSettingsSel",
                                   {QStringLiteral("Off"), QStringLiteral("Diode Pulse"),
                                    QStringLiteral("Q-Switch Pulse"), QStringLiteral("Diode+Q-SW")},
                                   innerControlRect(SyncSettingsGrp));

    // The temperature and current groups are direct children of the client, not of
    // SystemSettingsGrp, so applyCompactLayout can move them on their own.
    TemperatureGrp = makeGroup(client, "TemperatureGrp", QStringLiteral("Temperatures"), TemperatureRect);
    const auto temps = makeValueRows(
        TemperatureGrp, {QStringLiteral("ResTemplbl"), QStringLiteral("DiodeTemplbl"), QStringLiteral("FETTemplbl")},
        {QStringLiteral("Res. Temp  :"), QStringLiteral("Diode Temp:"), QStringLiteral("FET Temp   :")},
        QStringLiteral("? C"), ValueRowTop, ValueRowPitch, ValueRowHeight);
    // Rows come back in the order of the name list, so indices 0, 1 and 2 are the Res, Diode and
    // FET rows.
    ResTemplbl = temps[0];
    DiodeTemplbl = temps[1];
    FETTemplbl = temps[2];
    makeDisplayOnly(TemperatureGrp);

    CurrentGrp = makeGroup(client, "CurrentGrp", QStringLiteral("Diode Current"), CurrentRect);
    // The row height passed here equals the pitch, so the two current rows touch with no gap
    // between them.
    const auto currents =
        makeValueRows(CurrentGrp, {QStringLiteral("TargetCurrentlbl"), QStringLiteral("DiodeCurrentlbl")},
                      {QStringLiteral("Target     :"), QStringLiteral("Measured :")}, QStringLiteral("? A"),
                      CurrentRowTop, CurrentRowPitch, CurrentRowPitch);
    TargetCurrentlbl = currents[0];
    DiodeCurrentlbl = currents[1];
    makeDisplayOnly(CurrentGrp);
}

void TMainFormLayout::buildColumn2(QWidget *client)
{
    DiodeSettingsGrp = makeGroup(client, "DiodeSettingsGrp", QStringLiteral("Diode Settings"), DiodeSettingsRect);

    DiodeCurrentGrp = makeGroup(DiodeSettingsGrp, "DiodeCurrentGrp", QStringLiteral("Diode Current"),
                                subGroupRect(DiodeSettingsGrp, subGroupY(0)));
    setHint(DiodeCurrentGrp, QStringLiteral("Adjusts the diode current"), true);
    DiodeCurrentAdj =
        makeSpinEdit(DiodeCurrentGrp, "DiodeCurrentAdj", {0, 150, 0.01, 2, 3, 0}, innerControlRect(DiodeCurrentGrp));

    DiodePulseWidthGrp = makeGroup(DiodeSettingsGrp, "DiodePulseWidthGrp", QStringLiteral("Diode Pulse Width"),
                                   subGroupRect(DiodeSettingsGrp, subGroupY(1)));
    setHint(DiodePulseWidthGrp, QStringLiteral("Sets the diode pulse width"), true);
    DiodePulseWidthAdj = makeSpinEdit(DiodePulseWidthGrp, "DiodePulseWidthAdj",
                                      {0.0000001, 0.1, 0.000001, 7, 1, 0.000001, QLatin1Char(',')},
                                      innerControlRect(DiodePulseWidthGrp));

    DiodeTriggerGrp = makeGroup(DiodeSettingsGrp, "DiodeTriggerGrp", QStringLiteral("Diode Trigger"),
                                subGroupRect(DiodeSettingsGrp, subGroupY(2)));
    setHint(DiodeTriggerGrp, QStringLiteral("Sets the external diode triggering mode"), false);
    DiodeTriggerSel =
        makeSelector(DiodeTriggerGrp, "DiodeTriggerSel", {QStringLiteral("Internal"), QStringLiteral("External")},
                     innerControlRect(DiodeTriggerGrp));

    ShotCountGrp = makeGroup(client, "ShotCountGrp", QStringLiteral("Shots"), ShotCountRect);
    // The labels are 16 px narrower than the group, leaving an 8 px margin on each side.
    const int w = ShotCountRect.width() - 16;
    ShotCountlbl = makeLabel(ShotCountGrp, "ShotCountlbl", QStringLiteral("Shot Count: ?"),
                             QRect(8, ValueRowTop - 1, w, ValueRowHeight), ValueFontPixels);
    UserCountlbl = makeLabel(ShotCountGrp, "UserCountlbl", QStringLiteral("User Count: ?"),
                             QRect(8, ValueRowTop - 1 + ValueRowPitch, w, ValueRowHeight), ValueFontPixels);
    // The button is anchored 28 px above the group's bottom edge, so its position follows the
    // group height rather than the label rows.
    ClearUserCountbtn = new QPushButton(QStringLiteral("Clear User Count"), ShotCountGrp);
    ClearUserCountbtn->setObjectName(QStringLiteral("ClearUserCountbtn"));
    ClearUserCountbtn->setFont(pixelFont(11));
    ClearUserCountbtn->setGeometry(8, ShotCountRect.height() - 28, 116, 22);

    AttenGrp = makeGroup(client, "AttenGrp", QStringLiteral("Attenuator"), AttenRect);
    setHint(AttenGrp, QStringLiteral("Adjusts the optical attenuator"), true);
    const QRect inner = innerControlRect(AttenGrp);
    // The attenuator edit takes DiodeCurrentAdj's width so the two edits line up, and it sits 2 px
    // above the usual inner top. DiodeCurrentAdj must therefore already be built.
    AttenuatorAdj = makeSpinEdit(AttenGrp, "AttenuatorAdj", {0, 100, 0.01, 2, 3, 0},
                                 QRect(inner.x(), InnerControlTop - 2, DiodeCurrentAdj->width(), InnerControlHeight));
}

void TMainFormLayout::buildColumn3(QWidget *client)
{
    QSwitchSettingsGrp =
        makeGroup(client, "QSwitchSettingsGrp", QStringLiteral("Q-Switch Settings"), QSwitchSettingsRect);
    // The enable box sits directly in the Q-switch group, above the sub-groups that begin at
    // QSwitchSubGroupTop.
    QSwitchEnableBtn = makeCheck(QSwitchSettingsGrp, "QSwitchEnableBtn", QStringLiteral("Q-Switch Enable"),
                                 QRect(SubGroupInset + 4, 20, QSwitchSettingsRect.width() - 20, 20));
    setHint(QSwitchEnableBtn, QStringLiteral("Enables or disables the q-switch"), false);

    // Sub-group i starts at QSwitchSubGroupTop + i * SubGroupPitch. This is their own start,
    // leaving room for the check box above them.
    const auto row = [](int i) { return QSwitchSubGroupTop + i * SubGroupPitch; };
    QSWDelayGrp = makeGroup(QSwitchSettingsGrp, "QSWDelayGrp", QStringLiteral("Q-Switch Delay"),
                            subGroupRect(QSwitchSettingsGrp, row(0)));
    // The delay group's hint describes the delay; the trigger group's the trigger.
    setHint(QSWDelayGrp, QString::fromLatin1(QSwitchDelayHint), true);
    QSWDelayAdj = makeSpinEdit(QSWDelayGrp, "QSWDelayAdj",
                               {QSwitchDelayMinimum, 1.0, 0.0000001, 7, 1, 0.000001, QLatin1Char(',')},
                               innerControlRect(QSWDelayGrp));

    // A frame only: the selector inside it belongs to the Q-switch group itself.
    QSWTriggerGrp = makeGroup(QSwitchSettingsGrp, "QSWTriggerGrp", QStringLiteral("Q-Switch Trigger"),
                              subGroupRect(QSwitchSettingsGrp, row(1)));
    setHint(QSWTriggerGrp, QStringLiteral("Sets the external q-switch triggering mode"), false);
    // The trigger frame's inner rect is in the frame's own coordinates. Translating it by the
    // frame's position maps it into QSwitchSettingsGrp, the selector's actual parent. For example,
    // a frame at (6, 90) with an inner top of 18 puts the selector at y 108.
    const QRect triggerInner = innerControlRect(QSWTriggerGrp).translated(QSWTriggerGrp->pos());
    QSWTriggerSel = makeSelector(QSwitchSettingsGrp, "QSWTriggerSel",
                                 {QStringLiteral("Internal"), QStringLiteral("External")}, triggerInner);
    // raise keeps the selector above the sibling frame it overlaps in the stacking order.
    QSWTriggerSel->raise();

    QSWWaitGrp = makeGroup(QSwitchSettingsGrp, "QSWWaitGrp", QStringLiteral("Wait Count"),
                           subGroupRect(QSwitchSettingsGrp, row(2)));
    setHint(QSWWaitGrp, QStringLiteral("Sets the number of pulses to wait before enabling the q-switch"), false);
    QSWWaitCountAdj = makeSpinEdit(QSWWaitGrp, "QSWWaitCountAdj", {0, 65535, 1, 0, 7, 0}, innerControlRect(QSWWaitGrp));

    DivideByNGrp = makeGroup(QSwitchSettingsGrp, "DivideByNGrp", QStringLiteral("Divide By N"),
                             subGroupRect(QSwitchSettingsGrp, row(3)));
    setHint(DivideByNGrp, QStringLiteral("Sets the number of diode pulses for each q-sw pulse"), false);
    // The 70 px check box takes the left of the inner rect, and the spin edit fills the rest after
    // a 4 px gap. With a 150 px inner width, the edit is 76 px wide at dn.x + 74.
    const QRect dn = innerControlRect(DivideByNGrp);
    const int checkWidth = 70;
    DivideByNEnable = makeCheck(DivideByNGrp, "DivideByNEnable", QStringLiteral("Enable"),
                                QRect(dn.x() + 2, dn.y(), checkWidth, dn.height()));
    DivideByNAdj = makeSpinEdit(DivideByNGrp, "DivideByNAdj", {1, 65535, 1, 0, 7, 1},
                                QRect(dn.x() + checkWidth + 4, dn.y(), dn.width() - checkWidth - 4, dn.height()));

    Voltagegrp = makeGroup(client, "Voltagegrp", QStringLiteral("Voltages"), VoltageRect);
    // Voltage rows start 2 px lower and sit 1 px further apart than the standard value rows.
    const auto volts = makeValueRows(
        Voltagegrp,
        {QStringLiteral("BankVoltagelbl"), QStringLiteral("BankVTargetlbl"), QStringLiteral("FETVoltagelbl"),
         QStringLiteral("FETVDroplbl"), QStringLiteral("FETVDrainlbl"), QStringLiteral("FETVSourcelbl")},
        {QStringLiteral("Bank Voltage  :"), QStringLiteral("Bank V Target:"), QStringLiteral("FET Voltage   :"),
         QStringLiteral("FET V Drop    :"), QStringLiteral("FET V Drain    :"), QStringLiteral("FET V Source :")},
        QStringLiteral("? V"), ValueRowTop + 2, ValueRowPitch + 1, ValueRowHeight);
    // Indices follow the order of the name list above.
    BankVoltagelbl = volts[0];
    BankVTargetlbl = volts[1];
    FETVoltagelbl = volts[2];
    FETVDroplbl = volts[3];
    FETVDrainlbl = volts[4];
    FETVSourcelbl = volts[5];
    makeDisplayOnly(Voltagegrp);

    Heatergrp = makeGroup(client, "Heatergrp", QStringLiteral("Heater Modules"), HeaterRect);
    const int hw = HeaterRect.width() - 16;
    // Heater labels are plain QLabels holding caption and value in one string, so setHeaterText
    // must rebuild the whole text.
    const auto heaterRow = [hw](int i) { return QRect(8, HeaterRowTop + i * HeaterRowPitch, hw, ValueRowHeight); };
    const QString unknown = QString::fromLatin1(UnknownTemperature);
    // The initial text goes through heaterCaption with UnknownTemperature, giving the same format
    // that setHeaterText produces later.
    const auto heaterText = [&unknown](int heater, HeaterReading reading) {
        return heaterCaption(heater, reading, unknown);
    };
    Heater1Targetlbl =
        makeLabel(Heatergrp, "Heater1Targetlbl", heaterText(1, HeaterReading::Target), heaterRow(0), ValueFontPixels);
    Heater1Templbl = makeLabel(Heatergrp, "Heater1Templbl", heaterText(1, HeaterReading::Temperature), heaterRow(1),
                               ValueFontPixels);
    Heater2Targetlbl =
        makeLabel(Heatergrp, "Heater2Targetlbl", heaterText(2, HeaterReading::Target), heaterRow(2), ValueFontPixels);
    Heater2Templbl = makeLabel(Heatergrp, "Heater2Templbl", heaterText(2, HeaterReading::Temperature), heaterRow(3),
                               ValueFontPixels);
}

// The Target and Temp captions differ in trailing padding, and %1 takes the heater number as
// passed. For example, heater 1, Target and "? C" give "Heater 1 Target:  ? C".
QString TMainFormLayout::heaterCaption(int heater, HeaterReading reading, const QString &value)
{
    const QString caption =
        reading == HeaterReading::Target ? QStringLiteral("Heater %1 Target:  ") : QStringLiteral("Heater %1 Temp:   ");
    return caption.arg(heater) + value;
}

QLabel *TMainFormLayout::heaterLabel(int heater, HeaterReading reading) const
{
    // Any heater below 2, including 0 and 1, maps to the first row's labels. Every other number
    // maps to the second row.
    const bool firstRow = heater < 2;
    if (reading == HeaterReading::Target)
        return firstRow ? Heater1Targetlbl : Heater2Targetlbl;
    return firstRow ? Heater1Templbl : Heater2Templbl;
}

void TMainFormLayout::setHeaterText(int heater, HeaterReading reading, const QString &value)
{
    // The number written into the text is the one passed in. Heaters 0 and 1 both write to the
    // first row, but their captions read differently.
    heaterLabel(heater, reading)->setText(heaterCaption(heater, reading, value));
}

void TMainFormLayout::buildColumn4(QWidget *client)
{
    FireStopbtn = new QPushButton(QStringLiteral("Fire"), client);
    FireStopbtn->setObjectName(QStringLiteral("FireStopbtn"));
    // setFireButtonLook edits this button's palette, so it runs right after the button exists. The
    // button starts in its green Fire look.
    FireStopbtn->setFont(pixelFont(32, true));
    FireStopbtn->setGeometry(FireStopRect);
    setFireButtonLook(false);

    LaserEnableBtn = makeCheck(client, "LaserEnableBtn", QStringLiteral("Laser Enable"), LaserEnableRect);
    LaserEnableBtn->setFont(pixelFont(13));
    setHint(LaserEnableBtn, QStringLiteral("Enables the laser and diodes. "), false);

    SystemStatusGrp = makeGroup(client, "SystemStatusGrp", QStringLiteral("System Status"), SystemStatusRect);
    SystemStatuslbl = makeLabel(SystemStatusGrp, "SystemStatuslbl", QStringLiteral("Status: "),
                                QRect(8, 19, SystemStatusRect.width() - 16, 18), 13);

    // Three parallel arrays of member addresses, each listing 14 entries in tile order, let one
    // loop create the tiles and fill the named members. Entry n of each array must refer to tile
    // n.
    StatusTile **tiles[StatusTileCount] = {&StatusTile0, &StatusTile1, &StatusTile2, &StatusTile3, &Panel1,
                                           &Panel2,      &Panel3,      &Panel4,      &Panel5,      &Panel6,
                                           &Panel7,      &Panel8,      &Panel9,      &Panel10};
    StatusIndicator **indicators[StatusTileCount] = {&StatusInd0,  &StatusInd1,  &StatusInd2,  &StatusInd3, &StatusInd4,
                                                     &StatusInd5,  &StatusInd6,  &StatusInd7,  &StatusInd8, &StatusInd9,
                                                     &StatusInd10, &StatusInd11, &StatusInd12, &StatusInd13};
    QLabel **labels[StatusTileCount] = {&Statuslbl0,  &Statuslbl1,  &Statuslbl2,  &Statuslbl3, &Statuslbl4,
                                        &Statuslbl5,  &Statuslbl6,  &Statuslbl7,  &Statuslbl8, &Statuslbl9,
                                        &Statuslbl10, &Statuslbl11, &Statuslbl12, &Statuslbl13};
    const QStringList captions = designTileCaptions();
    for (int n = 0; n < StatusTileCount; ++n) {
        auto *tile = new StatusTile(captions.at(n), SystemStatusGrp);
        // Tiles 0 to 3 are named StatusTile0 to StatusTile3, and tiles 4 to 13 are named Panel1 to
        // Panel10 (n - 3). Indicators follow n directly, and each label takes its design caption
        // as its name. For example, tile 5 gives Panel2, StatusInd5 and Statuslbl5.
        tile->setObjectName(n < 4 ? QStringLiteral("StatusTile%1").arg(n) : QStringLiteral("Panel%1").arg(n - 3));
        tile->indicator()->setObjectName(QStringLiteral("StatusInd%1").arg(n));
        tile->label()->setObjectName(captions.at(n));
        // Tiles stack down the status group at TileTop + n * TilePitch, 6 px in from each side.
        tile->setGeometry(6, TileTop + n * TilePitch, SystemStatusRect.width() - 12, TileHeight);
        *tiles[n] = tile;
        *indicators[n] = tile->indicator();
        *labels[n] = tile->label();
    }

    SystemInfoGrp = makeGroup(client, "SystemInfoGrp", QStringLiteral("System Information"), SystemInfoRect);
    setHint(SystemInfoGrp, QStringLiteral("Information about unit"), true);
    const int iw = SystemInfoRect.width() - 16;
    // Info rows use the same top + index * pitch pattern as the heater rows, with their own
    // constants.
    const auto infoRow = [iw](int i) { return QRect(8, InfoRowTop + i * InfoRowPitch, iw, InfoRowHeight); };
    SerialNumberlbl =
        makeLabel(SystemInfoGrp, "SerialNumberlbl", QStringLiteral("Serial Number: "), infoRow(0), InfoFontPixels);
    FWVersionlbl =
        makeLabel(SystemInfoGrp, "FWVersionlbl", QStringLiteral("Firmware Ver:"), infoRow(1), InfoFontPixels);
    FPGAVersionlbl =
        makeLabel(SystemInfoGrp, "FPGAVersionlbl", QStringLiteral("FPGA Ver:"), infoRow(2), InfoFontPixels);
}

void TMainFormLayout::buildBottomAndStrip(QWidget *client)
{
    TerminalBoxGrp = makeGroup(client, "TerminalBoxGrp", QStringLiteral("Command Terminal"), TerminalRect);
    setHint(TerminalBoxGrp, QStringLiteral("Send and receive commands directly to unit"), true);
    const int inner = TerminalRect.width() - 16;
    const int buttonWidth = 72;
    // The command line is an editable combo box. NoInsert stops Enter from adding typed text to
    // its list, so entries appear there only when code adds them.
    SendEdit = new QComboBox(TerminalBoxGrp);
    SendEdit->setObjectName(QStringLiteral("SendEdit"));
    SendEdit->setEditable(true);
    SendEdit->setInsertPolicy(QComboBox::NoInsert);
    SendEdit->setGeometry(8, InnerControlTop - 2, inner - buttonWidth - 6, InnerControlHeight);
    SendBtn = new QPushButton(QStringLiteral("Send"), TerminalBoxGrp);
    SendBtn->setObjectName(QStringLiteral("SendBtn"));
    // The edit and Send share one row. The button is right-aligned at 8 + inner - 72, and the edit
    // ends 6 px before it.
    SendBtn->setGeometry(8 + inner - buttonWidth, InnerControlTop - 2, buttonWidth, InnerControlHeight);
    ResponseList = new TerminalList(TerminalBoxGrp);
    ResponseList->setObjectName(QStringLiteral("ResponseList"));
    ResponseList->setFont(pixelFont(11));
    // The response list fills the rest of the group, from 2 px under the command row to 8 px above
    // the bottom edge.
    const int listTop = InnerControlTop + InnerControlHeight + 2;
    ResponseList->setGeometry(8, listTop, inner, TerminalRect.height() - listTop - 8);

    EnergyModegrp = makeGroup(client, "EnergyModegrp", QStringLiteral("Energy Mode"), EnergyModeRect);
    setHint(EnergyModegrp, QStringLiteral("Sets the energy mode"), false);
    EnergyModeSel = makeSelector(EnergyModegrp, "EnergyModeSel",
                                 {QStringLiteral("Manual"), QStringLiteral("Low Power"), QStringLiteral("High Power")},
                                 innerControlRect(EnergyModegrp).translated(0, -2));

    // This group has the same title as EnergyModegrp. applyCompactLayout decides where it goes.
    EnhEnergyModeGrp = makeGroup(client, "EnhEnergyModeGrp", QStringLiteral("Energy Mode"), EnhEnergyModeRect);
    setHint(EnhEnergyModeGrp, QStringLiteral("Sets the energy mode"), false);
    EnhEnergyModeSel =
        makeSelector(EnhEnergyModeGrp, "EnhEnergyModeSel", {QStringLiteral("Normal"), QStringLiteral("Enhanced")},
                     innerControlRect(EnhEnergyModeGrp).translated(0, -2));
}

void TMainFormLayout::buildMenus()
{
    // menuBar() creates the bar on its first call. It is kept as MainMenu1 so menuBarHeight can
    // measure it.
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));

    // Top-level menus take the window as parent, so findChild from the window reaches them and
    // their entries.
    File1 = makeMenu(this, "File1", QStringLiteral("File"));
    Exit1 = makeAction(File1, "Exit1", QStringLiteral("Exit"));
    R1 = makeAction(File1, "R1", QStringLiteral("Restart App"));

    Storage1 = makeMenu(this, "Storage1", QStringLiteral("Storage"));
    SaveToBin1 = makeMenu(Storage1, "SaveToBin1", QStringLiteral("Save To Bin"));
    QAction **saves[] = {&SaveBin1, &SaveBin2, &SaveBin3, &SaveBin4, &SaveBin5, &SaveBin6};
    // Each Latin1 byte array holding a name lives until the end of the full statement, long enough
    // for makeAction to copy it into a QString.
    for (int i = 0; i < 6; ++i)
        *saves[i] = makeAction(SaveToBin1, QStringLiteral("SaveBin%1").arg(i + 1).toLatin1().constData(),
                               QString::number(i + 1));
    // SaveToBin1 is already a child of Storage1. addMenu is the step that adds its entry to the
    // Storage menu, after any entries already there.
    Storage1->addMenu(SaveToBin1);
    RestoreFromBin1 = makeMenu(Storage1, "RestoreFromBin1", QStringLiteral("Restore From Bin"));
    // The default entry comes first in the restore menu, ahead of the numbered bins.
    DefaultBin0 = makeAction(RestoreFromBin1, "DefaultBin0", QStringLiteral("Default 0"));
    QAction **restores[] = {&RestoreBin1, &RestoreBin2, &RestoreBin3, &RestoreBin4, &RestoreBin5, &RestoreBin6};
    for (int i = 0; i < 6; ++i)
        *restores[i] = makeAction(RestoreFromBin1, QStringLiteral("RestoreBin%1").arg(i + 1).toLatin1().constData(),
                                  QString::number(i + 1));
    Storage1->addMenu(RestoreFromBin1);

    ools1 = makeMenu(this, "ools1", QStringLiteral("Tools"));
    Up1 = makeAction(ools1, "Up1", QStringLiteral("Refresh"));
    CaptureScreenShot1 = makeAction(ools1, "CaptureScreenShot1", QStringLiteral("Capture Screen Shot"));
    EnableLoggingMenu = makeAction(ools1, "EnableLoggingMenu", QStringLiteral("Logging Enabled"));
    // Logging and data collection are checkable so their state shows as a tick. Nothing here
    // connects them or sets their state.
    EnableLoggingMenu->setCheckable(true);
    EnableDataCollectionMenu = makeAction(ools1, "EnableDataCollectionMenu", QStringLiteral("Data Collection Enabled"));
    EnableDataCollectionMenu->setCheckable(true);
    Service1 = makeAction(ools1, "Service1", QStringLiteral("Service"));
    ServiceWindowMenu = makeAction(ools1, "ServiceWindowMenu", QStringLiteral("Service Window"));
    // The service window and unlock entries exist and hold their places in the menu, but start
    // hidden.
    ServiceWindowMenu->setVisible(false);
    UnlockLaserMenu = makeAction(ools1, "UnlockLaserMenu", QStringLiteral("Unlock Laser"));
    UnlockLaserMenu->setVisible(false);
    // Added after the designed entries, which keep their places.
    ools1->addSeparator();
    StatusHistoryMenu = makeAction(ools1, "StatusHistoryMenu", QStringLiteral("Status History"));

    Help1 = makeMenu(this, "Help1", QStringLiteral("Help"));
    WebSite1 = makeAction(Help1, "WebSite1", QStringLiteral("Web Site"));
    About1 = makeAction(Help1, "About1", QStringLiteral("About"));

    // The menus join the bar in this order, which is the order they show from left to right.
    for (QMenu *m : {File1, Storage1, ools1, Help1})
        MainMenu1->addMenu(m);
}

void TMainFormLayout::buildTimers()
{
    // Both timers are owned by the window and are not started here. Only their names and intervals
    // are set.
    StatusTimer = new QTimer(this);
    StatusTimer->setObjectName(QStringLiteral("StatusTimer"));
    StatusTimer->setInterval(StatusTimerInterval);
    // A coarse timer would round each start to the whole-second grid and poll early.
    StatusTimer->setTimerType(Qt::PreciseTimer);
    TaskTimer = new QTimer(this);
    TaskTimer->setObjectName(QStringLiteral("TaskTimer"));
    // TaskTimer keeps Qt's default coarse timer type.
    TaskTimer->setInterval(TaskTimerInterval);
}

StatusTile *TMainFormLayout::statusTile(int n) const
{
    // The array holds pointers to const so it can be built inside a const method. const_cast hands
    // back the non-const pointer the member already was.
    const StatusTile *const tiles[StatusTileCount] = {StatusTile0, StatusTile1, StatusTile2, StatusTile3, Panel1,
                                                      Panel2,      Panel3,      Panel4,      Panel5,      Panel6,
                                                      Panel7,      Panel8,      Panel9,      Panel10};
    // Any n outside 0 to StatusTileCount - 1 yields nullptr.
    return (n >= 0 && n < StatusTileCount) ? const_cast<StatusTile *>(tiles[n]) : nullptr;
}

StatusIndicator *TMainFormLayout::statusIndicator(int n) const
{
    StatusTile *tile = statusTile(n);
    // Passes on the nullptr from statusTile for an out-of-range n, as statusLabel does.
    return tile ? tile->indicator() : nullptr;
}

QLabel *TMainFormLayout::statusLabel(int n) const
{
    StatusTile *tile = statusTile(n);
    return tile ? tile->label() : nullptr;
}

QStringList TMainFormLayout::designTileCaptions()
{
    QStringList captions;
    // Captions are "Statuslbl" followed by the index, matching the label object names given in
    // buildColumn4.
    for (int n = 0; n < StatusTileCount; ++n)
        captions << QStringLiteral("Statuslbl%1").arg(n);
    return captions;
}

void TMainFormLayout::setTileCaptions(const QStringList &captions)
{
    // The loop stops at the shorter of the tile count and the list. Extra captions are ignored,
    // and tiles beyond the list keep their current captions.
    for (int n = 0; n < StatusTileCount && n < captions.size(); ++n)
        setTileCaption(n, captions.at(n));
}

void TMainFormLayout::setTileCaption(int n, const QString &caption)
{
    // An out-of-range n changes nothing.
    if (StatusTile *tile = statusTile(n))
        tile->setCaption(caption);
}

void TMainFormLayout::setFireButtonLook(bool stop)
{
    FireStopbtn->setText(stop ? QStringLiteral("Stop") : QStringLiteral("Fire"));
    QPalette pal = FireStopbtn->palette();
    const QColor colour = stop ? QColor(255, 0, 0) : QColor(0, 128, 0);
    // Only the Active and Inactive colour groups get the colour. The Disabled group keeps its own,
    // so a disabled button's text is not red or green.
    for (auto group : {QPalette::Active, QPalette::Inactive})
        pal.setColor(group, QPalette::ButtonText, colour);
    FireStopbtn->setPalette(pal);
}

QWidget *TMainFormLayout::component(const QString &name) const
{
    // findChild searches descendants only, so the window's own name is checked first. For example,
    // component("MainForm") returns the window.
    if (name == objectName())
        return const_cast<TMainFormLayout *>(this);
    // The search is recursive, so it finds widgets inside group boxes and the menus parented to
    // the window. An unknown name yields nullptr.
    return findChild<QWidget *>(name);
}

QAction *TMainFormLayout::menuEntry(const QString &name) const
{
    // Finds plain entries, and also submenu entries, because makeMenu gives each menuAction its
    // menu's name.
    return findChild<QAction *>(name);
}

int TMainFormLayout::menuBarHeight() const
{
    // Uses the size hint, which is available before the window is shown, rather than the bar's
    // current height.
    return MainMenu1->sizeHint().height();
}

QSize TMainFormLayout::clientSize() const
{
    return m_client->size();
}

void TMainFormLayout::setClientSize(int width, int height)
{
    // Fixing both sizes stops the window from being resized. For example, a 900 by 600 client with
    // a 21 px menu bar gives a 900 by 621 window.
    m_client->setFixedSize(width, height);
    setFixedSize(width, height + menuBarHeight());
}

void TMainFormLayout::applyLoadedWidth()
{
    // Only the width changes; the client keeps its current height, compacted or not.
    setClientSize(LoadedWidth, m_client->height());
}

bool TMainFormLayout::applyCompactLayout(const CompactLayoutOptions &options)
{
    // The flag is set before any widget moves. A second call returns false at once and leaves the
    // geometry as the first call set it.
    if (m_layoutCompacted)
        return false;
    m_layoutCompacted = true;

    // FET moves to Diode's old row before Diode moves up to Res's row; in the other order, both
    // would land on Res's row. The Res row is then hidden.
    FETTemplbl->move(FETTemplbl->x(), DiodeTemplbl->y());
    DiodeTemplbl->move(DiodeTemplbl->x(), ResTemplbl->y());
    ResTemplbl->hide();

    // With a sync output, clear and addItems replace the selector's items, and the first new item
    // ends up selected when syncItems is non-empty. Without a sync output, the system settings
    // group is shortened instead.
    if (options.syncOutputAvailable) {
        SyncSettingsSel->clear();
        SyncSettingsSel->addItems(options.syncItems);
    } else {
        SystemSettingsGrp->resize(SystemSettingsGrp->width(), CompactSystemSettingsHeight);
    }

    // below(w, gap) is the y just under w plus a gap. For example, a group at y 300 with height
    // 120 and gap 2 gives 422.
    const auto below = [](const QWidget *upper, int gap) { return upper->y() + upper->height() + gap; };
    // This reads SystemSettingsGrp's height after the branch above, so it follows either the full
    // or the shortened height.
    TemperatureGrp->move(TemperatureGrp->x(), below(SystemSettingsGrp, 2));
    DiodeSettingsGrp->resize(DiodeSettingsGrp->width(), CompactDiodeSettingsHeight);
    // The trigger sub-group takes the current sub-group's slot at the top of the shortened diode
    // settings group.
    DiodeTriggerGrp->move(DiodeTriggerGrp->x(), DiodeCurrentGrp->y());
    CurrentGrp->move(DiodeSettingsGrp->x(), below(DiodeSettingsGrp, 1));
    ShotCountGrp->move(ShotCountGrp->x(), below(CurrentGrp, 1));
    Voltagegrp->move(Voltagegrp->x(), DiodeSettingsGrp->y());
    // The heater group loses two label heights, the space the second heater row took. Its labels
    // stay where they are.
    Heatergrp->setGeometry(Heatergrp->x(), below(Voltagegrp, 2), Heatergrp->width(),
                           Heatergrp->height() - 2 * Heater2Targetlbl->height());
    // System info takes the heater group's x and width, sits under it and gets a compact height.
    SystemInfoGrp->setGeometry(Heatergrp->x(), below(Heatergrp, 2), Heatergrp->width(), CompactSystemInfoHeight);
    // The terminal goes under the temperature group. The attenuator and enhanced energy placements
    // below read its new y, so it must move first.
    TerminalBoxGrp->move(TerminalBoxGrp->x(), below(TemperatureGrp, 1));
    if (options.attenuatorPresent)
        AttenGrp->setGeometry(Voltagegrp->x(), TerminalBoxGrp->y(), Voltagegrp->width(), AttenGrp->height());
    // With both an attenuator and enhanced energy, the enhanced group stacks under the attenuator
    // in the voltage column. Otherwise it moves to the voltage column at the terminal's row.
    if (options.attenuatorPresent && options.enhancedEnergyAvailable)
        EnhEnergyModeGrp->setGeometry(AttenGrp->x(), below(AttenGrp, 1), AttenGrp->width(), EnhEnergyModeGrp->height());
    else
        EnhEnergyModeGrp->move(Voltagegrp->x(), below(TemperatureGrp, 1));

    // The window's total height becomes the terminal's bottom plus CompactHeightAllowance.
    // Subtracting the menu bar here cancels the menu bar height that setClientSize adds back.
    const int windowHeight = below(TerminalBoxGrp, CompactHeightAllowance);
    setClientSize(LoadedWidth, windowHeight - menuBarHeight());
    return true;
}

void TMainFormLayout::showModelPictures(const QStringList &shownPictures)
{
    DVLogo->show();
    // Visibility is decided by object name, so the list must use the names given in buildPictures.
    // Pictures not named are hidden.
    for (QWidget *picture : std::initializer_list<QWidget *>{KorvelAnimate, VantorImg, microLogo, miniLogo})
        picture->setVisible(shownPictures.contains(picture->objectName()));
    // The beam picture is reset to rest whether it is shown or hidden.
    KorvelAnimate->setFrame(Pictures::RestingFrame);
}

void TMainFormLayout::setDemoLook()
{
    // findChildren is recursive, so sub-groups are shown as well as top-level groups. Other
    // widgets keep their visibility.
    for (QGroupBox *group : m_client->findChildren<QGroupBox *>())
        group->show();
    setTileCaptions(designTileCaptions());
    // Only the beam picture and VantorImg join DVLogo; both model badges are hidden.
    showModelPictures({QStringLiteral("KorvelAnimate"), QStringLiteral("VantorImg")});
    // Returns to the designed width and height, replacing any size set by applyLoadedWidth or
    // applyCompactLayout.
    setClientSize(DesignClientWidth, DesignClientHeight);
}
