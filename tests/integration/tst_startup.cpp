#include <QtTest>

#include <unistd.h>

#include "NoPermission.h"
#include "PanelFixture.h"
#include "controller/ControllerState.h"
#include "controller/MainForm.h"
#include "serial/PortNames.h"

// Start-up as a whole: the scan finds the laser, the load fills the window, the timers run.
class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void findsLaserAndLoadsIt()
    {
        PanelFixture fx;
        fx.addLaser(3);
        TMainForm &form = fx.start();
        QVERIFY(!form.endedDuringStartup());
        QCOMPARE(CS().DeviceModel, QString("Korvel"));
        QVERIFY(CS().ModelKorvel);
        QVERIFY(form.windowTitle().startsWith("Drevant Model Korvel  SW Version: "));
        QVERIFY(form.windowTitle().endsWith(" ComPort: 3"));
        QVERIFY(form.StatusTimer->isActive());
        QVERIFY(!form.TaskTimer->isActive()); // idle: the task timer runs only while work waits
        QCOMPARE(form.ResponseList->lineCount(), 0);
        QVERIFY(!CS().SuppressCommands);
    }

    void noLaserAnsweredNoEndsTheProgram()
    {
        PanelFixture fx;
        fx.dialogs.answers << Dialogs::Answer::No;
        TMainForm &form = fx.start();
        QVERIFY(form.endedDuringStartup());
        QCOMPARE(fx.dialogs.asked.size(), 1);
        QVERIFY(fx.dialogs.asked.first().text.startsWith("No device found. Try to reconnect?"));
        QCOMPARE(fx.restarts, 0);
    }

    // A serial adapter outside the user's groups is skipped by the scan, and the box that says no
    // laser was found names it and says what to do.
    void portThisUserMayNotOpenIsNamed()
    {
        PanelFixture fx;
        fx.addLaser(2);
        fx.dialogs.answers << Dialogs::Answer::No;
        {
            NoPermissionScope denied(fx.portDir() + "/COM2", {fx.portDir()});
            fx.start();
        }
        QVERIFY(fx.form().endedDuringStartup());
        QCOMPARE(fx.dialogs.asked.size(), 1);
        const QString text = fx.dialogs.asked.first().text;
        QVERIFY(text.startsWith("No device found. Try to reconnect?\n\r\n\rMake sure unit is fully powered "
                                "on\n\rbefore selecting Yes\n\r\n\r"));
        QVERIFY2(text.contains(fx.portDir() + "/COM2 (COM2)"), qPrintable(text));
        // A pseudo-terminal belongs to the group tty, which joining dialout would not open.
        const QString group = QFileInfo(QFileInfo(fx.portDir() + "/COM2").canonicalFilePath()).group();
        QVERIFY2(text.contains("belongs to the group " + group) && !text.contains("usermod"), qPrintable(text));
        QVERIFY(fx.laser().lines().isEmpty());
    }

    // Started from a menu the panel has no terminal for the port folder's problem: the box says it.
    void missingPortFolderIsNamed_data()
    {
        QTest::addColumn<QString>("folder"); // below the fixture's scratch folder
        QTest::addColumn<QString>("problem");
        QTest::newRow("missing") << "gone"
                                 << "does not exist";
        QTest::newRow("a file") << "file"
                                << "is not a folder";
        QTest::newRow("unreadable") << "locked"
                                    << "cannot be read by this user";
    }
    void missingPortFolderIsNamed()
    {
        QFETCH(QString, folder);
        QFETCH(QString, problem);
        PanelFixture fx;
        QTemporaryDir scratch;
        QFile(scratch.filePath("file")).open(QIODevice::WriteOnly);
        QDir(scratch.path()).mkdir("locked");
        QFile::setPermissions(scratch.filePath("locked"), QFileDevice::WriteOwner);
        const QString dir = scratch.filePath(folder);
        PortNames::setPortDir(dir);
        fx.dialogs.answers << Dialogs::Answer::No;
        // Root reads every folder, so under root the panel starts as the unprivileged "nobody".
        const bool root = ::geteuid() == 0;
        if (root) {
            QFile::setPermissions(scratch.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                      QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                      QFileDevice::ExeOther);
            QVERIFY(::seteuid(65534) == 0);
        }
        fx.start();
        if (root)
            QVERIFY(::seteuid(0) == 0);
        QFile::setPermissions(scratch.filePath("locked"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(fx.dialogs.asked.size(), 1);
        const QString text = fx.dialogs.asked.first().text;
        QVERIFY(text.startsWith("No device found. Try to reconnect?"));
        QVERIFY2(text.endsWith("\n\r\n\rThe port folder " + dir + " " + problem + "; no port will be found."),
                 qPrintable(text));
    }

    void noLaserAnsweredYesRestarts()
    {
        PanelFixture fx;
        fx.dialogs.answers << Dialogs::Answer::Yes;
        TMainForm &form = fx.start();
        QVERIFY(form.endedDuringStartup());
        QCOMPARE(fx.restarts, 1);
    }

    void closingSendsStopBeforeTheEnd()
    {
        PanelFixture fx;
        fx.addLaser(3);
        TMainForm &form = fx.start();
        fx.clearWire();
        form.close();
        QVERIFY(CS().Closing);
        QTRY_VERIFY(CS().Ending);
        QCOMPARE(fx.wire().last(), QByteArray(";LA:FL 0"));
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
