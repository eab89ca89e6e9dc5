#include <QTimer>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FaultChecks.h"
#include "PanelFixture.h"
#include "TemporaryCurrentDir.h"
#include "app/CommandLine.h"
#include "controller/ControllerState.h"
#include "controller/MainForm.h"
#include "controller/RecordFileNames.h"
#include "serial/DVComPort.h"

using Dialogs::Answer;
using Asked = Dialogs::ScriptedDialogProvider::Asked;

namespace {
const QString Lost = QStringLiteral("Communications lost. Restart?");
const QString LogMessage = QStringLiteral(
    "Log file cannot be written to. Please run program from writable location. Logging will be disabled.");
const QString DataMessage = QStringLiteral(
    "Data file cannot be written to. Please run program from writable location. Logging will be disabled.");

// USERNAME for the life of one test.
struct UserName {
    QByteArray old = qgetenv("USERNAME");
    explicit UserName(const QByteArray &name) { qputenv("USERNAME", name); }
    ~UserName()
    {
        if (old.isNull())
            qunsetenv("USERNAME");
        else
            qputenv("USERNAME", old);
    }
};

QList<QByteArray> commandsOn(const QList<QByteArray> &wire)
{
    QList<QByteArray> out;
    for (const QByteArray &l : wire)
        if (!(l.startsWith(";LA:") && l.endsWith('?') && !l.contains(' ')))
            out << l;
    return out;
}

sim::SimConfig lockedMini()
{
    sim::SimConfig c;
    c.model = "MiniKorvel";
    c.password = "s3cret";
    return c;
}
} // namespace

// What the operator does while the laser misbehaves or the machine refuses: closing at
// awkward moments, files that cannot be written, odd user names, wrong codes.
class TestFaultsOperator : public QObject {
    Q_OBJECT
private slots:
    void closeWhileWaiting_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::newRow("during the loss box") << "loss box";
        QTest::newRow("during a fault box") << "fault box";
        QTest::newRow("during the settings load") << "load";
    }

    // Closing at any of these moments ends the program; the laser, which still listens, is
    // told to stop firing at once, ahead of a line the operator queued in a box just before;
    // that line still goes out, and the stop comes again as the last line after it.
    void closeWhileWaiting()
    {
        QFETCH(QString, moment);
        PanelFixture fx;
        fx.addLaser(3);
        TMainForm &form = fx.start();
        form.StatusTimer->stop();
        form.ComPort->SetResponseTime(150);
        WireAudit audit(form);
        audit.allow(";LA:FL 0");
        fx.clearWire();
        fx.dialogs.onAsked = [&](const Asked &a) {
            if (a.text == Lost)
                fx.laser().setSilent(false);
            audit.queue(QStringLiteral("BC 4"));
            form.close();
        };
        if (moment == "loss box") {
            fx.dialogs.answers << Answer::Ignore;
            fx.laser().setSilent(true);
            fx.poll();
            QCOMPARE(fx.dialogs.count(Lost), 1);
            // The poll stopped after the unanswered query; the stop went out while the box waited.
            QCOMPARE(fx.wire(), (QList<QByteArray>{";LA:SC?", ";LA:FL 0"}));
        } else if (moment == "fault box") {
            fx.laser().forceStatus(sim::Status::PowerFail);
            fx.poll();
            QCOMPARE(fx.dialogs.count("Electrical Fault"), 1);
        } else {
            fx.laser().setSlowReplies(10);
            // (A line queued now would be dropped: the load holds commands back while it
            // fills the controls.)
            QTimer::singleShot(150, &form, [&form] { form.close(); });
            form.Up1->trigger();
            form.ProcessTasks();
        }
        QVERIFY(CS().Closing);
        QVERIFY(!CS().StatusUpdateRunning);
        QTRY_VERIFY(CS().Ending);
        const QList<QByteArray> wire = fx.wire();
        QCOMPARE(wire.last(), QByteArray(";LA:FL 0"));
        const bool queuedWentOut = wire.contains(";LA:BC 4");
        if (queuedWentOut)
            QVERIFY(wire.indexOf(";LA:FL 0") < wire.indexOf(";LA:BC 4"));
        QCOMPARE(wire.count(";LA:FL 0"), queuedWentOut ? 2 : 1);
        QVERIFY(!form.StatusTimer->isActive());
        QVERIFY(!form.TaskTimer->isActive());
        VERIFY_WIRE(audit, wire);
    }

    void recordFileCannotBeWritten_data()
    {
        QTest::addColumn<bool>("log");
        QTest::addColumn<bool>("fullDisk");
        QTest::newRow("log, disk full at the first line") << true << true;
        QTest::newRow("data, disk full at the first line") << false << true;
        QTest::newRow("log, read-only folder") << true << false;
        QTest::newRow("data, read-only folder") << false << false;
    }

    // Switched on from the menu into a folder or a disk that refuses it: the message, once,
    // the entry unchecked, the flag clear, and the poll goes on.
    void recordFileCannotBeWritten()
    {
        QFETCH(bool, log);
        QFETCH(bool, fullDisk);
        TemporaryCurrentDir cwd;
        PanelFixture fx;
        fx.addLaser(3);
        TMainForm &form = fx.start(PanelFixture::withoutTimedPolls({}));
        form.StatusTimer->stop();
        WireAudit audit(form);
        fx.clearWire();
        const QString name = log ? RecordFileNames::logFile(CS().LogUserName, CS().LogTimeStamp)
                                 : RecordFileNames::dataFile(CS().LogUserName, CS().LogTimeStamp);
        QString folder = cwd.dir.path() + "/readonly";
        if (fullDisk) {
            QVERIFY(QFile::link("/dev/full", name));
        } else {
            QVERIFY(QDir().mkdir(folder));
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
            // Permission bits do not stop root; a folder of /proc refuses new files to anyone.
            if (::geteuid() == 0)
                folder = QStringLiteral("/proc/self");
            QVERIFY(QDir::setCurrent(folder));
        }

        (log ? form.EnableLoggingMenu : form.EnableDataCollectionMenu)->trigger();
        const QString message = log ? LogMessage : DataMessage;
        QTRY_COMPARE(fx.dialogs.count(message), 1);
        QCOMPARE(fx.dialogs.asked.size(), 1);
        QVERIFY(!CS().CommLogEnabled);
        QVERIFY(!CS().DataCollectionEnabled);
        QVERIFY(!form.EnableLoggingMenu->isChecked());
        QVERIFY(!form.EnableDataCollectionMenu->isChecked());
        fx.poll();
        fx.poll();
        QVERIFY(fx.drainTasks());
        QCOMPARE(fx.dialogs.asked.size(), 1);
        QCOMPARE(fx.laser().count(";LA:SS?"), 2);
        QVERIFY(!form.TaskTimer->isActive()); // idle: the task timer runs only while work waits
        VERIFY_WIRE(audit, fx.wire());
        QDir::setCurrent(cwd.dir.path());
        QVERIFY(QDir(cwd.dir.path()).entryList(QDir::Files | QDir::System).size() <= 1);
    }

    void hostileUserName_data()
    {
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<bool>("refused");
        QTest::newRow("folders and line breaks") << QByteArray("../..\\x/\r\n\t") << false;
        QTest::newRow("shell and wildcard characters") << QByteArray("*?<>|:\"$(rm -rf x);`id`") << false;
        QTest::newRow("not Latin") << QByteArray("\xe6\x97\xa5\xe6\x9c\xac") << false;
        QTest::newRow("invalid UTF-8") << QByteArray("\xff\xfe\x80") << false;
        QTest::newRow("longer than a file name may be") << QByteArray(300, 'a') << true;
    }

    // The user name only ever names files in the current folder; one the file system refuses
    // gives the two messages and nothing else.
    void hostileUserName()
    {
        QFETCH(QByteArray, user);
        QFETCH(bool, refused);
        TemporaryCurrentDir cwd;
        QTemporaryDir outside;
        QVERIFY(QDir::setCurrent(outside.path()));
        QVERIFY(QDir().mkdir("work"));
        QVERIFY(QDir::setCurrent("work"));
        UserName name(user);
        PanelFixture fx;
        fx.addLaser(3);
        TMainForm &form = fx.start(PanelFixture::withoutTimedPolls({"-log", "-data"}));
        QVERIFY(!form.endedDuringStartup());
        form.StatusTimer->stop();
        WireAudit audit(form);
        fx.clearWire();
        fx.poll();
        QVERIFY(fx.drainTasks());

        const QStringList here = QDir::current().entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"work"});
        if (refused) {
            QCOMPARE(fx.dialogs.count(LogMessage), 1);
            QCOMPARE(fx.dialogs.count(DataMessage), 1);
            QVERIFY(here.isEmpty());
        } else {
            QVERIFY(fx.dialogs.asked.isEmpty());
            QCOMPARE(here.size(), 2);
            QVERIFY(here.filter(QRegularExpression("^Korvel(Log|Data)File_.*\\.txt$")).size() == 2);
            QVERIFY(CS().CommLogEnabled);
            QVERIFY(CS().DataCollectionEnabled);
        }
        QCOMPARE(fx.laser().count(";LA:SS?"), 1);
        VERIFY_WIRE(audit, fx.wire());
    }

    void refusedServiceCodeSendsNothing_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("code");
        QTest::newRow("wrong") << true << "12345";
        QTest::newRow("cancelled") << false << "";
        QTest::newRow("the code and a command") << true << "30952\r\n;LA:FL 1";
    }

    // A refused code opens nothing and puts nothing on the wire.
    void refusedServiceCodeSendsNothing()
    {
        QFETCH(bool, accepted);
        QFETCH(QString, code);
        PanelFixture fx;
        fx.addLaser(3);
        TMainForm &form = fx.start();
        form.StatusTimer->stop();
        WireAudit audit(form);
        fx.clearWire();
        fx.dialogs.inputs << Dialogs::InputResult{accepted, code};
        form.Service1->trigger();
        QCOMPARE(fx.dialogs.count("Incorrect Code"), 1);
        fx.poll();
        QVERIFY(fx.drainTasks());
        QVERIFY(!form.ServiceWindowMenu->isVisible());
        QVERIFY(!CS().ServiceUnlockPending);
        VERIFY_WIRE(audit, fx.wire());
    }

    void refusedPasswordIsOneLine_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("password");
        QTest::newRow("wrong") << true << "hunter2";
        QTest::newRow("cancelled") << false << "";
        QTest::newRow("a line break and a command") << true << "x\r\n;LA:EN 1";
        QTest::newRow("a line break and the password") << true << "x\rs3cret";
    }

    // Whatever the operator types, the password goes out as one "PW" line and nothing else:
    // a line break in it never starts a command of its own.
    void refusedPasswordIsOneLine()
    {
        QFETCH(bool, accepted);
        QFETCH(QString, password);
        PanelFixture fx;
        fx.addLaser(3, lockedMini());
        TMainForm &form = fx.start();
        form.StatusTimer->stop();
        fx.clearWire();
        fx.dialogs.inputs << Dialogs::InputResult{accepted, password};
        form.UnlockLaserMenu->trigger();
        QCOMPARE(fx.dialogs.count("Incorrect Password"), 1);
        QVERIFY(!CS().LaserUnlocked);
        QVERIFY(form.UnlockLaserMenu->isVisible());
        fx.poll();
        QVERIFY(fx.drainTasks());
        const QList<QByteArray> commands = commandsOn(fx.wire());
        QCOMPARE(commands.size(), 1);
        QVERIFY2(commands.first().startsWith(";LA:PW"), commands.first().constData());
        QVERIFY(!(fx.laser().statusWord() & 1));
        QCOMPARE(fx.laser().execute("PW?"), QByteArray("0"));
    }
};

QTEST_MAIN(TestFaultsOperator)
#include "tst_faults_operator.moc"
