/*
 * Checks the load of a laser's settings into the main window for each laser model. Each test adds
 * one simulated laser on a numbered port to a PanelFixture, starts the form, and then checks three
 * things: the lines on the wire, the shared controller state reached through CS(), and the
 * widgets. A refresh is requested by setting CS().RefreshPending and running the task queue with
 * fx.drainTasks(); the same expectations must then hold again. The helpers build the expected
 * ";LA:...?" lines from space-separated mnemonics and cut the recorded wire down to the latest
 * load.
 */
#include <QtTest>
#include <QDialog>

#include <cmath>
#include <optional>

#include "PanelFixture.h"
#include "controller/ControllerState.h"
#include "controller/MainForm.h"
#include "serial/DVComPort.h"

// The settings load against simulated lasers of every model: what it asks, in which order,
// what the window shows afterwards, and how it copes with odd answers.
namespace {

// Only model and attenuator are set; every other field keeps the SimConfig defaults.
sim::SimConfig laserConfig(const QByteArray &model, bool attenuator = false)
{
    sim::SimConfig c;
    c.model = model;
    c.attenuator = attenuator;
    return c;
}

// The lines of the last load: everything after the start-up's ";LC:XL 0".
QList<QByteArray> loadLines(const QList<QByteArray> &wire)
{
    // lastIndexOf takes the last start-up marker, so only the latest load counts. For example,
    // {"A", ";LC:XL 0", "B", "C"} gives start 1 and mid(2) = {"B", "C"}. Without a marker the
    // whole wire comes back unchanged.
    const qsizetype start = wire.lastIndexOf(";LC:XL 0");
    return start < 0 ? wire : wire.mid(start + 1);
}

// Each mnemonic becomes one query line, so "RR:MAX" turns into ";LA:RR:MAX?". SkipEmptyParts drops
// the gaps left by the trailing spaces of Head and BaseQSwitch. A repeated mnemonic such as "SY
// SY" or "AT AT" stays repeated, so the query is expected twice.
QList<QByteArray> queries(const QString &mnemonics)
{
    QList<QByteArray> out;
    for (const QString &m : mnemonics.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        out << ";LA:" + m.toLatin1() + '?';
    return out;
}

// isVisibleTo asks whether the widget would be visible once the form is, so the check does not
// depend on the form itself being on screen.
bool shown(const TMainForm &form, QWidget *w)
{
    return w->isVisibleTo(const_cast<TMainForm *>(&form));
}

// Queries that every model answers first, in this order; the trailing space lets model-specific
// mnemonics be appended directly.
const char *const Head = "ID SEC RR RR:MAX RR:MIN DC DC:MAX DC:MIN DW DW:MAX DW:MIN EN BC PM DT ";
// The base model's Q-switch queries, expected after H0 and the attenuator query.
const char *const BaseQSwitch = "QD QD:MAX QD:MIN QE QW QT DE DN ";

// Accepts the port picker's choice (port 1 is preselected) once it is open.
void acceptPortPickerSoon()
{
    // The timer fires 300 ms later from the event loop. If no modal dialog is active at that
    // moment nothing happens and the picker stays open; accept() keeps the preselected port.
    QTimer::singleShot(300, [] {
        if (QWidget *w = QApplication::activeModalWidget())
            if (auto *d = qobject_cast<QDialog *>(w))
                d->accept();
    });
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name.
class TestSettingsLoad : public QObject {
    Q_OBJECT
private slots:
    void queriesInOrderPerModel_data()
    {
        QTest::addColumn<QByteArray>("model");
        QTest::addColumn<bool>("attenuator");
        QTest::addColumn<QString>("expected");
        const QString head = QLatin1String(Head);
        const QString smallTail = QStringLiteral("CFG EM SY SY");
        // The base model asks AT once, then the Q-switch block, then both heaters with their set
        // points, and ends with a single SY.
        QTest::newRow("Korvel") << QByteArray("Korvel") << false
                                << head + "H0 AT " + BaseQSwitch + "H1 H1:SP H2 H2:SP SY";
        // With an attenuator fitted, the base model asks AT a second time.
        QTest::newRow("Korvel with attenuator")
            << QByteArray("Korvel") << true << head + "H0 AT AT " + BaseQSwitch + "H1 H1:SP H2 H2:SP SY";
        // The small models ask H0:SP and AT:EN instead of AT, and end with CFG, EM and SY asked
        // twice.
        QTest::newRow("uKorvel") << QByteArray("uKorvel") << false << head + "H0 H0:SP AT:EN " + smallTail;
        QTest::newRow("MicroKorvel with attenuator")
            << QByteArray("MicroKorvel") << true << head + "H0 H0:SP AT:EN AT:AP " + smallTail;
        QTest::newRow("miniKorvel") << QByteArray("miniKorvel") << false
                                    << head + "H0 H0:SP AT:EN " + smallTail + " PW";
        QTest::newRow("MiniKorvel") << QByteArray("MiniKorvel") << false
                                    << head + "H0 H0:SP AT:EN " + smallTail + " PW";
        QTest::newRow("Vantor-100") << QByteArray("Vantor-100") << false << head + "H0 H0:SP AT:EN " + smallTail;
    }

    // Every line of the load is a query (no setting goes out while the load puts values into
    // the controls), in the exact order; a refresh asks the same again.
    void queriesInOrderPerModel()
    {
        QFETCH(QByteArray, model);
        QFETCH(bool, attenuator);
        QFETCH(QString, expected);
        PanelFixture fx;
        fx.addLaser(3, laserConfig(model, attenuator));
        TMainForm &form = fx.start();
        QVERIFY(!form.endedDuringStartup());
        QCOMPARE(loadLines(fx.wire()), queries(expected));
        // A cleared SuppressCommands and a running StatusTimer show that the load finished rather
        // than stopping midway.
        QVERIFY(!CS().SuppressCommands);
        QVERIFY(form.StatusTimer->isActive());

        // The refresh wire is compared whole, without loadLines, so a refresh may send exactly
        // these queries and no start-up marker.
        fx.clearWire();
        CS().RefreshPending = true;
        QVERIFY(fx.drainTasks());
        QCOMPARE(fx.wire(), queries(expected));
        QVERIFY(!CS().SuppressCommands);
        QVERIFY(form.StatusTimer->isActive());
    }

    // A model text outside the table is reached only through the port picker; it is loaded
    // like the base model, with the small models' attenuator query and no "SY", and polled
    // like the base model.
    void unknownModelLoadsLikeTheBaseLayout()
    {
        PanelFixture fx;
        fx.addLaser(1, laserConfig("Zorvel"));
        // The timer is armed before start() so that it is pending while the picker is up.
        acceptPortPickerSoon();
        CommandLineOptions options;
        options.pickPort = true;
        TMainForm &form = fx.start(options);
        QVERIFY(!form.endedDuringStartup());
        // Compared with the base list, AT:EN takes the place of AT and no SY is asked at the end.
        QCOMPARE(loadLines(fx.wire()), queries(QLatin1String(Head) + "H0 AT:EN " + BaseQSwitch + "H1 H1:SP H2 H2:SP"));
        // The simulator's default company gives "Drevant", and port 1 is the one the picker
        // preselected.
        QCOMPARE(form.windowTitle(),
                 QStringLiteral("Drevant Model Zorvel  SW Version: " KORVEL_VERSION_TEXT " ComPort: 1"));
        QVERIFY(shown(form, form.QSwitchSettingsGrp));
        QCOMPARE(form.statusLabel(2)->text(), QStringLiteral("Q-SW Enable"));

        // Polled like the base model; enabling waits for the unlock like a locked mini.
        form.StatusTimer->stop();
        form.TaskTimer->stop();
        fx.clearWire();
        fx.poll();
        QCOMPARE(fx.wire(), queries("SC UC BV AB:BSET FV AB:FDRO AB:FDRA AB:FSOU FT IM TA TB SS H1:TP H2:TP"));
        // Clicking only marks the enable as pending; no task is queued for it.
        form.LaserEnableBtn->click();
        QVERIFY(CS().LaserEnablePending);
        QVERIFY(CS().TaskQueue.isEmpty());
    }

    void captionNamesMakerModelVersionAndPort_data()
    {
        QTest::addColumn<QByteArray>("company");
        QTest::addColumn<QByteArray>("model");
        QTest::addColumn<QString>("caption");
        // Company "DV" is named "Drevant" and any other is "Unknown"; two spaces separate the
        // model from "SW Version".
        QTest::newRow("DV") << QByteArray("DV") << QByteArray("Korvel")
                            << QStringLiteral("Drevant Model Korvel  SW Version: " KORVEL_VERSION_TEXT " ComPort: 3");
        QTest::newRow("other maker") << QByteArray("XY") << QByteArray("uKorvel")
                                     << QStringLiteral("Unknown Model uKorvel  SW Version: " KORVEL_VERSION_TEXT
                                                       " ComPort: 3");
    }

    void captionNamesMakerModelVersionAndPort()
    {
        QFETCH(QByteArray, company);
        QFETCH(QByteArray, model);
        QFETCH(QString, caption);
        PanelFixture fx;
        sim::SimConfig c = laserConfig(model);
        c.company = company;
        fx.addLaser(3, c);
        TMainForm &form = fx.start();
        QCOMPARE(form.windowTitle(), caption);
        // 1234 is the serial number in the simulator's default ID reply.
        QCOMPARE(form.SerialNumberlbl->text(), QStringLiteral("Serial Number: 1234"));
        QVERIFY(form.FWVersionlbl->text().startsWith(QStringLiteral("Firmware Ver: ")));
    }

    void profileShowsGroupsAndCaptions_data()
    {
        QTest::addColumn<QByteArray>("model");
        QTest::addColumn<QString>("picture");
        QTest::newRow("Korvel") << QByteArray("Korvel") << "KorvelAnimate";
        QTest::newRow("uKorvel") << QByteArray("uKorvel") << "microLogo";
        QTest::newRow("MicroKorvel") << QByteArray("MicroKorvel") << "microLogo";
        QTest::newRow("miniKorvel") << QByteArray("miniKorvel") << "miniLogo";
        QTest::newRow("MiniKorvel") << QByteArray("MiniKorvel") << "miniLogo";
        QTest::newRow("Vantor-100") << QByteArray("Vantor-100") << "VantorImg";
    }

    void profileShowsGroupsAndCaptions()
    {
        QFETCH(QByteArray, model);
        QFETCH(QString, picture);
        PanelFixture fx;
        fx.addLaser(3, laserConfig(model));
        TMainForm &form = fx.start();
        // base is true only for "Korvel"; every other row expects the small layout.
        const bool base = model == "Korvel";

        QCOMPARE(shown(form, form.QSwitchSettingsGrp), base);
        QCOMPARE(form.QSwitchSettingsGrp->isEnabled(), base);
        QCOMPARE(shown(form, form.DiodeCurrentGrp), base);
        QCOMPARE(shown(form, form.DiodePulseWidthGrp), base);
        QCOMPARE(shown(form, form.FPGAVersionlbl), base);
        QCOMPARE(shown(form, form.ResTemplbl), base);
        QVERIFY(!shown(form, form.EnergyModegrp));
        QVERIFY(shown(form, form.SyncSettingsGrp));
        QVERIFY(shown(form, form.Heatergrp));
        QVERIFY(!shown(form, form.AttenGrp));
        QCOMPARE(form.SaveBin5->isVisible(), base);
        QCOMPARE(form.RestoreBin6->isVisible(), base);
        // The model's picture must be shown and the other logos hidden; KorvelAnimate is outside
        // the loop and is checked separately below.
        QVERIFY(shown(form, form.component(picture)));
        for (const char *other : {"microLogo", "miniLogo", "VantorImg"})
            if (picture != QLatin1String(other))
                QVERIFY2(!shown(form, form.component(other)), other);
        // The animation is shown for every model but Vantor-100 and rests at frame 12.
        QCOMPARE(shown(form, form.KorvelAnimate), model != "Vantor-100");
        QCOMPARE(form.KorvelAnimate->currentFrame(), 12);
        QCOMPARE(form.clientSize().width(), 675);
        if (base) {
            QCOMPARE(form.FPGAVersionlbl->text(), QStringLiteral("FPGA Ver: 4.5.6.7"));
            QCOMPARE(form.SyncSettingsSel->count(), 4);
        } else {
            QVERIFY(shown(form, form.EnhEnergyModeGrp));
            // The small models have one sync choice fewer, and the third is "Photo".
            QCOMPARE(form.SyncSettingsSel->count(), 3);
            QCOMPARE(form.SyncSettingsSel->itemText(2), QStringLiteral("Photo"));
        }

        // The 14 status captions, indexed as statusLabel(n). The small models label 2, 4 and 5
        // "Unused" and use 12 and 13 for the energy modes.
        const QStringList baseCaptions = {"Enabled",       "Firing",         "Q-SW Enable",  "Diode Ext Trig",
                                          "Q-SW Ext Trig", "Shutter Closed", "Ext Intlk",    "Diode-Temp",
                                          "Elect-Temp",    "Power Fail",     "Ok to Enable", "Ok to Fire",
                                          "Low Pwr Mode",  "High Pwr Mode"};
        const QStringList smallCaptions = {
            "Enabled",    "Firing",     "Unused",     "Diode Ext Trig", "Unused",     "Unused",        "Ext Intlk",
            "Diode-Temp", "Elect-Temp", "Power Fail", "Ok to Enable",   "Ok to Fire", "Normal Energy", "Enh. Energy"};
        for (int n = 0; n < 14; ++n)
            QCOMPARE(form.statusLabel(n)->text(), (base ? baseCaptions : smallCaptions).at(n));
    }

    // The small models' compact arrangement happens once; a refresh keeps every group where
    // the first load put it, the attenuator included.
    void compactLayoutStaysAfterRefresh()
    {
        PanelFixture fx;
        fx.addLaser(3, laserConfig("MicroKorvel", true));
        TMainForm &form = fx.start();
        // The flag is set by the first load; the refresh below must not arrange the groups again.
        QVERIFY(CS().LayoutCompacted);
        // The lower widget's top must equal the upper one's bottom plus the gap, e.g. upper y 10
        // and height 50 with gap 2 gives lower y 62.
        auto below = [](QWidget *upper, QWidget *lower, int gap) {
            return lower->y() == upper->y() + upper->height() + gap;
        };
        QVERIFY(below(form.SystemSettingsGrp, form.TemperatureGrp, 2));
        QVERIFY(below(form.DiodeSettingsGrp, form.CurrentGrp, 1));
        QVERIFY(below(form.CurrentGrp, form.ShotCountGrp, 1));
        QVERIFY(below(form.Voltagegrp, form.Heatergrp, 2));
        QVERIFY(below(form.TemperatureGrp, form.TerminalBoxGrp, 1));
        QVERIFY(below(form.AttenGrp, form.EnhEnergyModeGrp, 1));
        QCOMPARE(form.DiodeSettingsGrp->height(), 139);
        QCOMPARE(form.AttenGrp->y(), form.TerminalBoxGrp->y());
        QCOMPARE(form.AttenGrp->x(), form.Voltagegrp->x());
        QCOMPARE(form.DiodeTemplbl->y() < form.FETTemplbl->y(), true);

        // The geometry is snapshotted by objectName; unnamed widgets are skipped because they
        // could not be looked up after the refresh.
        QHash<QString, QRect> first;
        QList<QWidget *> watched;
        for (QGroupBox *g : form.findChildren<QGroupBox *>())
            watched << g;
        watched << form.ResTemplbl << form.DiodeTemplbl << form.FETTemplbl;
        for (QWidget *w : watched)
            if (!w->objectName().isEmpty())
                first.insert(w->objectName(), w->geometry());
        const QSize firstSize = form.clientSize();

        CS().RefreshPending = true;
        QVERIFY(fx.drainTasks());
        for (QWidget *w : watched)
            if (!w->objectName().isEmpty())
                QCOMPARE(w->geometry(), first.value(w->objectName()));
        QCOMPARE(form.clientSize(), firstSize);
        QVERIFY(shown(form, form.AttenGrp));
        QCOMPARE(form.SyncSettingsSel->count(), 3);
    }

    // A set point above its maximum warns once per load, and the control keeps to its bounds.
    void setPointAboveMaximumWarnsAtEveryLoad()
    {
        PanelFixture fx;
        sim::SimConfig c;
        // Each set point is above its maximum: current 12 over 8, width 0.0004 over 0.0003,
        // Q-switch delay 0.000007 over 0.000005.
        c.initialSettings = {"DC:MAX 8", "DC 12", "DW:MAX 0.0003", "DW 0.0004", "QD:MAX 0.000005", "QD 0.000007"};
        fx.addLaser(3, c);
        TMainForm &form = fx.start();
        const QStringList warnings = {"Warning set diode current is higher than max",
                                      "Warning set diode width is higher than max",
                                      "Warning set q-switch delay is higher than max"};
        for (const QString &w : warnings)
            QCOMPARE(fx.dialogs.count(w), 1);
        // The current is clamped to its maximum of 8 in both the state and the control, and the
        // control's maximum is 8 as well.
        QCOMPARE(CS().DiodeCurrent, 8.0);
        QCOMPARE(form.DiodeCurrentAdj->Value(), 8.0);
        QCOMPARE(form.DiodeCurrentAdj->MaxValue(), 8.0);
        QCOMPARE(form.EnergyModeSel->currentIndex(), 0);
        QCOMPARE(CS().QSwitchDelay, 0.000005);

        fx.clearWire();
        CS().RefreshPending = true;
        QVERIFY(fx.drainTasks());
        // The refresh raises each warning a second time, so every count becomes 2.
        for (const QString &w : warnings)
            QCOMPARE(fx.dialogs.count(w), 2);
        // The refresh sends only queries, so the clamped values are never written back to the
        // laser.
        for (const QByteArray &line : fx.wire())
            QVERIFY2(line.endsWith('?'), line.constData());
    }

    // The window's own lower bound of the Q-switch delay holds; a laser may only raise it.
    void qSwitchDelayLowerBound_data()
    {
        QTest::addColumn<QString>("reported");
        QTest::addColumn<double>("minimum");
        // A reported minimum of 1e-7 or 0 leaves the window's 1e-6 in place, while 3e-6 raises the
        // bound.
        QTest::newRow("below the window's") << "0.0000001" << 0.000001;
        QTest::newRow("none") << "0" << 0.000001;
        QTest::newRow("above the window's") << "0.000003" << 0.000003;
    }

    void qSwitchDelayLowerBound()
    {
        QFETCH(QString, reported);
        QFETCH(double, minimum);
        PanelFixture fx;
        sim::SimConfig c;
        c.initialSettings = {"QD:MIN " + reported.toLatin1(), "QD 0.000005"};
        fx.addLaser(3, c);
        TMainForm &form = fx.start();
        // The status timer is stopped so that its poll lines do not mix with the single command
        // expected below.
        form.StatusTimer->stop();
        QCOMPARE(form.QSWDelayAdj->MinValue(), minimum);
        fx.clearWire();
        // 9e-7 is below every row's minimum, so the value sent is the minimum printed with seven
        // decimals, e.g. 0.000001 gives ";LA:QD 0.0000010".
        form.QSWDelayAdj->setValue(0.0000009);
        QVERIFY(fx.drainTasks());
        QCOMPARE(fx.wire(), QList<QByteArray>{";LA:QD " + QByteArray::number(minimum, 'f', 7)});
    }

    // Replies that are empty or not numbers count as "feature absent" (for "PW": locked).
    void oddFeatureRepliesCountAsAbsent_data()
    {
        QTest::addColumn<QByteArray>("model");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("reply");
        // Each row replaces one query's answer on a model that asks that query; the "AT" rows
        // cover both AT? and AT:EN?.
        QTest::newRow("AT empty") << QByteArray("Korvel") << QByteArray("AT?") << QByteArray("");
        QTest::newRow("AT text") << QByteArray("Korvel") << QByteArray("AT?") << QByteArray("abc");
        QTest::newRow("AT:EN empty") << QByteArray("uKorvel") << QByteArray("AT:EN?") << QByteArray("");
        QTest::newRow("AT:EN text") << QByteArray("uKorvel") << QByteArray("AT:EN?") << QByteArray("x1");
        QTest::newRow("CFG empty") << QByteArray("uKorvel") << QByteArray("CFG?") << QByteArray("");
        QTest::newRow("CFG text") << QByteArray("uKorvel") << QByteArray("CFG?") << QByteArray("on");
        QTest::newRow("EM text") << QByteArray("uKorvel") << QByteArray("EM?") << QByteArray("Enhanced");
        QTest::newRow("PW empty") << QByteArray("MiniKorvel") << QByteArray("PW?") << QByteArray("");
        QTest::newRow("PW text") << QByteArray("MiniKorvel") << QByteArray("PW?") << QByteArray("yes");
    }

    void oddFeatureRepliesCountAsAbsent()
    {
        QFETCH(QByteArray, model);
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, reply);
        PanelFixture fx;
        // The attenuator is fitted, so any absence seen afterwards can only come from the odd
        // reply.
        sim::SimConfig c = laserConfig(model, true);
        sim::SimServer &laser = fx.addLaser(3, c);
        laser.setAnswer(line, reply);
        TMainForm &form = fx.start();
        QVERIFY(!form.endedDuringStartup());
        QVERIFY(!CS().SuppressCommands);
        QVERIFY(form.StatusTimer->isActive());

        if (line.startsWith("AT")) {
            QVERIFY(!CS().AttenuatorPresent);
            QVERIFY(!shown(form, form.AttenGrp));
        } else if (line == "CFG?") {
            QVERIFY(!CS().EnhancedEnergyAvailable);
            QVERIFY(!shown(form, form.EnhEnergyModeGrp));
            // Label 13 reads "Unused" instead of "Enh. Energy" when CFG reports no enhanced
            // energy.
            QCOMPARE(form.statusLabel(13)->text(), QStringLiteral("Unused"));
        } else if (line == "EM?") {
            // An odd EM reply still leaves the group shown, because CFG answered normally, but the
            // mode falls back to index 0.
            QVERIFY(shown(form, form.EnhEnergyModeGrp));
            QCOMPARE(CS().EnergyMode, 0);
            QCOMPARE(form.EnhEnergyModeSel->currentIndex(), 0);
        } else {
            // An odd PW reply counts as locked, so the unlock menu stays visible.
            QVERIFY(!CS().LaserUnlocked);
            QVERIFY(form.UnlockLaserMenu->isVisible());
        }
    }

    // Limits that make no sense neither hang the load nor leave a control outside its range.
    void senselessLimitsLoadWithoutHanging()
    {
        PanelFixture fx;
        sim::SimServer &laser = fx.addLaser(3);
        // The limits are NaN, infinity, a negative maximum, an overflowing exponent and a
        // 400-digit number.
        laser.setAnswer("RR:MAX?", QByteArray("nan"));
        laser.setAnswer("RR:MIN?", QByteArray("inf"));
        laser.setAnswer("DC:MAX?", QByteArray("-5"));
        laser.setAnswer("DW:MAX?", QByteArray("1e999"));
        laser.setAnswer("DW:MIN?", QByteArray(400, '9'));
        TMainForm &form = fx.start();
        QVERIFY(!form.endedDuringStartup());
        QVERIFY(!CS().SuppressCommands);
        QVERIFY(form.StatusTimer->isActive());
        // Value, minimum and maximum must all stay finite for every control whose limits were
        // garbled.
        for (TPlusSpinEdit *spin : {form.RepRateAdj, form.DiodeCurrentAdj, form.DiodePulseWidthAdj}) {
            QVERIFY(std::isfinite(spin->Value()));
            QVERIFY(std::isfinite(spin->MinValue()));
            QVERIFY(std::isfinite(spin->MaxValue()));
        }
        // After the load, one manual poll and its tasks must also run to completion.
        form.StatusTimer->stop();
        fx.poll();
        QVERIFY(fx.drainTasks());
    }

    // A laser that stops answering during a refresh: every query ends in the loss dialog,
    // Ignore goes on, and the load still ends with commands allowed and the poll running.
    void silentLaserDuringRefreshLeavesNothingHalfDone()
    {
        PanelFixture fx;
        fx.addLaser(3);
        TMainForm &form = fx.start();
        // A 100 ms response time keeps each missed answer short, so the whole refresh fits within
        // the 20 s drain below.
        form.ComPort->SetResponseTime(100);
        // Sixty Ignore answers are queued, twice the 30 queries of a base-model load.
        for (int i = 0; i < 60; ++i)
            fx.dialogs.answers << Dialogs::Answer::Ignore;
        fx.laser().setSilent(true);
        CS().RefreshPending = true;
        QVERIFY(fx.drainTasks(20000));
        QVERIFY(fx.dialogs.count("Communications lost. Restart?") > 0);
        // Ending stays false, which shows that Ignore kept the program running.
        QVERIFY(!CS().Ending);
        QVERIFY(!CS().SuppressCommands);
        QVERIFY(!CS().TasksRunning);
        QVERIFY(form.StatusTimer->isActive());
    }
};

// QTEST_MAIN creates a QApplication, which the widgets need.
QTEST_MAIN(TestSettingsLoad)
#include "tst_settingsload.moc"
