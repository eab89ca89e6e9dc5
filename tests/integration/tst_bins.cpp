/*
 * Exercises the Storage menu against one simulated laser, with timed polls turned off. A save
 * queues a single "SV" line. A restore sets a pending job, and the task run later carries it out:
 * it sends "RC" and then reloads every control with queries only. Each test clears the start-up
 * traffic where needed, lets drainTasks run the queued work, and reads what went out on the wire.
 */
#include <QtTest>

#include "PanelFixture.h"
#include "controller/ControllerState.h"
#include "controller/MainForm.h"

// The Storage menu against a simulated laser: saves are queued lines, a restore sends its
// "RC" line and reloads every control.
class TestBins : public QObject {
    Q_OBJECT

private slots:
    void saveToBinQueuesOneLine()
    {
        PanelFixture fx;
        fx.addLaser(3);
        TMainForm &form = fx.start(PanelFixture::withoutTimedPolls());
        const double repRate = form.RepRateAdj->Value();
        // This drops the start-up load, so only the save's line is compared.
        fx.clearWire();
        form.SaveBin3->trigger();
        QVERIFY(fx.drainTasks());
        QCOMPARE(fx.wire(), QList<QByteArray>{";LA:SV 3"});
        // A save does not reload the controls or leave a restore pending.
        QCOMPARE(form.RepRateAdj->Value(), repRate);
        QVERIFY(!CS().RestoreBinPending);
    }

    // A restore only sets a pending job; a request that asked for it still learns its end, under
    // its ticket, once the task run has sent "RC" and reloaded (a refresh likewise, with no line).
    void ticketedPendingJobReportsItsEnd_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::addColumn<QString>("line");
        QTest::newRow("restore bin 3") << true << ";LA:RC 3";
        QTest::newRow("refresh") << false << "";
    }

    void ticketedPendingJobReportsItsEnd()
    {
        QFETCH(bool, restore);
        QFETCH(QString, line);
        PanelFixture fx;
        fx.addLaser(3);
        TMainForm &form = fx.start(PanelFixture::withoutTimedPolls());
        QSignalSpy done(&form, &TMainForm::queuedLineDone);
        // queueWithTicket reports one line for the job. Its queuedLineDone signal carries ticket 7
        // as its first argument, and it fires only once drainTasks has run the job.
        const int lines = form.queueWithTicket(7, 1, [&] {
            if (restore)
                form.RestoreBinClick(3);
            else
                form.Up1Click();
        });
        QCOMPARE(lines, 1);
        QVERIFY(done.isEmpty());
        QVERIFY(fx.drainTasks());
        QCOMPARE(done.count(), 1);
        QCOMPARE(done.at(0).at(0).toULongLong(), quint64(7));
        // For a restore the reported line is ";LA:RC 3"; a refresh reports an empty line.
        QCOMPARE(done.at(0).at(1).toString(), line);
        QCOMPARE(done.at(0).at(3).toInt(), int(TMainForm::LineEnd::Answered));
        QCOMPARE(fx.laser().count(";LA:RC 3"), restore ? 1 : 0);
    }

    void laterRestoreChoiceReplacesTheFirst()
    {
        PanelFixture fx;
        fx.addLaser(3);
        TMainForm &form = fx.start(PanelFixture::withoutTimedPolls());
        fx.clearWire();
        // Two restore choices are made before the task run, and only the second one reaches the
        // laser.
        form.RestoreBin2->trigger();
        form.RestoreBin5->trigger();
        // Choosing a restore starts the task timer that will carry it out.
        QVERIFY(form.TaskTimer->isActive());
        QVERIFY(fx.drainTasks());
        const QList<QByteArray> wire = fx.wire();
        QVERIFY(wire.size() > 10);
        QCOMPARE(wire.first(), QByteArray(";LA:RC 5"));
        QCOMPARE(fx.laser().count(";LA:RC 2"), 0);
        // The full load follows, and nothing it puts into the controls is sent back.
        QVERIFY(wire.contains(";LA:ID?"));
        QVERIFY(wire.contains(";LA:RR?"));
        // After the "RC" line every line is a query, so the reloaded values are not written back
        // to the laser.
        for (const QByteArray &line : wire.mid(1))
            QVERIFY2(line.endsWith('?'), line.constData());
        QVERIFY(form.StatusTimer->isActive());
    }

    void restoredValuesShowInTheControls()
    {
        PanelFixture fx;
        sim::SimServer &laser = fx.addLaser(3);
        // Bin 4 is saved with RR 20 and DC 3.5, and then the live settings change to 10 and 2.
        // Start-up therefore shows 10, and restoring bin 4 brings back 20 and 3.5.
        laser.execute("RR 20");
        laser.execute("DC 3.5");
        laser.execute("SV 4");
        laser.execute("RR 10");
        laser.execute("DC 2");
        TMainForm &form = fx.start(PanelFixture::withoutTimedPolls());
        QCOMPARE(form.RepRateAdj->Value(), 10.0);
        form.RestoreBin4->trigger();
        QVERIFY(fx.drainTasks());
        QCOMPARE(form.RepRateAdj->Value(), 20.0);
        QCOMPARE(form.DiodeCurrentAdj->Value(), 3.5);
        QCOMPARE(CS().RepRate, 20.0);
    }

    void defaultBinRestoresBinZero()
    {
        PanelFixture fx;
        fx.addLaser(3);
        TMainForm &form = fx.start(PanelFixture::withoutTimedPolls());
        // The timer is stopped first, so the check below proves that DefaultBin0 is what starts
        // it.
        form.TaskTimer->stop();
        fx.clearWire();
        form.DefaultBin0->trigger();
        QCOMPARE(CS().RestoreBinNumber, 0);
        QVERIFY(form.TaskTimer->isActive());
        QVERIFY(fx.drainTasks());
        QCOMPARE(fx.wire().first(), QByteArray(";LA:RC 0"));
    }
};

QTEST_MAIN(TestBins)
#include "tst_bins.moc"
