#include <QtTest>

#include "PanelFixture.h"
#include "controller/ControllerState.h"
#include "controller/MainForm.h"
#include "serial/DVComPort.h"

// The command queue and the task run: each line keeps its kind, none is lost, the run keeps
// away from a waiting read and from the poll, and closing stops the laser.
class TestTaskQueue : public QObject {
    Q_OBJECT
private slots:
    // A terminal line and an operator setting in one drain: the terminal line goes out as
    // typed, the setting with its prefix.
    void rawAndPrefixedLinesInOneDrain()
    {
        PanelFixture fx;
        fx.addLaser(3);
        TMainForm &form = fx.start();
        form.StatusTimer->stop();
        form.TaskTimer->stop();
        fx.clearWire();
        CS().TerminalCommandPending = true;
        form.QueuedCommandToPort(QStringLiteral(";LA:PM?"), true);
        form.RepRateAdj->setValue(12);
        form.QueuedCommandToPort(QStringLiteral("BC?"), true);
        QVERIFY(fx.drainTasks());
        QCOMPARE(fx.wire(), (QList<QByteArray>{";LA:PM?", ";LA:RR 12.0", "BC?"}));
        QVERIFY(!CS().TerminalCommandPending);
    }

    // The task timer runs only while work waits: each kind of work starts a run on its own,
    // also when it comes during a poll (then right after the poll), and the timer stops once
    // the run leaves nothing behind.
    void eachJobStartsItsRun_data()
    {
        QTest::addColumn<QString>("job");
        QTest::addColumn<bool>("duringPoll");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("setting") << "setting" << false << QByteArray(";LA:RR 12.0");
        QTest::newRow("setting during a poll") << "setting" << true << QByteArray(";LA:RR 12.0");
        QTest::newRow("bin restore") << "restore" << false << QByteArray(";LA:RC 3");
        QTest::newRow("refresh during a poll") << "refresh" << true << QByteArray(";LA:SEC?");
        QTest::newRow("enable on a locked laser") << "enable" << false << QByteArray(";LA:PW?");
        QTest::newRow("unlock chosen during a poll") << "unlock" << true << QByteArray(";LA:PW?");
        QTest::newRow("close during a poll") << "close" << true << QByteArray(";LA:FL 0");
    }

    void eachJobStartsItsRun()
    {
        QFETCH(QString, job);
        QFETCH(bool, duringPoll);
        QFETCH(QByteArray, line);
        PanelFixture fx;
        sim::SimConfig config;
        if (job == "enable" || job == "unlock") {
            config.model = "MiniKorvel";
            config.password = "s3cret";
        }
        fx.addLaser(3, config);
        TMainForm &form = fx.start(PanelFixture::withoutTimedPolls());
        QVERIFY(!form.TaskTimer->isActive());
        const auto request = [&] {
            if (job == "setting")
                form.RepRateAdj->setValue(12);
            else if (job == "restore")
                form.RestoreBin3->trigger();
            else if (job == "refresh")
                form.Up1->trigger();
            else if (job == "enable")
                form.LaserEnableBtn->click();
            else if (job == "unlock")
                form.UnlockLaserMenuClick();
            else
                form.close();
        };
        fx.clearWire();
        if (duringPoll) {
            fx.laser().setSlowReplies(20);
            // The request comes as a window event while the poll waits for its second reply,
            // however slowly the machine runs the first exchange.
            bool armed = false;
            const auto afterFirstReply = connect(&form, &TMainForm::wireLine, &form, [&](bool sent) {
                if (sent || armed)
                    return;
                armed = true;
                QTimer::singleShot(0, &form, [&] {
                    QVERIFY(CS().StatusUpdateRunning);
                    request();
                });
            });
            fx.poll();
            disconnect(afterFirstReply);
            fx.laser().setSlowReplies(0);
            QVERIFY(fx.wire().size() > 1);
            // A job waits for the poll's end; the closing request's stop goes out inside it.
            QCOMPARE(fx.laser().count(line), job == "close" ? 1 : 0);
        } else {
            request();
        }
        QTRY_COMPARE(fx.laser().count(line), 1);
        if (job == "close") {
            QTRY_VERIFY(CS().Ending);
            return;
        }
        QTRY_VERIFY(!CS().TasksRunning);
        QVERIFY(!CS().TaskQueued && !CS().RestoreBinPending && !CS().RefreshPending && !CS().LaserEnablePending);
        QVERIFY(!form.TaskTimer->isActive());
    }

    // A handler that runs while the drain waits for a reply queues a line that still goes out.
    void lineQueuedDuringADrainIsSent()
    {
        PanelFixture fx;
        fx.addLaser(3);
        TMainForm &form = fx.start();
        form.StatusTimer->stop();
        form.TaskTimer->stop();
        fx.laser().setSlowReplies(40);
        fx.clearWire();
        form.BurstCountAdj->setValue(5);
        form.RepRateAdj->setValue(11);
        QTimer::singleShot(20, &form, [&form] {
            QVERIFY(CS().TasksRunning);
            form.BurstCountAdj->setValue(6);
        });
        form.ProcessTasks();
        QVERIFY(fx.drainTasks());
        QCOMPARE(fx.wire(), (QList<QByteArray>{";LA:BC 5", ";LA:RR 11.0", ";LA:BC 6"}));
    }

    void moreThanHundredLinesKeepTheirOrder()
    {
        PanelFixture fx;
        fx.addLaser(3);
        TMainForm &form = fx.start();
        form.StatusTimer->stop();
        form.TaskTimer->stop();
        fx.clearWire();
        QList<QByteArray> expected;
        for (int n = 1; n <= 150; ++n) {
            form.QueuedCommandToPort(QStringLiteral("BC %1").arg(n));
            expected << ";LA:BC " + QByteArray::number(n);
        }
        QCOMPARE(CS().TaskQueue.size(), 150);
        QVERIFY(fx.drainTasks(20000));
        QCOMPARE(fx.wire(), expected);
        QCOMPARE(fx.laser().execute("BC?"), QByteArray("150"));
    }

    // The energy-mode read-back waits for its reply while the task timer fires: the drain
    // must wait too, or the "EM" line would meet a busy port and be lost.
    void noDrainWhileAReadWaits()
    {
        PanelFixture fx;
        sim::SimConfig c;
        c.attenuator = true;
        fx.addLaser(3, c);
        TMainForm &form = fx.start();
        form.StatusTimer->stop();
        fx.laser().setSlowReplies(60);
        fx.clearWire();
        form.EnergyModeSel->setCurrentIndex(2);
        emit form.EnergyModeSel->activated(2);
        fx.laser().setSlowReplies(0);
        QTRY_COMPARE(fx.laser().count(";LA:EM 2"), 1);
        QCOMPARE(fx.wire(), (QList<QByteArray>{";LA:AT?", ";LA:EM 2"}));
    }

    // Closing while the poll waits for a reply: the poll stops at its next step, queued lines
    // go out, then "FL 0", and the program ends.
    void closeDuringAPollEndsWithStop()
    {
        PanelFixture fx;
        fx.addLaser(3);
        TMainForm &form = fx.start();
        form.StatusTimer->stop();
        fx.laser().setSlowReplies(20);
        QTimer::singleShot(50, &form, [&form] {
            form.RepRateAdj->setValue(13);
            form.close();
        });
        fx.clearWire();
        fx.poll();
        QVERIFY(CS().Closing);
        QVERIFY(!CS().StatusUpdateRunning);
        QCOMPARE(fx.laser().count(";LA:SS?"), 0);
        QTRY_VERIFY(CS().Ending);
        const QList<QByteArray> wire = fx.wire();
        QCOMPARE(wire.mid(wire.size() - 2), (QList<QByteArray>{";LA:RR 13.0", ";LA:FL 0"}));
        QVERIFY(!form.StatusTimer->isActive());
        QVERIFY(!form.TaskTimer->isActive());
    }

    // File > Exit takes the same way out.
    void exitMenuStopsTheLaser()
    {
        PanelFixture fx;
        fx.addLaser(3);
        TMainForm &form = fx.start();
        fx.clearWire();
        form.Exit1->trigger();
        QTRY_VERIFY(CS().Ending);
        QCOMPARE(fx.wire().last(), QByteArray(";LA:FL 0"));
    }
};

QTEST_MAIN(TestTaskQueue)
#include "tst_taskqueue.moc"
