#include <QtTest>

#include "PanelFixture.h"
#include "SimLaserState.h"
#include "controller/ControllerState.h"
#include "controller/MainForm.h"

// Laser Enable and Fire/Stop against the simulated laser, with the poll's hand-shake.
namespace {

QColor buttonColour(const TMainForm &form)
{
    return form.FireStopbtn->palette().color(QPalette::Active, QPalette::ButtonText);
}

void choose(QComboBox *selector, int index)
{
    selector->setCurrentIndex(index);
    emit selector->activated(index);
}

// A started panel whose laser is enabled and ready to fire, the timers left to the test.
TMainForm &enabledPanel(PanelFixture &fx)
{
    fx.addLaser(3);
    TMainForm &form = fx.start();
    form.StatusTimer->stop();
    form.TaskTimer->stop();
    form.LaserEnableBtn->click();
    fx.drainTasks();
    fx.poll(); // the poll right after the click leaves the controls alone
    fx.poll();
    form.StatusTimer->stop();
    return form;
}

} // namespace

class TestEnableFire : public QObject {
    Q_OBJECT
private slots:
    void enableAndDisableByHand()
    {
        PanelFixture fx;
        TMainForm &form = enabledPanel(fx);
        QVERIFY(fx.laser().withState([](sim::SimLaserState &s) { return s.enabled(); }));
        QVERIFY(form.LaserEnableBtn->isChecked());
        QVERIFY(form.FireStopbtn->isEnabled());
        QCOMPARE(fx.laser().count(";LA:EN 1"), 1);

        fx.clearWire();
        form.LaserEnableBtn->click();
        QVERIFY(fx.drainTasks());
        QCOMPARE(fx.wire(), QList<QByteArray>{";LA:EN 0"});
    }

    // The laser drops its enable: the first poll after the operator's click leaves the box
    // alone, the next clears it, and no "EN 0" goes out for that.
    void enableDroppedByTheLaser()
    {
        PanelFixture fx;
        TMainForm &form = enabledPanel(fx);
        fx.laser().execute("EN 0");
        fx.clearWire();
        fx.poll();
        QVERIFY(!form.LaserEnableBtn->isChecked());
        QVERIFY(form.LaserEnableBtn->isEnabled());
        QVERIFY(!CS().EnableClearedByPoll);
        QVERIFY(!form.FireStopbtn->isEnabled());
        QVERIFY(fx.drainTasks());
        QCOMPARE(fx.laser().count(";LA:EN 0"), 0);

        // A click the laser refuses: one poll later the box is still checked, two polls later not.
        fx.laser().forceStatus(sim::Status::ExtInterlock);
        form.LaserEnableBtn->click();
        QVERIFY(fx.drainTasks());
        QCOMPARE(fx.laser().count(";LA:EN 1"), 1);
        fx.poll();
        QVERIFY(form.LaserEnableBtn->isChecked());
        fx.poll();
        QVERIFY(!form.LaserEnableBtn->isChecked());
        QVERIFY(fx.drainTasks());
        QCOMPARE(fx.laser().count(";LA:EN 0"), 0);
    }

    void fireAndStop_data()
    {
        QTest::addColumn<int>("pulseMode");
        QTest::addColumn<int>("diodeTrigger");
        QTest::newRow("continuous, internal trigger") << 0 << 0;
        QTest::newRow("single shot, internal trigger") << 1 << 0;
        QTest::newRow("continuous, external trigger") << 0 << 1;
    }

    void fireAndStop()
    {
        QFETCH(int, pulseMode);
        QFETCH(int, diodeTrigger);
        PanelFixture fx;
        TMainForm &form = enabledPanel(fx);
        if (pulseMode != 0)
            choose(form.SystemModeSel, pulseMode);
        if (diodeTrigger != 0)
            choose(form.DiodeTriggerSel, diodeTrigger);
        QCOMPARE(form.SystemModeSel->isEnabled(), diodeTrigger == 0);
        QVERIFY(fx.drainTasks());
        fx.clearWire();

        const bool singleShot = pulseMode == 1 && diodeTrigger == 0;
        QVERIFY(form.FireStopbtn->isEnabled());
        form.FireStopbtn->click();
        QCOMPARE(form.FireStopbtn->text(), singleShot ? QStringLiteral("Fire") : QStringLiteral("Stop"));
        QCOMPARE(buttonColour(form), singleShot ? QColor(0, 128, 0) : QColor(255, 0, 0));
        QCOMPARE(form.KorvelAnimate->isAnimating(), !singleShot);
        QVERIFY(fx.drainTasks());
        QCOMPARE(fx.wire(), QList<QByteArray>{";LA:FL 1"});
        if (singleShot) {
            QVERIFY(!CS().FireRequested);
            return;
        }

        // Polls while the laser emits (internal) or waits for its trigger (external) keep "Stop".
        for (int i = 0; i < 3; ++i) {
            fx.poll();
            QCOMPARE(form.FireStopbtn->text(), QStringLiteral("Stop"));
        }
        QVERIFY(CS().FireRequested);

        fx.clearWire();
        form.FireStopbtn->click();
        QCOMPARE(form.FireStopbtn->text(), QStringLiteral("Fire"));
        QCOMPARE(buttonColour(form), QColor(0, 128, 0));
        QVERIFY(!form.KorvelAnimate->isAnimating());
        QCOMPARE(form.KorvelAnimate->currentFrame(), 12);
        QVERIFY(fx.drainTasks());
        QCOMPARE(fx.wire(), QList<QByteArray>{";LA:FL 0"});
    }

    // Emission that ends on the laser's side turns the button back to "Fire" at the next poll.
    void pollEndsStopWhenTheLaserStops()
    {
        PanelFixture fx;
        TMainForm &form = enabledPanel(fx);
        form.FireStopbtn->click();
        QVERIFY(fx.drainTasks());
        fx.poll();
        fx.poll();
        QCOMPARE(form.FireStopbtn->text(), QStringLiteral("Stop"));
        fx.laser().execute("FL 0");
        fx.poll();
        QCOMPARE(form.FireStopbtn->text(), QStringLiteral("Fire"));
        QVERIFY(!form.KorvelAnimate->isAnimating());
        QVERIFY(!CS().FireRequested);
    }

    void lockedLaserWaitsForUnlock_data()
    {
        QTest::addColumn<QByteArray>("model");
        QTest::addColumn<bool>("waits");
        QTest::newRow("MiniKorvel") << QByteArray("MiniKorvel") << true;
        QTest::newRow("Korvel") << QByteArray("Korvel") << false;
        QTest::newRow("uKorvel") << QByteArray("uKorvel") << false;
        QTest::newRow("Vantor-100") << QByteArray("Vantor-100") << false;
    }

    // A laser with a password: only the mini waits for the unlock, where checking the box sends
    // nothing and leaves the unlock to the task run; the other models enable at once.
    void lockedLaserWaitsForUnlock()
    {
        QFETCH(QByteArray, model);
        QFETCH(bool, waits);
        PanelFixture fx;
        sim::SimConfig c;
        c.model = model;
        c.password = "secret";
        fx.addLaser(3, c);
        TMainForm &form = fx.start();
        form.TaskTimer->stop();
        QVERIFY(!CS().LaserUnlocked);
        fx.clearWire();
        form.LaserEnableBtn->click();
        QCOMPARE(CS().LaserEnablePending, waits);
        if (waits) {
            QVERIFY(CS().TaskQueue.isEmpty());
            QCOMPARE(fx.laser().count(";LA:EN 1"), 0);
        } else {
            QVERIFY(fx.drainTasks());
            QCOMPARE(fx.laser().count(";LA:EN 1"), 1);
        }
    }
};

QTEST_MAIN(TestEnableFire)
#include "tst_enablefire.moc"
