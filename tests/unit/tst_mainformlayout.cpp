/*
 * Builds the main window TMainFormLayout on its own and checks its design. This covers captions,
 * selector items, spin-edit ranges, hints, menus, the fixed window size and timers, and the red or
 * white status tiles. It also covers the fire button's two looks, whether the widest run-time
 * texts fit, arrangements at design and loaded widths, the one-time compact arrangement for small
 * models, model pictures and the demo look, the terminal, and the beam animation. Widgets and menu
 * entries are found by object name through component and menuEntry. verifyTidy is shared by the
 * layout tests to catch cut-off, overlapping or protruding widgets.
 */
#include "ui/LayoutMetrics.h"
#include "ui/MainFormLayout.h"
#include "ui/Pictures.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Fourteen tile captions in tile order; index 2 is "Q-SW Enable", matching base.tileCaption(2,
// false), and index 12 is "Low Pwr Mode".
const QStringList BaseCaptions{"Enabled",        "Firing",     "Q-SW Enable",  "Diode Ext Trig", "Q-SW Ext Trig",
                               "Shutter Closed", "Ext Intlk",  "Diode-Temp",   "Elect-Temp",     "Power Fail",
                               "Ok to Enable",   "Ok to Fire", "Low Pwr Mode", "High Pwr Mode"};

// What the settings load does to a small model before the one-time arrangement.
void prepareSmallModel(TMainFormLayout &w, const CompactLayoutOptions &o)
{
    // The loaded width is applied first and the groups are hidden or shown afterwards. Callers
    // record design positions only after this, so they measure the move made by applyCompactLayout
    // alone.
    w.applyLoadedWidth();
    w.EnergyModegrp->hide();
    w.EnhEnergyModeGrp->setVisible(o.enhancedEnergyAvailable);
    w.SyncSettingsGrp->setVisible(o.syncOutputAvailable);
    w.DiodeCurrentGrp->hide();
    w.DiodePulseWidthGrp->hide();
    w.FPGAVersionlbl->hide();
    // The Q-switch group is disabled as well as hidden.
    w.QSwitchSettingsGrp->setEnabled(false);
    w.QSwitchSettingsGrp->hide();
    // The attenuator group is shown only when the options say one is present, and
    // compactLayoutMovesOnce checks its place only in that case.
    w.AttenGrp->setVisible(o.attenuatorPresent);
    w.Heater2Targetlbl->hide();
    w.Heater2Templbl->hide();
}

QColor centrePixel(QWidget *w)
{
    // Reads the colour actually drawn at the widget's centre from a grab, so the test sees the
    // painted tile rather than a property. Callers show and expose the window first.
    return w->grab().toImage().pixelColor(w->width() / 2, w->height() / 2);
}

// Every visible widget lies inside its parent, and visible sibling groups do not overlap.
void verifyTidy(QWidget *root, const QRect &visibleClient)
{
    // findChildren searches recursively, so groups nested inside other groups are checked too.
    const auto groups = root->findChildren<QGroupBox *>();
    for (QGroupBox *g : groups) {
        // isVisibleTo(root) skips groups that are hidden themselves or sit inside a hidden parent.
        if (!g->isVisibleTo(root))
            continue;
        if (g->parentWidget() == root) {
            // A group is either wholly in view or parked wholly beyond the visible width.
            const bool parked = g->x() >= visibleClient.width();
            QVERIFY2(parked || visibleClient.contains(g->geometry()), qPrintable(g->objectName() + " is cut off"));
        }
        // Only visible siblings under the same parent are compared, so a group never clashes with
        // its own children. Each pair is checked from both sides.
        for (QGroupBox *other : groups) {
            if (other == g || other->parentWidget() != g->parentWidget() || !other->isVisibleTo(root))
                continue;
            QVERIFY2(!g->geometry().intersects(other->geometry()),
                     qPrintable(g->objectName() + " overlaps " + other->objectName()));
        }
    }
    for (QWidget *child : root->findChildren<QWidget *>()) {
        QWidget *parent = child->parentWidget();
        // Only children of group boxes are checked for protruding. Widgets placed straight on root
        // are covered only by the group check above, and then only when they are groups.
        if (!child->isVisibleTo(root) || parent == root || !qobject_cast<QGroupBox *>(parent))
            continue;
        QVERIFY2(parent->rect().contains(child->geometry()),
                 qPrintable(child->objectName() + " sticks out of " + parent->objectName()));
    }
}

} // namespace

class TestMainFormLayout : public QObject {
    Q_OBJECT
private slots:
    void captionsAndTexts_data();
    void captionsAndTexts();
    void selectors_data();
    void selectors();
    void spinEdits_data();
    void spinEdits();
    void onlyTheNamedHintsAppear();
    void menuEntries_data();
    void menuEntries();
    void windowTimersAndDisplayOnlyFields();
    void tilesShowRedOrWhite();
    void fireButtonLooks();
    void runTimeTextsFit_data();
    void runTimeTextsFit();
    void groupsDoNotOverlap_data();
    void groupsDoNotOverlap();
    void compactLayoutMovesOnce_data();
    void compactLayoutMovesOnce();
    void modelPicturesAndDemoLook();
    void terminalAppendsColouredLines();
    void beamAnimation();
    void picturesHaveTheirSizes();
};

void TestMainFormLayout::captionsAndTexts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    // Object names paired with the caption or text each must show at construction. The trailing
    // space in "System Settings " is part of the title, and the tile labels show their own names
    // until captions are set.
    const QList<QPair<const char *, const char *>> rows{{"SystemSettingsGrp", "System Settings "},
                                                        {"PulseModeGrp", "Pulse Mode"},
                                                        {"RepRateGrp", "Rep Rate"},
                                                        {"BurstCountGrp", "Burst Count"},
                                                        {"SyncSettingsGrp", "Sync Output Settings"},
                                                        {"TemperatureGrp", "Temperatures"},
                                                        {"CurrentGrp", "Diode Current"},
                                                        {"DiodeSettingsGrp", "Diode Settings"},
                                                        {"DiodeCurrentGrp", "Diode Current"},
                                                        {"DiodePulseWidthGrp", "Diode Pulse Width"},
                                                        {"DiodeTriggerGrp", "Diode Trigger"},
                                                        {"ShotCountGrp", "Shots"},
                                                        {"AttenGrp", "Attenuator"},
                                                        {"QSwitchSettingsGrp", "Q-Switch Settings"},
                                                        {"QSWDelayGrp", "Q-Switch Delay"},
                                                        {"QSWTriggerGrp", "Q-Switch Trigger"},
                                                        {"QSWWaitGrp", "Wait Count"},
                                                        {"DivideByNGrp", "Divide By N"},
                                                        {"Voltagegrp", "Voltages"},
                                                        {"Heatergrp", "Heater Modules"},
                                                        {"SystemStatusGrp", "System Status"},
                                                        {"SystemInfoGrp", "System Information"},
                                                        {"TerminalBoxGrp", "Command Terminal"},
                                                        {"EnergyModegrp", "Energy Mode"},
                                                        {"EnhEnergyModeGrp", "Energy Mode"},
                                                        {"ResTemplbl", "? C"},
                                                        {"DiodeTemplbl", "? C"},
                                                        {"FETTemplbl", "? C"},
                                                        {"TargetCurrentlbl", "? A"},
                                                        {"DiodeCurrentlbl", "? A"},
                                                        {"BankVoltagelbl", "? V"},
                                                        {"BankVTargetlbl", "? V"},
                                                        {"FETVoltagelbl", "? V"},
                                                        {"FETVDroplbl", "? V"},
                                                        {"FETVDrainlbl", "? V"},
                                                        {"FETVSourcelbl", "? V"},
                                                        {"ShotCountlbl", "Shot Count: ?"},
                                                        {"UserCountlbl", "User Count: ?"},
                                                        {"ClearUserCountbtn", "Clear User Count"},
                                                        {"QSwitchEnableBtn", "Q-Switch Enable"},
                                                        {"DivideByNEnable", "Enable"},
                                                        {"Heater1Targetlbl", "Heater 1 Target:  ? C"},
                                                        {"Heater1Templbl", "Heater 1 Temp:   ? C"},
                                                        {"Heater2Targetlbl", "Heater 2 Target:  ? C"},
                                                        {"Heater2Templbl", "Heater 2 Temp:   ? C"},
                                                        {"FireStopbtn", "Fire"},
                                                        {"LaserEnableBtn", "Laser Enable"},
                                                        {"SystemStatuslbl", "Status: "},
                                                        {"SerialNumberlbl", "Serial Number: "},
                                                        {"FWVersionlbl", "Firmware Ver:"},
                                                        {"FPGAVersionlbl", "FPGA Ver:"},
                                                        {"SendBtn", "Send"},
                                                        {"Statuslbl0", "Statuslbl0"},
                                                        {"Statuslbl13", "Statuslbl13"}};
    for (const auto &r : rows)
        QTest::newRow(r.first) << QString::fromLatin1(r.first) << QString::fromLatin1(r.second);
}

void TestMainFormLayout::captionsAndTexts()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    TMainFormLayout w;
    // component looks widgets up by object name, so a renamed widget fails here with its name in
    // the message.
    QWidget *c = w.component(name);
    QVERIFY2(c, qPrintable(name));
    QString shown;
    // The casts are tried in this order. A widget of any other type leaves shown empty, so the
    // comparison fails rather than passing silently.
    if (auto *g = qobject_cast<QGroupBox *>(c))
        shown = g->title();
    else if (auto *l = qobject_cast<QLabel *>(c))
        shown = l->text();
    else if (auto *b = qobject_cast<QAbstractButton *>(c))
        shown = b->text();
    else if (auto *f = qobject_cast<LabeledValueField *>(c))
        shown = f->text();
    QCOMPARE(shown, text);
}

void TestMainFormLayout::selectors_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<bool>("editable");
    // Each row gives the expected items in order and whether typing is allowed. SendEdit is an
    // editable combo with no items.
    QTest::newRow("SystemModeSel") << "SystemModeSel" << QStringList{"Continuous", "Single Shot", "Burst"} << false;
    QTest::newRow("SyncSettingsSel") << "SyncSettingsSel"
                                     << QStringList{"Off", "Diode Pulse", "Q-Switch Pulse", "Diode+Q-SW"} << false;
    QTest::newRow("DiodeTriggerSel") << "DiodeTriggerSel" << QStringList{"Internal", "External"} << false;
    QTest::newRow("QSWTriggerSel") << "QSWTriggerSel" << QStringList{"Internal", "External"} << false;
    QTest::newRow("EnergyModeSel") << "EnergyModeSel" << QStringList{"Manual", "Low Power", "High Power"} << false;
    QTest::newRow("EnhEnergyModeSel") << "EnhEnergyModeSel" << QStringList{"Normal", "Enhanced"} << false;
    QTest::newRow("SendEdit") << "SendEdit" << QStringList{} << true;
}

void TestMainFormLayout::selectors()
{
    QFETCH(QString, name);
    QFETCH(QStringList, items);
    QFETCH(bool, editable);
    TMainFormLayout w;
    auto *c = qobject_cast<QComboBox *>(w.component(name));
    QVERIFY(c);
    QStringList shown;
    for (int i = 0; i < c->count(); ++i)
        shown << c->itemText(i);
    QCOMPARE(shown, items);
    QCOMPARE(c->isEditable(), editable);
    // items.value(0) is an empty string for SendEdit's empty list, so every selector starts on its
    // first item, or on nothing.
    QCOMPARE(c->currentText(), items.value(0));
}

void TestMainFormLayout::spinEdits_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("increment");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<int>("leading");
    QTest::addColumn<double>("value");
    QTest::addColumn<QChar>("separator");
    // Columns: minimum, maximum, step, decimals, leading digits, starting value and thousand
    // separator. QChar() means no separator; only the two seven-decimal edits use ','.
    QTest::newRow("RepRateAdj") << "RepRateAdj" << 0.1 << 100.0 << 0.1 << 1 << 3 << 0.1 << QChar();
    QTest::newRow("BurstCountAdj") << "BurstCountAdj" << 1.0 << 1000000.0 << 1.0 << 0 << 7 << 1.0 << QChar();
    QTest::newRow("DiodeCurrentAdj") << "DiodeCurrentAdj" << 0.0 << 150.0 << 0.01 << 2 << 3 << 0.0 << QChar();
    QTest::newRow("DiodePulseWidthAdj") << "DiodePulseWidthAdj" << 0.0000001 << 0.1 << 0.000001 << 7 << 1 << 0.000001
                                        << QChar(',');
    QTest::newRow("QSWDelayAdj") << "QSWDelayAdj" << 0.000001 << 1.0 << 0.0000001 << 7 << 1 << 0.000001 << QChar(',');
    QTest::newRow("QSWWaitCountAdj") << "QSWWaitCountAdj" << 0.0 << 65535.0 << 1.0 << 0 << 7 << 0.0 << QChar();
    QTest::newRow("DivideByNAdj") << "DivideByNAdj" << 1.0 << 65535.0 << 1.0 << 0 << 7 << 1.0 << QChar();
    QTest::newRow("AttenuatorAdj") << "AttenuatorAdj" << 0.0 << 100.0 << 0.01 << 2 << 3 << 0.0 << QChar();
}

void TestMainFormLayout::spinEdits()
{
    QFETCH(QString, name);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(double, increment);
    QFETCH(int, decimals);
    QFETCH(int, leading);
    QFETCH(double, value);
    QFETCH(QChar, separator);
    TMainFormLayout w;
    auto *s = qobject_cast<TPlusSpinEdit *>(w.component(name));
    QVERIFY(s);
    QCOMPARE(s->MinValue(), min);
    QCOMPARE(s->MaxValue(), max);
    QCOMPARE(s->Increment(), increment);
    QCOMPARE(s->Decimals(), decimals);
    QCOMPARE(s->LeadingDigits(), leading);
    QCOMPARE(s->Value(), value);
    QCOMPARE(s->ThousandSeparator(), separator);
}

void TestMainFormLayout::onlyTheNamedHintsAppear()
{
    TMainFormLayout w;
    // Exactly these eight groups carry a visible tooltip. The set comparison fails on any extra or
    // missing widget, and the window itself carries none.
    const QSet<QString> shown{"SystemInfoGrp",      "TerminalBoxGrp", "QSWDelayGrp",   "DiodeCurrentGrp",
                              "DiodePulseWidthGrp", "RepRateGrp",     "BurstCountGrp", "AttenGrp"};
    QSet<QString> withToolTip;
    for (QWidget *c : w.findChildren<QWidget *>())
        if (!c->toolTip().isEmpty())
            withToolTip.insert(c->objectName());
    QCOMPARE(withToolTip, shown);
    QVERIFY(w.toolTip().isEmpty());
    // The double space in "in  burst mode" is part of the expected text.
    QCOMPARE(w.BurstCountGrp->toolTip(), QString("Sets number of burst counts when in  burst mode"));
    QCOMPARE(w.TerminalBoxGrp->toolTip(), QString("Send and receive commands directly to unit"));
    // Hints that never appear are still carried.
    QCOMPARE(w.LaserEnableBtn->property("hint").toString(), QString("Enables the laser and diodes. "));
    QCOMPARE(w.SyncSettingsGrp->property("hint").toString(), QString("Sets what signal goes to the sync output"));
}

void TestMainFormLayout::menuEntries_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("visible");
    // Columns: entry name, the title of the menu holding it, its caption, and whether it is
    // visible. Service Window and Unlock Laser exist but start hidden.
    QTest::newRow("Exit1") << "Exit1"
                           << "File"
                           << "Exit" << true;
    QTest::newRow("R1") << "R1"
                        << "File"
                        << "Restart App" << true;
    QTest::newRow("SaveBin1") << "SaveBin1"
                              << "Save To Bin"
                              << "1" << true;
    QTest::newRow("SaveBin6") << "SaveBin6"
                              << "Save To Bin"
                              << "6" << true;
    QTest::newRow("DefaultBin0") << "DefaultBin0"
                                 << "Restore From Bin"
                                 << "Default 0" << true;
    QTest::newRow("RestoreBin5") << "RestoreBin5"
                                 << "Restore From Bin"
                                 << "5" << true;
    QTest::newRow("Up1") << "Up1"
                         << "Tools"
                         << "Refresh" << true;
    QTest::newRow("CaptureScreenShot1") << "CaptureScreenShot1"
                                        << "Tools"
                                        << "Capture Screen Shot" << true;
    QTest::newRow("EnableLoggingMenu") << "EnableLoggingMenu"
                                       << "Tools"
                                       << "Logging Enabled" << true;
    QTest::newRow("EnableDataCollectionMenu") << "EnableDataCollectionMenu"
                                              << "Tools"
                                              << "Data Collection Enabled" << true;
    QTest::newRow("StatusHistoryMenu") << "StatusHistoryMenu"
                                       << "Tools"
                                       << "Status History" << true;
    QTest::newRow("Service1") << "Service1"
                              << "Tools"
                              << "Service" << true;
    QTest::newRow("ServiceWindowMenu") << "ServiceWindowMenu"
                                       << "Tools"
                                       << "Service Window" << false;
    QTest::newRow("UnlockLaserMenu") << "UnlockLaserMenu"
                                     << "Tools"
                                     << "Unlock Laser" << false;
    QTest::newRow("WebSite1") << "WebSite1"
                              << "Help"
                              << "Web Site" << true;
    QTest::newRow("About1") << "About1"
                            << "Help"
                            << "About" << true;
}

void TestMainFormLayout::menuEntries()
{
    QFETCH(QString, name);
    QFETCH(QString, menu);
    QFETCH(QString, caption);
    QFETCH(bool, visible);
    TMainFormLayout w;
    QAction *a = w.menuEntry(name);
    QVERIFY(a);
    QCOMPARE(a->text(), caption);
    QCOMPARE(a->isVisible(), visible);
    QMenu *owner = nullptr;
    // The owning menu is found by scanning every menu for the action; if several held it, the last
    // one scanned would win.
    for (QMenu *m : w.findChildren<QMenu *>())
        if (m->actions().contains(a))
            owner = m;
    QVERIFY(owner);
    QCOMPARE(owner->title(), menu);
}

void TestMainFormLayout::windowTimersAndDisplayOnlyFields()
{
    TMainFormLayout w;
    // clientSize excludes the menu bar, so the window is 666 plus the menu bar's height. Equal
    // minimum and maximum sizes mean the window cannot be resized.
    QCOMPARE(w.clientSize(), QSize(823, 666));
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QCOMPARE(w.height(), 666 + w.MainMenu1->sizeHint().height());
    QVERIFY(w.windowTitle().isEmpty());
    QVERIFY(!w.windowIcon().isNull());
    QCOMPARE(w.pos(), QPoint(520, 160));
    QStringList topMenus;
    for (QAction *a : w.MainMenu1->actions())
        topMenus << a->text();
    QCOMPARE(topMenus, QStringList({"File", "Storage", "Tools", "Help"}));

    // StatusTimer ticks every 1000 ms and TaskTimer every 5 ms, and construction starts neither of
    // them.
    QCOMPARE(w.StatusTimer->interval(), 1000);
    QCOMPARE(w.TaskTimer->interval(), 5);
    QVERIFY(!w.StatusTimer->isActive());
    QVERIFY(!w.TaskTimer->isActive());

    // The temperature, voltage and current groups only display values: they are disabled and their
    // fields are read-only and never take focus.
    for (QGroupBox *g : {w.TemperatureGrp, w.Voltagegrp, w.CurrentGrp}) {
        QVERIFY(!g->isEnabled());
        for (auto *f : g->findChildren<LabeledValueField *>()) {
            QVERIFY(!f->isEnabled());
            QVERIFY(f->edit()->isReadOnly());
            QCOMPARE(f->edit()->focusPolicy(), Qt::NoFocus);
        }
    }
    // The trigger selector lies in its frame but belongs to the Q-switch group.
    QCOMPARE(w.QSWTriggerSel->parentWidget(), w.QSwitchSettingsGrp);
    QVERIFY(w.QSWTriggerGrp->geometry().contains(w.QSWTriggerSel->geometry()));
    QCOMPARE(w.ResponseList->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(w.StatusTimer->timerType(), Qt::PreciseTimer);
}

void TestMainFormLayout::tilesShowRedOrWhite()
{
    TMainFormLayout w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Every tile starts with its own name as caption and a white indicator named after its index.
    for (int n = 0; n < StatusTileCount; ++n) {
        QCOMPARE(w.statusLabel(n)->text(), QString("Statuslbl%1").arg(n));
        QCOMPARE(w.statusIndicator(n)->objectName(), QString("StatusInd%1").arg(n));
        QCOMPARE(centrePixel(w.statusIndicator(n)), QColor(255, 255, 255));
    }
    // The tile at index 13 is the widget named Panel10, so tile names and indexes differ.
    QCOMPARE(w.Panel10, w.statusTile(13));
    QCOMPARE(w.StatusInd13, w.Panel10->indicator());
    // Lighting tiles 0 and 11 paints only them red, and unlighting tile 0 returns it to white.
    w.statusTile(0)->setLit(true);
    w.statusTile(11)->setLit(true);
    QCOMPARE(centrePixel(w.StatusInd0), QColor(255, 0, 0));
    QCOMPARE(centrePixel(w.StatusInd11), QColor(255, 0, 0));
    QCOMPARE(centrePixel(w.StatusInd1), QColor(255, 255, 255));
    w.statusTile(0)->setLit(false);
    QCOMPARE(centrePixel(w.StatusInd0), QColor(255, 255, 255));

    w.setTileCaptions(BaseCaptions);
    QCOMPARE(w.Statuslbl12->text(), QString("Low Pwr Mode"));
    // setTileCaption changes one caption after setTileCaptions has set them all.
    w.setTileCaption(13, "Enh. Energy");
    QCOMPARE(w.Statuslbl13->text(), QString("Enh. Energy"));
}

void TestMainFormLayout::fireButtonLooks()
{
    TMainFormLayout w;
    // The fire button uses 32-pixel text, green when ready. setFireButtonLook(true) turns it into
    // a red "Stop" and false turns it back into a green "Fire".
    QCOMPARE(w.FireStopbtn->font().pixelSize(), 32);
    QCOMPARE(w.FireStopbtn->palette().color(QPalette::ButtonText), QColor(0, 128, 0));
    w.setFireButtonLook(true);
    QCOMPARE(w.FireStopbtn->text(), QString("Stop"));
    QCOMPARE(w.FireStopbtn->palette().color(QPalette::ButtonText), QColor(255, 0, 0));
    w.setFireButtonLook(false);
    QCOMPARE(w.FireStopbtn->text(), QString("Fire"));
    QCOMPARE(w.FireStopbtn->palette().color(QPalette::ButtonText), QColor(0, 128, 0));
    QCOMPARE(w.LaserEnableBtn->font().pixelSize(), 13);
}

void TestMainFormLayout::runTimeTextsFit_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    // Each row is about the widest text its field may show, such as the largest 32-bit unsigned
    // count 4294967295 and the smallest int -2147483648 as a status word.
    QTest::newRow("shot count") << "ShotCountlbl"
                                << "Shot Count: 4294967295";
    QTest::newRow("user count") << "UserCountlbl"
                                << "User Count: 4294967295";
    QTest::newRow("heater target") << "Heater1Targetlbl"
                                   << "Heater 0 Target:  123.50 C";
    QTest::newRow("heater temp") << "Heater2Templbl"
                                 << "Heater 2 Temp:   123.50 C";
    QTest::newRow("serial") << "SerialNumberlbl"
                            << "Serial Number: 1234567";
    QTest::newRow("firmware") << "FWVersionlbl"
                              << "Firmware Ver: 10.20.30";
    QTest::newRow("fpga") << "FPGAVersionlbl"
                          << "FPGA Ver: 10.20.30.40";
    QTest::newRow("status word") << "SystemStatuslbl"
                                 << "Status: -2147483648";
    QTest::newRow("voltage") << "FETVSourcelbl"
                             << "1.235e+04 V";
    QTest::newRow("temperature") << "ResTemplbl"
                                 << "-123.50 C";
    QTest::newRow("current") << "DiodeCurrentlbl"
                             << "150.00 A";
    QTest::newRow("tile") << "Statuslbl2"
                          << "Diode Ext Trig";
    QTest::newRow("tile enhanced") << "Statuslbl12"
                                   << "Normal Energy";
}

void TestMainFormLayout::runTimeTextsFit()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    TMainFormLayout w;
    QWidget *c = w.component(name);
    QVERIFY(c);
    // A LabeledValueField is measured by its inner edit's width, because the text is drawn there;
    // plain labels are measured directly.
    if (auto *f = qobject_cast<LabeledValueField *>(c)) {
        f->setText(text);
        c = f->edit();
    } else {
        static_cast<QLabel *>(c)->setText(text);
    }
    // The text's advance in the widget's own font must not exceed the widget's width, so it shows
    // without being cut.
    QVERIFY2(QFontMetrics(c->font()).horizontalAdvance(text) <= c->width(), qPrintable(text));
}

void TestMainFormLayout::groupsDoNotOverlap_data()
{
    QTest::addColumn<int>("look");
    // Look 0 is the design at 823. Look 1 is the loaded width of 675 with the energy-mode group
    // hidden, as for the base model. Look 2 is the demo look set after the loaded width, which
    // returns to 823.
    QTest::newRow("design at 823") << 0;
    QTest::newRow("base model at 675") << 1;
    QTest::newRow("demo after loaded width") << 2;
}

void TestMainFormLayout::groupsDoNotOverlap()
{
    QFETCH(int, look);
    TMainFormLayout w;
    if (look == 1) {
        w.applyLoadedWidth();
        w.EnergyModegrp->hide();
    } else if (look == 2) {
        w.applyLoadedWidth();
        w.setDemoLook();
    }
    QCOMPARE(w.clientSize().width(), look == 1 ? 675 : 823);
    // The visible client area is taken in the central widget's coordinates, starting at 0,0.
    verifyTidy(w.centralWidget(), QRect(QPoint(0, 0), w.clientSize()));
}

void TestMainFormLayout::compactLayoutMovesOnce_data()
{
    QTest::addColumn<bool>("sync");
    QTest::addColumn<bool>("atten");
    QTest::addColumn<bool>("enhanced");
    QTest::newRow("sync, attenuator, enhanced") << true << true << true;
    QTest::newRow("no sync, attenuator, enhanced") << false << true << true;
    QTest::newRow("no sync, attenuator only") << false << true << false;
    QTest::newRow("sync, enhanced, no attenuator") << true << false << true;
    QTest::newRow("nothing optional") << false << false << false;
}

void TestMainFormLayout::compactLayoutMovesOnce()
{
    QFETCH(bool, sync);
    QFETCH(bool, atten);
    QFETCH(bool, enhanced);
    CompactLayoutOptions o;
    o.syncOutputAvailable = sync;
    o.attenuatorPresent = atten;
    o.enhancedEnergyAvailable = enhanced;
    TMainFormLayout w;
    prepareSmallModel(w, o);
    // Design positions are taken after prepareSmallModel, so the comparisons below show only what
    // the compact arrangement moved.
    const int designTerminalLeft = w.TerminalBoxGrp->x();
    const int resRowY = w.ResTemplbl->y(), diodeRowY = w.DiodeTemplbl->y();
    const QRect designSystemSettings = w.SystemSettingsGrp->geometry();
    const int designHeaterHeight = w.Heatergrp->height();

    // The first call arranges the window and returns true, and layoutCompacted then reports it.
    QVERIFY(w.applyCompactLayout(o));
    QVERIFY(w.layoutCompacted());

    const auto bottom = [](QWidget *g) { return g->y() + g->height(); };
    // The temperature rows move up by one: Diode takes Res's row, FET takes Diode's, and Res is
    // hidden.
    QCOMPARE(w.DiodeTemplbl->y(), resRowY);
    QCOMPARE(w.FETTemplbl->y(), diodeRowY);
    QVERIFY(w.ResTemplbl->isHidden());
    // Without a sync output the system settings group shrinks to 195. With one, the sync selector
    // drops to three items and item 1 reads "Diode" instead of "Diode Pulse".
    QCOMPARE(w.SystemSettingsGrp->height(), sync ? designSystemSettings.height() : 195);
    QCOMPARE(w.SyncSettingsSel->itemText(1), sync ? QString("Diode") : QString("Diode Pulse"));
    QCOMPARE(w.SyncSettingsSel->count(), sync ? 3 : 4);
    // Groups are chained downward with gaps of 2 or 1 pixels, each placed from the bottom of the
    // one above.
    QCOMPARE(w.TemperatureGrp->y(), bottom(w.SystemSettingsGrp) + 2);
    QCOMPARE(w.DiodeSettingsGrp->height(), 139);
    QCOMPARE(w.DiodeTriggerGrp->y(), w.DiodeCurrentGrp->y());
    QCOMPARE(w.CurrentGrp->pos(), QPoint(w.DiodeSettingsGrp->x(), bottom(w.DiodeSettingsGrp) + 1));
    QCOMPARE(w.ShotCountGrp->y(), bottom(w.CurrentGrp) + 1);
    QCOMPARE(w.Voltagegrp->y(), w.DiodeSettingsGrp->y());
    QCOMPARE(w.Heatergrp->y(), bottom(w.Voltagegrp) + 2);
    // The heater group loses the height of the two hidden heater-2 labels.
    QCOMPARE(w.Heatergrp->height(), designHeaterHeight - 2 * w.Heater2Targetlbl->height());
    QCOMPARE(w.SystemInfoGrp->geometry(), QRect(w.Heatergrp->x(), bottom(w.Heatergrp) + 2, w.Heatergrp->width(), 56));
    QCOMPARE(w.TerminalBoxGrp->pos(), QPoint(designTerminalLeft, bottom(w.TemperatureGrp) + 1));
    // The attenuator takes the voltage column's x and width, starts level with the terminal's top,
    // and is 56 tall.
    if (atten)
        QCOMPARE(w.AttenGrp->geometry(), QRect(w.Voltagegrp->x(), w.TerminalBoxGrp->y(), w.Voltagegrp->width(), 56));
    // Enhanced energy sits under the attenuator only when both are present. Otherwise it goes to
    // the voltage column just below the temperature group, and that position is checked even when
    // the group is hidden.
    if (atten && enhanced)
        QCOMPARE(w.EnhEnergyModeGrp->geometry(),
                 QRect(w.AttenGrp->x(), bottom(w.AttenGrp) + 1, w.AttenGrp->width(), w.EnhEnergyModeGrp->height()));
    else
        QCOMPARE(w.EnhEnergyModeGrp->pos(), QPoint(w.Voltagegrp->x(), bottom(w.TemperatureGrp) + 1));
    // The window's height follows the terminal's bottom plus 65, and its width stays at the loaded
    // 675.
    QCOMPARE(w.height(), bottom(w.TerminalBoxGrp) + 65);
    QCOMPARE(w.width(), 675);
    verifyTidy(w.centralWidget(), QRect(QPoint(0, 0), w.clientSize()));

    // Geometries are recorded in the same list order that is used for the comparison after the
    // second call.
    QList<QRect> before;
    const auto all = w.centralWidget()->findChildren<QWidget *>();
    for (QWidget *c : all)
        before << c->geometry();
    const QSize windowBefore = w.size();
    // A second call returns false and moves nothing. The window size and the sync selector's item
    // count also stay, so items are removed only once.
    QVERIFY(!w.applyCompactLayout(o));
    for (int i = 0; i < all.size(); ++i)
        QCOMPARE(all[i]->geometry(), before[i]);
    QCOMPARE(w.size(), windowBefore);
    QCOMPARE(w.SyncSettingsSel->count(), sync ? 3 : 4);
}

void TestMainFormLayout::modelPicturesAndDemoLook()
{
    TMainFormLayout w;
    // At construction the banner, the beam animation and the Vantor picture show, while the micro
    // and mini logos are hidden.
    QVERIFY(w.DVLogo->isVisibleTo(&w));
    QVERIFY(w.KorvelAnimate->isVisibleTo(&w));
    QVERIFY(w.VantorImg->isVisibleTo(&w));
    QVERIFY(w.microLogo->isHidden());
    QVERIFY(w.miniLogo->isHidden());

    // A frame other than the resting one is set first, so the check below shows that
    // showModelPictures puts the animation back at rest.
    w.KorvelAnimate->setFrame(3);
    // The list names the model pictures to show and hides the others. DVLogo stays visible even
    // though it is not listed.
    w.showModelPictures({"KorvelAnimate", "miniLogo"});
    QVERIFY(w.DVLogo->isVisibleTo(&w));
    QVERIFY(w.KorvelAnimate->isVisibleTo(&w));
    QVERIFY(w.miniLogo->isVisibleTo(&w));
    QVERIFY(w.microLogo->isHidden());
    QVERIFY(w.VantorImg->isHidden());
    QCOMPARE(w.KorvelAnimate->currentFrame(), Pictures::RestingFrame);

    w.showModelPictures({"VantorImg"});
    QVERIFY(w.KorvelAnimate->isHidden());
    QVERIFY(w.VantorImg->isVisibleTo(&w));

    CompactLayoutOptions o;
    prepareSmallModel(w, o);
    w.setTileCaptions(BaseCaptions);
    // The demo look brings back the 823 by 666 design size, shows every group, restores the tile
    // captions to their names and returns the pictures to their construction state.
    w.setDemoLook();
    QCOMPARE(w.clientSize(), QSize(823, 666));
    for (QGroupBox *g : w.findChildren<QGroupBox *>())
        QVERIFY2(g->isVisibleTo(&w), qPrintable(g->objectName()));
    QCOMPARE(w.Statuslbl12->text(), QString("Statuslbl12"));
    QVERIFY(w.KorvelAnimate->isVisibleTo(&w));
    QVERIFY(w.VantorImg->isVisibleTo(&w));
    QVERIFY(w.microLogo->isHidden());
    QVERIFY(w.miniLogo->isHidden());
}

void TestMainFormLayout::terminalAppendsColouredLines()
{
    TMainFormLayout w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    TerminalList *list = w.ResponseList;
    QCOMPARE(list->lineCount(), 0);
    list->appendLine(";LA:RR 10.0", Qt::black);
    list->appendLine("OK", QColor(0, 128, 0));
    QCOMPARE(list->lineCount(), 2);
    QCOMPARE(list->lineText(0), QString(";LA:RR 10.0"));
    QCOMPARE(list->lineColour(1), QColor(0, 128, 0));
    for (int i = 0; i < 300; ++i)
        list->appendLine(QString("line %1").arg(i), i % 2 ? Qt::black : Qt::red);
    QCOMPARE(list->lineCount(), 302);
    QCOMPARE(list->lineText(301), QString("line 299"));
    QCOMPARE(list->lineColour(301), QColor(Qt::black));
    QCOMPARE(list->lineColour(300), QColor(Qt::red));
    QScrollBar *bar = list->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    // After the appends the view sits at the bottom of its scroll range.
    QCOMPARE(bar->value(), bar->maximum());
}

void TestMainFormLayout::beamAnimation()
{
    TMainFormLayout w;
    AnimatedPicture *a = w.KorvelAnimate;
    // The animation has at least 13 frames, starts at the resting frame with size 313 by 92, and
    // is not running.
    QVERIFY(a->frameCount() >= 13);
    QCOMPARE(a->currentFrame(), Pictures::RestingFrame);
    QCOMPARE(a->size(), QSize(313, 92));
    QVERIFY(!a->isAnimating());

    QSignalSpy frames(a, &AnimatedPicture::frameChanged);
    a->start();
    QVERIFY(a->isAnimating());
    QTRY_VERIFY(frames.count() >= 2);
    // start steps upward from the resting frame, wrapping modulo frameCount, so the second change
    // is (RestingFrame + 2) % frameCount.
    QCOMPARE(frames.at(0).at(0).toInt(), Pictures::RestingFrame + 1);
    QCOMPARE(frames.at(1).at(0).toInt(), (Pictures::RestingFrame + 2) % a->frameCount());
    a->stop();
    QVERIFY(!a->isAnimating());
    a->setFrame(Pictures::RestingFrame);
    QCOMPARE(a->currentFrame(), Pictures::RestingFrame);
    // Indexes outside 0 to frameCount - 1, such as frameCount itself and -1, are ignored and the
    // frame stays at rest.
    a->setFrame(a->frameCount());
    a->setFrame(-1);
    QCOMPARE(a->currentFrame(), Pictures::RestingFrame);

    // Firing frames differ from the resting picture and from each other.
    const QImage resting = Pictures::beamFrame(Pictures::RestingFrame).toImage();
    // Every frame other than the resting one must look different from the resting picture.
    for (int f = 0; f < a->frameCount(); ++f)
        QVERIFY2(f == Pictures::RestingFrame || Pictures::beamFrame(f).toImage() != resting,
                 qPrintable(QString::number(f)));
    QVERIFY(Pictures::beamFrame(1).toImage() != Pictures::beamFrame(2).toImage());
}

void TestMainFormLayout::picturesHaveTheirSizes()
{
    TMainFormLayout w;
    // Each picture widget has the same size as its picture, and the two small logos differ in
    // content though not in size.
    QCOMPARE(w.DVLogo->geometry().size(), QSize(652, 101));
    QCOMPARE(w.VantorImg->size(), QSize(313, 96));
    QCOMPARE(w.microLogo->size(), QSize(76, 17));
    QCOMPARE(w.miniLogo->size(), QSize(76, 17));
    QCOMPARE(w.DVLogo->picture().size(), QSize(652, 101));
    QCOMPARE(w.VantorImg->picture().size(), QSize(313, 96));
    QCOMPARE(w.microLogo->picture().size(), QSize(76, 17));
    // A drawn picture, not an empty one: many distinct colours.
    const QImage banner = w.DVLogo->picture().toImage();
    QSet<QRgb> colours;
    // Sampling every 7th column and 5th row, more than 50 distinct colours show that the banner is
    // actually drawn.
    for (int x = 0; x < banner.width(); x += 7)
        for (int y = 0; y < banner.height(); y += 5)
            colours.insert(banner.pixel(x, y));
    QVERIFY(colours.size() > 50);
    QVERIFY(w.microLogo->picture().toImage() != w.miniLogo->picture().toImage());
    const QIcon icon = Pictures::programIcon();
    QVERIFY(!icon.isNull());
    // The program icon must be non-null and give a 32 by 32 pixmap when asked for that size.
    QCOMPARE(icon.pixmap(32, 32).size(), QSize(32, 32));
}

QTEST_MAIN(TestMainFormLayout)
#include "tst_mainformlayout.moc"
