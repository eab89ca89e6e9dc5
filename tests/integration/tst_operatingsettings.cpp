/*
 * Tests of the main form's operating-setting handlers against a simulated laser on port 3. Each
 * test starts the panel through PanelFixture and stops the StatusTimer so that no poll adds
 * queries to the wire. It clears the recorded wire, changes one or more controls, and runs
 * drainTasks so that queued commands go out before fx.wire() and the simulated laser's stored
 * values are checked. The shared state from CS() is read alongside the widgets to show that each
 * handler stores its value as well as sending it.
 */
#include <QtTest>

#include "PanelFixture.h"
#include "controller/ControllerState.h"
#include "controller/MainForm.h"

// Every operating-setting handler against the simulated laser: the line on the wire, the
// stored value, and the rules that tie controls together.
namespace {

// Changes a control the way its handler expects: a spin edit's value, a selector's choice,
// a check box's state.
void change(TMainForm &form, const QString &name, double value)
{
    QWidget *w = form.component(name);
    // A missing name fails the check with the control's name as message.
    QVERIFY2(w, qPrintable(name));
    if (auto *spin = qobject_cast<TPlusSpinEdit *>(w)) {
        spin->setValue(value);
    } else if (auto *selector = qobject_cast<QComboBox *>(w)) {
        // setCurrentIndex alone does not emit activated, which Qt emits only for the user's
        // choice, so the signal is emitted by hand to reach handlers connected to it.
        selector->setCurrentIndex(int(value));
        emit selector->activated(int(value));
    } else if (auto *box = qobject_cast<QCheckBox *>(w)) {
        // setChecked emits its signals only when the state changes, so a box already in the
        // requested state sends no command; controls of other types are left as they are.
        box->setChecked(value != 0);
    }
}

} // namespace

class TestOperatingSettings : public QObject {
    Q_OBJECT
private slots:
    void handlerLineOnTheWire_data()
    {
        QTest::addColumn<QByteArray>("model");
        QTest::addColumn<QString>("control");
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("line");
        const QByteArray base = "Korvel";
        // The rows show the number formats: rep rate with one decimal, diode current padded to
        // five characters (5 becomes 05.00), times with seven decimals, counts as whole numbers,
        // and the small model's attenuator under "AT:AP".
        QTest::newRow("rep rate 10") << base << "RepRateAdj" << 10.0 << QByteArray(";LA:RR 10.0");
        QTest::newRow("rep rate 2.5") << base << "RepRateAdj" << 2.5 << QByteArray(";LA:RR 2.5");
        QTest::newRow("diode current 5") << base << "DiodeCurrentAdj" << 5.0 << QByteArray(";LA:DC 05.00");
        QTest::newRow("diode current 9.5") << base << "DiodeCurrentAdj" << 9.5 << QByteArray(";LA:DC 09.50");
        QTest::newRow("pulse width 0.0002") << base << "DiodePulseWidthAdj" << 0.0002 << QByteArray(";LA:DW 0.0002000");
        QTest::newRow("q-switch delay 0.000001") << base << "QSWDelayAdj" << 0.000001 << QByteArray(";LA:QD 0.0000010");
        QTest::newRow("burst count 1000000") << base << "BurstCountAdj" << 1000000.0 << QByteArray(";LA:BC 1000000");
        QTest::newRow("wait count 7") << base << "QSWWaitCountAdj" << 7.0 << QByteArray(";LA:QW 7");
        QTest::newRow("divide by 3") << base << "DivideByNAdj" << 3.0 << QByteArray(";LA:DN 3");
        QTest::newRow("attenuator base") << base << "AttenuatorAdj" << 60.0 << QByteArray(";LA:AT 60.00");
        QTest::newRow("attenuator small")
            << QByteArray("uKorvel") << "AttenuatorAdj" << 60.0 << QByteArray(";LA:AT:AP 60.00");
        QTest::newRow("pulse mode burst") << base << "SystemModeSel" << 2.0 << QByteArray(";LA:PM 2");
        QTest::newRow("sync output") << base << "SyncSettingsSel" << 3.0 << QByteArray(";LA:SY 3");
        QTest::newRow("q-switch trigger") << base << "QSWTriggerSel" << 1.0 << QByteArray(";LA:QT 1");
        QTest::newRow("q-switch off") << base << "QSwitchEnableBtn" << 0.0 << QByteArray(";LA:QE 0");
        QTest::newRow("divide by N on") << base << "DivideByNEnable" << 1.0 << QByteArray(";LA:DE 1");
        QTest::newRow("enhanced energy") << QByteArray("MicroKorvel") << "EnhEnergyModeSel" << 1.0
                                         << QByteArray(";LA:EM 1");
    }

    void handlerLineOnTheWire()
    {
        QFETCH(QByteArray, model);
        QFETCH(QString, control);
        QFETCH(double, value);
        QFETCH(QByteArray, line);
        PanelFixture fx;
        sim::SimConfig c;
        c.model = model;
        c.attenuator = true;
        // The starting values differ from every value in the rows, so each change is a real change
        // that makes the control emit its signal.
        c.initialSettings = {"RR 20", "DC 6", "DW 0.0003", "QD 0.000005"};
        fx.addLaser(3, c);
        TMainForm &form = fx.start();
        form.StatusTimer->stop();
        fx.clearWire();
        change(form, control, value);
        QVERIFY(fx.drainTasks());
        // Exactly one line goes out: the handler's own command and nothing else.
        QCOMPARE(fx.wire(), QList<QByteArray>{line});
        // The simulated laser refuses burst counts above 65535.
        if (control != QLatin1String("BurstCountAdj")) {
            const qsizetype blank = line.indexOf(' ');
            // The mnemonic sits between the four-character prefix and the blank: ";LA:RR 10.0"
            // yields "RR?", and ";LA:AT:AP 60.00" yields "AT:AP?". The laser's reply is compared
            // as a number with the value sent.
            QCOMPARE(fx.laser().execute(line.mid(4, blank - 4) + '?').toDouble(), line.mid(blank + 1).toDouble());
        }
    }

    // A hand-set diode current or attenuator puts the energy mode back to "Manual" without an
    // "EM" line; the enhanced selector keeps its item.
    void handSetValueMeansManualEnergyMode_data()
    {
        QTest::addColumn<QByteArray>("model");
        QTest::addColumn<QString>("control");
        QTest::newRow("diode current") << QByteArray("Korvel") << "DiodeCurrentAdj";
        QTest::newRow("attenuator, enhanced selector") << QByteArray("MicroKorvel") << "AttenuatorAdj";
    }

    void handSetValueMeansManualEnergyMode()
    {
        QFETCH(QByteArray, model);
        QFETCH(QString, control);
        PanelFixture fx;
        sim::SimConfig c;
        c.model = model;
        c.attenuator = true;
        c.initialSettings = {"EM 1"};
        fx.addLaser(3, c);
        TMainForm &form = fx.start();
        form.StatusTimer->stop();
        // setCurrentIndex emits no activated signal and the state is set directly, so mode 2 is in
        // place without any "EM" line.
        form.EnergyModeSel->setCurrentIndex(2);
        CS().EnergyMode = 2;
        const int enhanced = form.EnhEnergyModeSel->currentIndex();
        fx.clearWire();
        change(form, control, 7.0);
        // The mode drops to 0 as soon as the control changes, before any queued task is sent.
        QCOMPARE(CS().EnergyMode, 0);
        QCOMPARE(form.EnergyModeSel->currentIndex(), 0);
        QCOMPARE(form.EnhEnergyModeSel->currentIndex(), enhanced);
        QVERIFY(fx.drainTasks());
        // Only the changed value's own command reaches the laser.
        QCOMPARE(fx.wire().size(), 1);
        QCOMPARE(fx.laser().countMnemonic("EM"), 0);
    }

    // Choosing a mode in the first energy selector reads the attenuator back at once, while
    // the "EM" line waits in the queue; no "AT" line follows from the read-back.
    void energyModeReadsAttenuatorBack()
    {
        PanelFixture fx;
        sim::SimConfig c;
        c.attenuator = true;
        fx.addLaser(3, c);
        TMainForm &form = fx.start();
        form.StatusTimer->stop();
        // The simulated laser's attenuator is changed behind the panel's back, so 42 can come only
        // from the read-back.
        fx.laser().withState([](sim::SimLaserState &s) { s.setValue("AT", 42.0); });
        fx.clearWire();
        change(form, "EnergyModeSel", 1);
        // The value is already in the control before drainTasks, so the read-back does not wait in
        // the task queue.
        QCOMPARE(form.AttenuatorAdj->Value(), 42.0);
        QCOMPARE(CS().EnergyMode, 1);
        QVERIFY(fx.drainTasks());
        // The read-back query comes first, then the queued mode command; setting the control from
        // the read-back sends no "AT" line.
        QCOMPARE(fx.wire(), (QList<QByteArray>{";LA:AT?", ";LA:EM 1"}));
    }

    void diodeTriggerGovernsPulseMode()
    {
        PanelFixture fx;
        fx.addLaser(3);
        TMainForm &form = fx.start();
        form.StatusTimer->stop();
        change(form, "DiodeTriggerSel", 1);
        // Diode trigger 1 disables the pulse-mode selector, and trigger 0 enables it again.
        QVERIFY(!form.SystemModeSel->isEnabled());
        QCOMPARE(CS().DiodeTrigger, 1);
        change(form, "DiodeTriggerSel", 0);
        QVERIFY(form.SystemModeSel->isEnabled());
        QVERIFY(fx.drainTasks());
        // Each trigger change reaches the laser once.
        QCOMPARE(fx.laser().count(";LA:DT 1"), 1);
        QCOMPARE(fx.laser().count(";LA:DT 0"), 1);
    }

    // Settings changed while a poll waits for the laser go out right after the poll; the
    // Q-switch delay alone is refused and put back.
    void changesDuringAPollGoOutAfterIt()
    {
        PanelFixture fx;
        fx.addLaser(3);
        TMainForm &form = fx.start();
        form.StatusTimer->stop();
        // Slow replies keep the poll waiting on the laser when the timer below fires at 60 ms.
        fx.laser().setSlowReplies(20);
        const double delay = form.QSWDelayAdj->Value();
        QTimer::singleShot(60, &form, [&form] {
            // The changes below must land while the poll is still running.
            QVERIFY(CS().StatusUpdateRunning);
            form.RepRateAdj->setValue(12);
            form.QSWDelayAdj->setValue(0.000004);
            form.BurstCountAdj->setValue(33);
        });
        fx.clearWire();
        fx.poll();
        // The refused delay is put back in both the control and the shared state.
        QCOMPARE(form.QSWDelayAdj->Value(), delay);
        QCOMPARE(CS().QSwitchDelay, delay);
        // Only queries go out during the poll; the changed settings are held back.
        for (const QByteArray &line : fx.wire())
            QVERIFY2(line.endsWith('?'), line.constData());
        const qsizetype pollLines = fx.wire().size();
        QVERIFY(fx.drainTasks());
        // After the poll, the two accepted settings go out in the order they were changed, with no
        // "QD" line.
        QCOMPARE(fx.wire().mid(pollLines), (QList<QByteArray>{";LA:RR 12.0", ";LA:BC 33"}));
    }

    // The operator's keys on a shown window, the real task timer, the laser's wire.
    void keysOnASpinEditReachTheLaser()
    {
        PanelFixture fx;
        fx.addLaser(3);
        TMainForm &form = fx.start();
        form.StatusTimer->stop();
        form.show();
        // Key clicks reach the spin edit only once the window is on screen and the control has
        // focus.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.RepRateAdj->setFocus();
        fx.clearWire();
        QTest::keyClick(form.RepRateAdj, Qt::Key_Up);
        // One step up from 10.0 gives 10.1, and two steps down give 9.9; QTRY waits for the real
        // task timer to send each line.
        QTRY_COMPARE(fx.laser().count(";LA:RR 10.1"), 1);
        QTest::keyClick(form.RepRateAdj, Qt::Key_Down);
        QTest::keyClick(form.RepRateAdj, Qt::Key_Down);
        QTRY_COMPARE(fx.laser().count(";LA:RR 9.9"), 1);
        QCOMPARE(CS().RepRate, 9.9);
        // The simulated laser now holds the value the keys reached.
        QCOMPARE(fx.laser().execute("RR?"), QByteArray("9.9"));
    }

    void suppressedChangesOnlyStore()
    {
        PanelFixture fx;
        fx.addLaser(3);
        TMainForm &form = fx.start();
        form.StatusTimer->stop();
        fx.clearWire();
        CS().SuppressCommands = true;
        form.RepRateAdj->setValue(20);
        // Flipping the box guarantees a state change, so its handler really runs.
        form.DivideByNEnable->setChecked(!form.DivideByNEnable->isChecked());
        CS().SuppressCommands = false;
        QCOMPARE(CS().RepRate, 20.0);
        // With commands suppressed, the handlers store values but queue nothing, so nothing
        // reaches the wire.
        QVERIFY(CS().TaskQueue.isEmpty());
        QVERIFY(fx.drainTasks());
        QVERIFY(fx.wire().isEmpty());
    }
};

QTEST_MAIN(TestOperatingSettings)
#include "tst_operatingsettings.moc"
