#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

#include "FaultChecks.h"
#include "PanelFixture.h"
#include "controller/ControllerState.h"
#include "controller/MainForm.h"
#include "serial/DVComPort.h"

using Dialogs::Answer;

Q_DECLARE_METATYPE(sim::GarbageMode)

namespace {
const QString Lost = QStringLiteral("Communications lost. Restart?");

// A laser whose shot and status words are known, so a reply taken for the wrong question
// shows in the window.
sim::SimConfig knownLaser()
{
    sim::SimConfig c;
    c.initialSettings = {"SC 5", "RR 20"};
    return c;
}

const QString FiveShots = QStringLiteral("Shot Count:          5");

// The window after start-up, with polls driven by the test.
TMainForm &startPanel(PanelFixture &fx)
{
    fx.addLaser(3, knownLaser());
    TMainForm &form = fx.start();
    form.StatusTimer->stop();
    fx.clearWire();
    return form;
}

void answerIgnore(PanelFixture &fx, int n)
{
    for (int i = 0; i < n; ++i)
        fx.dialogs.answers << Answer::Ignore;
}

// The reply half of the last terminal exchange, without its time stamp.
QString lastTerminalReply(TMainForm &form)
{
    return form.ResponseList->lineText(form.ResponseList->lineCount() - 1).mid(15);
}
} // namespace

// Faults on the serial line between the panel and the laser: silence, slow, split, late,
// doubled and garbled replies, endless streams and a laser that stops reading.
class TestFaultsLink : public QObject {
    Q_OBJECT
private slots:
    // The scan runs without events and without boxes: a silent laser is passed over, and
    // the only question is whether to try again.
    void silentLaserDuringTheScan()
    {
        PanelFixture fx;
        sim::SimServer &laser = fx.addLaser(3);
        laser.setSilent(true);
        fx.dialogs.answers << Answer::No;
        TMainForm &form = fx.start();
        QVERIFY(form.endedDuringStartup());
        QCOMPARE(fx.dialogs.asked.size(), 1);
        QVERIFY(fx.dialogs.asked.first().text.startsWith("No device found. Try to reconnect?"));
        QCOMPARE(laser.lines(), (QList<QByteArray>{";LC:SEC 4061739", ";LA:EC 0", ";LA:ID?"}));
    }

    // In operation every exchange that gets no reply asks once; Ignore goes on to the next
    // exchange; the window keeps running events meanwhile, and an operator change made
    // during the silent poll still goes out, once, with its prefix.
    void silentLaserInOperation()
    {
        PanelFixture fx;
        TMainForm &form = startPanel(fx);
        form.ComPort->SetResponseTime(150);
        WireAudit audit(form);
        answerIgnore(fx, 60);
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start(10);
        QTimer::singleShot(100, &form, [&audit] { audit.queue(QStringLiteral("RR 12.0")); });

        fx.laser().setSilent(true);
        fx.poll();
        const int pollLines = int(fx.wire().size());
        QVERIFY(pollLines >= 12);
        QCOMPARE(fx.dialogs.count(Lost), pollLines);
        QVERIFY2(ticks >= pollLines, qPrintable(QString::number(ticks)));
        QVERIFY(!CS().StatusUpdateRunning);
        QVERIFY(form.StatusTimer->isActive());
        QVERIFY(fx.drainTasks());
        QCOMPARE(fx.dialogs.count(Lost), int(fx.wire().size()));
        QVERIFY(!form.TaskTimer->isActive()); // idle: the task timer runs only while work waits

        fx.laser().setSilent(false);
        const int boxes = int(fx.dialogs.asked.size());
        form.StatusTimer->stop();
        fx.poll();
        QCOMPARE(fx.dialogs.asked.size(), boxes);
        QCOMPARE(form.ShotCountlbl->text(), FiveShots);
        VERIFY_WIRE(audit, fx.wire());
    }

    // Every byte of each reply in its own write, the CR last and alone: the read completes
    // on the CR, so the poll and a full reload read the right values without a box.
    void replyByteByByte()
    {
        PanelFixture fx;
        TMainForm &form = startPanel(fx);
        WireAudit audit(form);
        fx.laser().setByteWise(true, 2);
        fx.poll();
        QCOMPARE(form.ShotCountlbl->text(), FiveShots);
        form.RepRateAdj->setValue(10);
        QVERIFY(fx.drainTasks());
        form.Up1->trigger();
        QVERIFY(fx.drainTasks(30000));
        QCOMPARE(form.RepRateAdj->Value(), 10.0);
        QVERIFY(fx.dialogs.asked.isEmpty());
        audit.allow(";LA:RR 10.0");
        VERIFY_WIRE(audit, fx.wire());
        QCOMPARE(fx.laser().count(";LA:RR 10.0"), 1);
    }

    void replyAtTheEdgeOfTheResponseTime_data()
    {
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<bool>("timedOut");
        QTest::newRow("4.9 s: accepted") << 4900 << false;
        QTest::newRow("5.1 s: time-out") << 5100 << true;
    }

    // The real response time of normal operation. A reply that comes after the time-out is
    // not taken as the answer to the poll that follows at once.
    void replyAtTheEdgeOfTheResponseTime()
    {
        QFETCH(int, delayMs);
        QFETCH(bool, timedOut);
        PanelFixture fx;
        TMainForm &form = startPanel(fx);
        QCOMPARE(form.ComPort->ResponseTime(), 5000u);
        WireAudit audit(form);
        answerIgnore(fx, 1);
        fx.laser().setSlowReplies(delayMs);
        audit.queue(QStringLiteral("BC 7"));
        QVERIFY(fx.drainTasks(15000));
        QCOMPARE(fx.dialogs.count(Lost), timedOut ? 1 : 0);
        QCOMPARE(lastTerminalReply(form), timedOut ? QString() : QStringLiteral("OK"));

        fx.laser().setSlowReplies(0);
        fx.poll();
        QCOMPARE(form.ShotCountlbl->text(), FiveShots);
        QCOMPARE(fx.dialogs.count(Lost), timedOut ? 1 : 0);
        VERIFY_WIRE(audit, fx.wire());
    }

    // A laser that holds each reply until the next line arrives: after the time-out the held
    // reply comes together with the next one, and only the next one counts.
    void lateReplyIsNotTheNextAnswer()
    {
        PanelFixture fx;
        TMainForm &form = startPanel(fx);
        form.ComPort->SetResponseTime(200);
        WireAudit audit(form);
        answerIgnore(fx, 1);
        fx.laser().setLateReply(true);
        audit.queue(QStringLiteral("BC 7"));
        QVERIFY(fx.drainTasks());
        QCOMPARE(fx.dialogs.count(Lost), 1);
        fx.laser().setLateReply(false);
        fx.poll();
        QCOMPARE(form.ShotCountlbl->text(), FiveShots);
        QCOMPARE(fx.dialogs.count(Lost), 1);
        VERIFY_WIRE(audit, fx.wire());
    }

    void garbageReplies_data()
    {
        QTest::addColumn<sim::GarbageMode>("mode");
        QTest::newRow("NUL, 0xFF and noise before each reply") << sim::GarbageMode::Before;
        QTest::newRow("noise instead of each reply") << sim::GarbageMode::Instead;
    }

    // Noise (NUL and 0xFF among it) counts as an unreadable value; nothing is asked, nothing
    // extra is sent, and the values come back once the line is clean.
    void garbageReplies()
    {
        QFETCH(sim::GarbageMode, mode);
        PanelFixture fx;
        TMainForm &form = startPanel(fx);
        WireAudit audit(form);
        fx.laser().setGarbage(mode);
        fx.poll();
        audit.queue(QStringLiteral("BC 3"));
        QVERIFY(fx.drainTasks());
        fx.poll();
        QVERIFY(fx.dialogs.asked.isEmpty());
        QVERIFY(form.SystemStatuslbl->text().startsWith("Status: "));
        fx.laser().setGarbage(sim::GarbageMode::Off);
        fx.poll();
        QCOMPARE(form.ShotCountlbl->text(), FiveShots);
        VERIFY_WIRE(audit, fx.wire());
    }

    void bytesAfterTheReply_data()
    {
        QTest::addColumn<bool>("doubled");
        QTest::newRow("every reply twice") << true;
        QTest::newRow("noise after the CR") << false;
    }

    // What follows the CR belongs to no question: the reply is the line up to the CR, and
    // the leftovers never become the next answer.
    void bytesAfterTheReply()
    {
        QFETCH(bool, doubled);
        PanelFixture fx;
        TMainForm &form = startPanel(fx);
        WireAudit audit(form);
        if (doubled)
            fx.laser().setDoubleReply(true);
        else
            fx.laser().setTrailingBytes(true);
        fx.poll();
        QCOMPARE(form.ShotCountlbl->text(), FiveShots);
        const quint32 status = fx.laser().statusWord();
        QCOMPARE(form.SystemStatuslbl->text(), QStringLiteral("Status: %1").arg(status));
        form.RepRateAdj->setValue(15);
        QVERIFY(fx.drainTasks());
        QCOMPARE(lastTerminalReply(form), QStringLiteral("OK"));
        form.Up1->trigger();
        QVERIFY(fx.drainTasks(20000));
        QCOMPARE(form.RepRateAdj->Value(), 15.0);
        QVERIFY(fx.dialogs.asked.isEmpty());
        audit.allow(";LA:RR 15.0");
        VERIFY_WIRE(audit, fx.wire());
        QCOMPARE(fx.laser().count(";LA:RR 15.0"), 1);
    }

    // Bytes without end and never a CR: each read ends at its time-out with a bounded reply,
    // memory stays flat, and the link works again once the stream stops.
    void endlessStreamWithoutCr()
    {
        PanelFixture fx;
        TMainForm &form = startPanel(fx);
        form.ComPort->SetResponseTime(150);
        WireAudit audit(form);
        answerIgnore(fx, 60);
        fx.laser().setSilent(true);
        fx.laser().setFlood(true);
        fx.poll();
        const qint64 before = residentKb();
        fx.poll();
        fx.poll();
        const qint64 after = residentKb();
        qInfo("flooded polls: %d boxes, %d lines", int(fx.dialogs.count(Lost)), int(fx.wire().size()));
        QVERIFY(fx.dialogs.count(Lost) >= 3 * 12);
        QVERIFY2(after - before < 16 * 1024, qPrintable(QStringLiteral("%1 kB -> %2 kB").arg(before).arg(after)));
        qInfo("resident memory over two flooded polls: %lld kB -> %lld kB", before, after);

        fx.laser().setFlood(false);
        fx.laser().setSilent(false);
        QTest::qWait(100);
        const int boxes = int(fx.dialogs.asked.size());
        fx.poll();
        QCOMPARE(fx.dialogs.asked.size(), boxes);
        QCOMPARE(form.ShotCountlbl->text(), FiveShots);
        VERIFY_WIRE(audit, fx.wire());
    }

    // A laser that stops reading while a terminal line longer than the line can hold goes
    // out: the write gives up after its bound instead of hanging, the exchange asks once, the
    // program does not spin, and the polls are right again once the laser reads.
    void laserStopsReading()
    {
        PanelFixture fx;
        TMainForm &form = startPanel(fx);
        form.ComPort->SetResponseTime(100);
        WireAudit audit(form);
        answerIgnore(fx, 60);
        fx.laser().setStopReading(true);
        CS().TerminalCommandPending = true;
        form.QueuedCommandToPort(QString(64 * 1024, QLatin1Char('x')), true);
        const qint64 cpuBefore = processCpuMs();
        QElapsedTimer clock;
        clock.start();
        QVERIFY(fx.drainTasks(30000));
        const qint64 spent = clock.elapsed();
        const qint64 cpu = processCpuMs() - cpuBefore;
        qInfo("blocked drain: %lld ms, %lld ms CPU", spent, cpu);
        QVERIFY(spent >= TDVComPort::WriteTimeoutMs);
        QVERIFY2(spent < TDVComPort::WriteTimeoutMs + 5000, qPrintable(QString::number(spent)));
        QVERIFY(cpu * 2 < spent);
        QCOMPARE(fx.dialogs.count(Lost), 1);
        QVERIFY(!form.TaskTimer->isActive()); // idle: the task timer runs only while work waits
        QVERIFY(!CS().TasksRunning);

        // What the laser took of the cut line is its own loss and may spoil the first line
        // after it; from then on the exchanges are whole.
        fx.laser().setStopReading(false);
        QTest::qWait(200);
        fx.poll();
        fx.clearWire();
        const int boxes = int(fx.dialogs.asked.size());
        fx.poll();
        QCOMPARE(fx.dialogs.asked.size(), boxes);
        QCOMPARE(form.ShotCountlbl->text(), FiveShots);
        VERIFY_WIRE(audit, fx.wire());
    }
};

QTEST_MAIN(TestFaultsLink)
#include "tst_faults_link.moc"
