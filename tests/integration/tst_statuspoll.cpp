/*
 * Drives the controller against a simulated laser on port 3 and checks what one status poll does.
 * Each test builds a PanelFixture, starts the main form and usually stops StatusTimer, so that
 * only `fx.poll()` runs a poll and the number of polls is known. Dialog answers are queued in
 * `fx.dialogs` before the poll that asks for them. The results are read back from four places: the
 * lines the laser received, the form's labels and tiles, the count of each dialog text, and the
 * shared flags in `CS()`.
 */
#include <QtTest>

#include "PanelFixture.h"
#include "SimLaserState.h"
#include "controller/ControllerState.h"
#include "controller/MainForm.h"
#include "serial/DVComPort.h"

// Registers the enum with the meta-type system so that `QTest::addColumn<Dialogs::Answer>` and
// `QFETCH` can hold it in data rows.
Q_DECLARE_METATYPE(Dialogs::Answer)

// The status poll against simulated lasers: its queries, the tiles and the Fire button it
// paints, the faults it reports, and lasers that misbehave while it runs.
namespace {

// Builds the expected wire lines from a space-separated list. For example, "SC TA" gives ";LA:SC?"
// then ";LA:TA?". SkipEmptyParts drops the empty piece left by the trailing space in Counters.
QList<QByteArray> queries(const QString &mnemonics)
{
    QList<QByteArray> out;
    for (const QString &m : mnemonics.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        out << ";LA:" + m.toLatin1() + '?';
    return out;
}

// These queries open every poll on every model in the rows below. The trailing space lets a row
// append its model's mnemonics directly.
const char *const Counters = "SC UC BV AB:BSET FV AB:FDRO AB:FDRA AB:FSOU FT IM ";

// The default of -1 is passed through unchanged. In the rows, Korvel with -1 polls H1 and H2,
// Korvel with 1 polls only H0, and Vantor-100 with 0 polls no heater.
sim::SimConfig laserConfig(const QByteArray &model, int heaterMask = -1)
{
    sim::SimConfig c;
    c.model = model;
    c.heaterMask = heaterMask;
    return c;
}

} // namespace

class TestStatusPoll : public QObject {
    Q_OBJECT
private slots:
    void wireOrderPerModel_data()
    {
        QTest::addColumn<QByteArray>("model");
        QTest::addColumn<int>("heaterMask");
        QTest::addColumn<QString>("poll");
        QTest::addColumn<QString>("thirdPoll");
        const QString c = QLatin1String(Counters);
        QTest::newRow("Korvel, heaters 1 and 2")
            << QByteArray("Korvel") << -1 << c + "TA TB SS H1:TP H2:TP" << c + "TA TB SS H1:TP H1:SP H2:TP H2:SP";
        QTest::newRow("Korvel, heater 0")
            << QByteArray("Korvel") << 1 << c + "TA TB SS H0:TP" << c + "TA TB SS H0:TP H0:SP";
        QTest::newRow("uKorvel, heater 0")
            << QByteArray("uKorvel") << -1 << c + "TR SS H0:TP" << c + "TR SS H0:TP H0:SP";
        QTest::newRow("MiniKorvel, heater 0")
            << QByteArray("MiniKorvel") << -1 << c + "TR SS H0:TP" << c + "TR SS H0:TP H0:SP";
        QTest::newRow("Vantor-100, no heater") << QByteArray("Vantor-100") << 0 << c + "TR SS" << c + "TR SS";
    }

    // The queries of one poll in order; every third poll re-reads the heater set points.
    void wireOrderPerModel()
    {
        QFETCH(QByteArray, model);
        QFETCH(int, heaterMask);
        QFETCH(QString, poll);
        QFETCH(QString, thirdPoll);
        PanelFixture fx;
        fx.addLaser(3, laserConfig(model, heaterMask));
        TMainForm &form = fx.start();
        form.StatusTimer->stop();
        // Counts from the first poll after start. Only the third poll adds the ":SP" set-point
        // queries after each heater's ":TP".
        for (int n = 1; n <= 3; ++n) {
            fx.clearWire();
            fx.poll();
            QCOMPARE(fx.wire(), queries(n == 3 ? thirdPoll : poll));
        }
        // The timer was stopped before the polls yet is active again here, so a completed poll
        // both clears StatusUpdateRunning and re-arms StatusTimer.
        QVERIFY(!CS().StatusUpdateRunning);
        QVERIFY(form.StatusTimer->isActive());
    }

    void displaysFollowTheLaser()
    {
        PanelFixture fx;
        sim::SimConfig c;
        // With SC set to 5, the shot-count label pads the number to a fixed width.
        c.initialSettings = {"SC 5"};
        fx.addLaser(3, c);
        TMainForm &form = fx.start();
        fx.poll();
        QCOMPARE(form.ShotCountlbl->text(), QStringLiteral("Shot Count:          5"));
        QVERIFY(form.TargetCurrentlbl->text().endsWith(QStringLiteral(" A")));
        QCOMPARE(form.TargetCurrentlbl->text(), QStringLiteral("5.00 A"));
        QVERIFY(form.BankVoltagelbl->text().endsWith(QStringLiteral(" V")));
        QVERIFY(form.Heater1Templbl->text().startsWith(QStringLiteral("Heater 1 Temp:   ")));
        QVERIFY(form.Heater2Templbl->text().startsWith(QStringLiteral("Heater 2 Temp:   ")));
        // The set point is re-read only on every third poll. Counting the poll above, the second
        // poll below is the third, and only then does the target label change.
        fx.laser().withState([](sim::SimLaserState &s) { s.setValue("H2:SP", 47.5); });
        fx.poll();
        fx.poll();
        QCOMPARE(form.Heater2Targetlbl->text(), QStringLiteral("Heater 2 Target:  47.50 C"));
    }

    void statusWordPaintsTilesAndFireButton_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("tiles");
        QTest::addColumn<bool>("fireEnabled");
        QTest::newRow("2049") << QByteArray("2049") << "Status: 2049" << 2049 << true;
        // 1050625 is 1048576 + 2049. Bit 20 lies above the fourteen tiles and is dropped, which
        // leaves 2049, that is bits 0 and 11, the same tiles as the first row.
        QTest::newRow("bits above 13") << QByteArray("1050625") << "Status: 1050625" << 2049 << true;
        QTest::newRow("not a number") << QByteArray("abc") << "Status: 0" << 0 << false;
        QTest::newRow("empty") << QByteArray("") << "Status: 0" << 0 << false;
        // -3 in two's complement has every bit set except bit 1, so its low fourteen bits are
        // 0x3FFD. The label still shows the word as received. Fire is enabled in exactly the rows
        // whose lit tiles include bit 11.
        QTest::newRow("negative") << QByteArray("-3") << "Status: -3" << 0x3FFD << true;
    }

    // Bits beyond the fourteen tiles are ignored; a word that is not a number counts as 0;
    // nothing but queries goes out, whatever the word says.
    void statusWordPaintsTilesAndFireButton()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, label);
        QFETCH(int, tiles);
        QFETCH(bool, fireEnabled);
        PanelFixture fx;
        sim::SimServer &laser = fx.addLaser(3);
        TMainForm &form = fx.start();
        form.StatusTimer->stop();
        laser.setAnswer("SS?", reply);
        const qsizetype before = laser.lines().size();
        fx.poll();
        // Runs any queued tasks to completion before the checks, so that the check on sent lines
        // also covers anything the status word might have triggered.
        QVERIFY(fx.drainTasks());
        QCOMPARE(form.SystemStatuslbl->text(), label);
        for (int n = 0; n < 14; ++n)
            QCOMPARE(form.statusIndicator(n)->fillColor(),
                     (tiles >> n) & 1 ? QColor(255, 0, 0) : QColor(255, 255, 255));
        QCOMPARE(form.FireStopbtn->isEnabled(), fireEnabled);
        QVERIFY(form.LaserEnableBtn->isEnabled());
        QCOMPARE(form.FireStopbtn->text(), QStringLiteral("Fire"));
        QCOMPARE(form.FireStopbtn->palette().color(QPalette::Active, QPalette::ButtonText), QColor(0, 128, 0));
        // Only the lines sent after `before` are checked, which leaves out the start-up traffic.
        for (const QByteArray &line : laser.lines().mid(before))
            QVERIFY2(line.endsWith('?'), line.constData());
    }

    // Each fault is reported once while it lasts and again when it comes back; the diode
    // message wins when both temperature bits are set.
    void faultMessagesOncePerOccurrence()
    {
        PanelFixture fx;
        fx.addLaser(3);
        TMainForm &form = fx.start();
        form.StatusTimer->stop();
        const QString diode = QStringLiteral("Temperature Fault - Diode");
        const QString electrical = QStringLiteral("Temperature Fault - Electrical");
        const QString power = QStringLiteral("Electrical Fault");

        // All three fault bits stay set for four polls. Only one diode box and one power box
        // appear, because the diode message takes the place of the electrical one.
        fx.laser().forceStatus(sim::Status::DiodeTempFault | sim::Status::ElectTempFault | sim::Status::PowerFail);
        for (int i = 0; i < 4; ++i)
            fx.poll();
        QCOMPARE(fx.dialogs.count(diode), 1);
        QCOMPARE(fx.dialogs.count(electrical), 0);
        QCOMPARE(fx.dialogs.count(power), 1);

        // One poll with a clear word ends each occurrence. The electrical bit set afterwards is a
        // new occurrence, and it is reported now because the diode bit no longer hides it.
        fx.laser().forceStatus(0);
        fx.poll();
        fx.laser().forceStatus(sim::Status::ElectTempFault);
        fx.poll();
        fx.poll();
        QCOMPARE(fx.dialogs.count(electrical), 1);
        QCOMPARE(fx.dialogs.count(diode), 1);
        QCOMPARE(fx.dialogs.count(power), 1);

        fx.laser().forceStatus(sim::Status::PowerFail);
        fx.poll();
        QCOMPARE(fx.dialogs.count(power), 2);
    }

    // A laser that falls silent in the middle of a poll: the loss box; Ignore lets the poll
    // go on with 0 for the missing value, Yes restarts, No ends, and neither sends more; a box
    // closed without an answer ends the poll and leaves polling stopped.
    void laserFallsSilentDuringPoll_data()
    {
        QTest::addColumn<Dialogs::Answer>("answer");
        QTest::newRow("Ignore") << Dialogs::Answer::Ignore;
        QTest::newRow("Yes") << Dialogs::Answer::Yes;
        QTest::newRow("No") << Dialogs::Answer::No;
        QTest::newRow("closed without an answer") << Dialogs::Answer::Closed;
    }

    void laserFallsSilentDuringPoll()
    {
        QFETCH(Dialogs::Answer, answer);
        PanelFixture fx;
        sim::SimServer &laser = fx.addLaser(3);
        TMainForm &form = fx.start();
        form.StatusTimer->stop();
        // Sets the port's response time so that the unanswered FV? query gives up within the test.
        form.ComPort->SetResponseTime(200);
        // FV is the fifth mnemonic in Counters, so the first four queries are answered and the
        // poll stops at FV?.
        laser.setAnswer("FV?", std::nullopt);
        fx.dialogs.answers << answer;
        const qsizetype before = laser.lines().size();
        fx.poll();
        QCOMPARE(fx.dialogs.count("Communications lost. Restart?"), 1);
        QCOMPARE(fx.dialogs.asked.last().buttons, Dialogs::Buttons::YesNoIgnore);
        const QList<QByteArray> sent = laser.lines().mid(before);
        QVERIFY(!CS().StatusUpdateRunning);
        // Ignore lets the poll carry on to SS?, and the missing FET voltage is shown as 0.00 V.
        if (answer == Dialogs::Answer::Ignore) {
            QVERIFY(sent.contains(";LA:SS?"));
            QCOMPARE(form.FETVoltagelbl->text(), QStringLiteral("0.00 V"));
            QVERIFY(!CS().Ending);
            QVERIFY(form.StatusTimer->isActive());
        } else if (answer == Dialogs::Answer::Closed) {
            QCOMPARE(sent.last(), QByteArray(";LA:FV?"));
            QVERIFY(!CS().Ending);
            QVERIFY(!form.StatusTimer->isActive());
        } else {
            QCOMPARE(sent.last(), QByteArray(";LA:FV?"));
            QVERIFY(CS().Ending);
            QCOMPARE(fx.restarts, answer == Dialogs::Answer::Yes ? 1 : 0);
            QVERIFY(!form.StatusTimer->isActive());
            QVERIFY(!form.TaskTimer->isActive());
        }
    }

    void portVanishesBetweenPolls_data()
    {
        QTest::addColumn<Dialogs::Answer>("answer");
        QTest::newRow("Yes") << Dialogs::Answer::Yes;
        QTest::newRow("No") << Dialogs::Answer::No;
        QTest::newRow("closed without an answer, as No") << Dialogs::Answer::Closed;
    }

    void portVanishesBetweenPolls()
    {
        QFETCH(Dialogs::Answer, answer);
        PanelFixture fx;
        fx.addLaser(3);
        TMainForm &form = fx.start();
        form.StatusTimer->stop();
        // A first, normal poll shows the port working before it disappears, so the box below comes
        // from the vanished port and not from start-up.
        fx.poll();
        fx.laser().vanish();
        fx.dialogs.answers << answer;
        fx.poll();
        QCOMPARE(fx.dialogs.count("Port no longer available, restart?"), 1);
        QCOMPARE(fx.dialogs.asked.last().buttons, Dialogs::Buttons::YesNo);
        QVERIFY(CS().Ending);
        QCOMPARE(fx.restarts, answer == Dialogs::Answer::Yes ? 1 : 0);
        QVERIFY(!form.StatusTimer->isActive());
    }

    // A poll waits in a fault box with the port idle; a tick then (the Ignore answer of a loss
    // box restarts the timer) must not start a second poll inside the first.
    void noPollInsideAPoll()
    {
        PanelFixture fx;
        fx.addLaser(3);
        TMainForm &form = fx.start();
        form.StatusTimer->stop();
        fx.laser().forceStatus(sim::Status::PowerFail);
        // Calls the timer slot while the fault box is open, which simulates a tick arriving
        // mid-poll. SC? opens every poll, so a single SC? on the wire shows that no nested poll
        // began.
        fx.dialogs.onAsked = [&form](const Dialogs::ScriptedDialogProvider::Asked &) { form.StatusTimerTimer(); };
        fx.clearWire();
        fx.poll();
        QCOMPARE(fx.dialogs.count("Electrical Fault"), 1);
        QCOMPARE(fx.laser().count(";LA:SC?"), 1);
        QVERIFY(!CS().StatusUpdateRunning);
    }
};

QTEST_MAIN(TestStatusPoll)
#include "tst_statuspoll.moc"
