#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "FaultChecks.h"
#include "PanelFixture.h"
#include "controller/ControllerState.h"
#include "controller/MainForm.h"
#include "serial/DVComPort.h"

using Dialogs::Answer;

namespace {
const QString Lost = QStringLiteral("Communications lost. Restart?");
const QString PortGone = QStringLiteral("Port no longer available, restart?");

sim::SimConfig laserWith(const QByteArray &model, const QList<QByteArray> &settings)
{
    sim::SimConfig c;
    c.model = model;
    c.initialSettings = settings;
    return c;
}

// Holds a device the way another program would: open and locked.
class OtherProgram {
public:
    explicit OtherProgram(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK))
    {
    }
    ~OtherProgram()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool lock() { return m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0; }

private:
    int m_fd;
};
} // namespace

// The device behind the port: it vanishes, comes back as another one, power-cycles, or is
// held by another program.
class TestFaultsDevice : public QObject {
    Q_OBJECT
private slots:
    void deviceVanishes_data()
    {
        QTest::addColumn<bool>("duringPoll");
        QTest::newRow("during a poll") << true;
        QTest::newRow("between polls") << false;
    }

    // A vanished port is reported once, with its own question, by the real timers; the
    // box that stays up for a while has no second box behind it, and the program does not
    // spin meanwhile.
    void deviceVanishes()
    {
        QFETCH(bool, duringPoll);
        PanelFixture fx;
        fx.addLaser(3);
        TMainForm &form = fx.start();
        form.StatusTimer->stop();
        WireAudit audit(form);
        fx.clearWire();
        if (duringPoll)
            fx.dialogs.answers << Answer::Ignore;
        fx.dialogs.answers << Answer::Yes;
        int boxesUp = 0, mostBoxesUp = 0;
        fx.dialogs.onAsked = [&](const Dialogs::ScriptedDialogProvider::Asked &) {
            mostBoxesUp = qMax(mostBoxesUp, ++boxesUp);
            QTest::qWait(1000); // the operator reads the box; timers run
            --boxesUp;
        };

        const qint64 cpuBefore = processCpuMs();
        QElapsedTimer wall;
        wall.start();
        if (duringPoll) {
            fx.laser().setSlowReplies(30);
            QTimer::singleShot(120, &form, [&fx] { fx.laser().vanish(); });
            fx.poll();
            QVERIFY(fx.dialogs.count(Lost) <= 1);
        } else {
            fx.poll();
            fx.laser().vanish();
            form.StatusTimer->start();
        }
        QTRY_VERIFY_WITH_TIMEOUT(CS().Ending, 10000);
        const qint64 cpu = processCpuMs() - cpuBefore;
        const qint64 spent = wall.elapsed();
        qInfo("vanished port: %lld ms CPU over %lld ms", cpu, spent);
        QVERIFY2(cpu * 2 < spent, qPrintable(QStringLiteral("%1 ms CPU in %2 ms").arg(cpu).arg(spent)));

        QCOMPARE(fx.dialogs.count(PortGone), 1);
        QCOMPARE(fx.dialogs.count(Lost), duringPoll ? 1 : 0);
        QCOMPARE(mostBoxesUp, 1);
        QCOMPARE(fx.restarts, 1);
        QVERIFY(!form.StatusTimer->isActive());
        QVERIFY(!form.TaskTimer->isActive());
        VERIFY_WIRE(audit, fx.wire());
    }

    // Another laser behind the same COM number: the next poll simply reads the new one, and
    // after a restart the scan identifies it afresh.
    void newDeviceBehindTheSamePort()
    {
        PanelFixture fx;
        fx.addLaser(3, laserWith("Korvel", {"SC 5"}));
        TMainForm &form = fx.start();
        form.StatusTimer->stop();
        fx.poll();
        fx.laser(0).vanish();
        sim::SimServer &second = fx.addLaser(3, laserWith("Korvel", {"SC 9"}));
        fx.poll();
        QCOMPARE(form.ShotCountlbl->text(), QStringLiteral("Shot Count:          9"));
        QVERIFY(fx.dialogs.asked.isEmpty());

        second.vanish();
        fx.dialogs.answers << Answer::Yes;
        fx.poll();
        QCOMPARE(fx.dialogs.count(PortGone), 1);
        QCOMPARE(fx.restarts, 1);
        sim::SimServer &third = fx.addLaser(3, laserWith("MiniKorvel", {}));
        TMainForm &again = fx.restart();
        QVERIFY(!again.endedDuringStartup());
        QCOMPARE(CS().DeviceModel, QString("MiniKorvel"));
        QVERIFY(CS().ModelMini);
        QVERIFY(again.windowTitle().endsWith(" ComPort: 3"));
        third.clearTranscript();
        WireAudit audit(again);
        again.StatusTimer->stop();
        fx.poll();
        QVERIFY(third.count(";LA:TR?") == 1);
        VERIFY_WIRE(audit, third.lines());
    }

    // The laser power-cycles under the running program: polls go on, and the next refresh
    // shows the settings the laser came back with, not the ones the window still held.
    void laserRestartsAndTheRefreshShowsItsSettings()
    {
        PanelFixture fx;
        fx.addLaser(3, laserWith("Korvel", {"RR 20"}));
        TMainForm &form = fx.start();
        form.StatusTimer->stop();
        QCOMPARE(form.RepRateAdj->Value(), 20.0);
        WireAudit audit(form);
        fx.clearWire();
        form.RepRateAdj->setValue(12);
        audit.allow(";LA:RR 12.0");
        QVERIFY(fx.drainTasks());
        QCOMPARE(fx.laser().execute("RR?"), QByteArray("12.0"));

        fx.laser().restart();
        fx.poll();
        QCOMPARE(form.RepRateAdj->Value(), 12.0);
        form.Up1->trigger();
        QVERIFY(fx.drainTasks(20000));
        QCOMPARE(form.RepRateAdj->Value(), 20.0);
        fx.poll();
        QVERIFY(fx.dialogs.asked.isEmpty());
        VERIFY_WIRE(audit, fx.wire());
        QCOMPARE(fx.laser().count(";LA:RR 12.0"), 1);
    }

    // A port that another program holds is passed over by the scan without a word; the
    // port the panel holds cannot be taken by anyone else, not even by a second port
    // component of the panel itself.
    void portHeldByAnotherProgram()
    {
        PanelFixture fx;
        sim::SimServer &held = fx.addLaser(2, laserWith("Korvel", {"SC 2"}));
        fx.addLaser(3, laserWith("Korvel", {"SC 5"}));
        OtherProgram other(fx.portDir() + "/COM2");
        QVERIFY(other.lock());

        TMainForm &form = fx.start();
        QVERIFY(!form.endedDuringStartup());
        QCOMPARE(form.ComPort->Port(), 3);
        QVERIFY(held.lines().isEmpty());
        QVERIFY(fx.dialogs.asked.isEmpty());

        form.StatusTimer->stop();
        fx.poll();
        QCOMPARE(form.ShotCountlbl->text(), QStringLiteral("Shot Count:          5"));
        OtherProgram intruder(fx.portDir() + "/COM3");
        QVERIFY(!intruder.lock());
        TDVComPort second;
        second.setShowErrors(false);
        second.SetPort(3);
        QVERIFY(!second.Open());
        fx.poll();
        QVERIFY(fx.dialogs.asked.isEmpty());
        QVERIFY(held.lines().isEmpty());
    }
};

QTEST_MAIN(TestFaultsDevice)
#include "tst_faults_device.moc"
