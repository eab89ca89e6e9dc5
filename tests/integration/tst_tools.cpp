/*
 * Tests the About, Refresh, Web Site and Restart menu actions of the main window with a simulated
 * laser. Dialogs, the address opener and the restart launcher are replaced by fixture hooks, so
 * each action is recorded instead of acting outside the test. The wire shows which commands each
 * action sends.
 */
#include <QtTest>

#include "PanelFixture.h"
#include "controller/ControllerState.h"
#include "controller/MainForm.h"

// The Tools, Help and File menu entries of the main window against a simulated laser.
class TestTools : public QObject {
    Q_OBJECT

private slots:
    void aboutShowsTheIdentity_data()
    {
        QTest::addColumn<QByteArray>("company");
        QTest::addColumn<QString>("companyLine");
        // The company code is compared with its case, so "dv" is not recognised.
        QTest::newRow("maker") << QByteArray("DV") << "Company: Drevant";
        QTest::newRow("other letter case") << QByteArray("dv") << "Company: Unknown";
    }
    void aboutShowsTheIdentity()
    {
        QFETCH(QByteArray, company);
        QFETCH(QString, companyLine);
        PanelFixture fx;
        sim::SimConfig config;
        config.company = company;
        // These identity values come back in the About text unchanged.
        config.serial = "1234";
        config.firmware = "1.00";
        config.fpga = "1.25";
        fx.addLaser(3, config);
        TMainForm &form = fx.start(PanelFixture::withoutTimedPolls());
        fx.clearWire();
        form.About1->trigger();
        // fx.dialogs records each dialog the panel raises; About raises exactly one.
        QCOMPARE(fx.dialogs.asked.size(), 1);
        QCOMPARE(fx.dialogs.asked[0].text, "Korvel Laser Application\r\n" + companyLine +
                                               "\r\nModel Number: Korvel\r\nSerial Number: 1234\r\n"
                                               "Firmware Version: 1.00\r\nFPGA Version: 1.25\r\n"
                                               "Software Version: " KORVEL_VERSION_TEXT);
        // The text is built from values read at start-up, so About sends nothing.
        QVERIFY(fx.wire().isEmpty());
    }

    void aboutWithoutLaser()
    {
        // Resetting the shared state gives the defaults: empty model and versions, serial 0,
        // company Unknown.
        CS().reset();
        QCOMPARE(TMainForm::aboutText(), QString("Korvel Laser Application\r\nCompany: Unknown\r\nModel Number: \r\n"
                                                 "Serial Number: 0\r\nFirmware Version: \r\nFPGA Version: \r\n"
                                                 "Software Version: " KORVEL_VERSION_TEXT));
    }

    void refreshReloadsWithoutSendingCommands()
    {
        PanelFixture fx;
        sim::SimServer &laser = fx.addLaser(3);
        TMainForm &form = fx.start(PanelFixture::withoutTimedPolls());
        // Changed on the simulator directly, so the panel keeps the old rate until the refresh
        // reads it.
        laser.execute("RR 20");
        fx.clearWire();
        form.Up1->trigger();
        QVERIFY(fx.drainTasks());
        QCOMPARE(form.RepRateAdj->Value(), 20.0);
        const QList<QByteArray> wire = fx.wire();
        QVERIFY(wire.contains(";LA:RR?"));
        // Every line ends with '?', so the refresh only queries.
        for (const QByteArray &line : wire)
            QVERIFY2(line.endsWith('?'), line.constData());
        // Polling resumes after the refresh.
        QVERIFY(form.StatusTimer->isActive());
    }

    void webSiteOpensTheMakersAddress()
    {
        PanelFixture fx;
        fx.addLaser(3);
        TMainForm &form = fx.start(PanelFixture::withoutTimedPolls());
        QList<QUrl> opened;
        // Replaced so the address is collected rather than opened.
        form.addressOpener = [&opened](const QUrl &url) { opened << url; };
        form.WebSite1->trigger();
        QCOMPARE(opened, QList<QUrl>{QUrl("https://drevant.example")});
    }

    void restartClosesTheFilesFirst()
    {
        QTemporaryDir dir;
        const QString previous = QDir::currentPath();
        // The log file that options.log opens is created in the temporary directory.
        QDir::setCurrent(dir.path());
        PanelFixture fx;
        fx.addLaser(3);
        CommandLineOptions options = PanelFixture::withoutTimedPolls();
        options.log = true;
        TMainForm &form = fx.start(options);
        bool logOpenAtLaunch = true;
        // Records whether the comm log is still open at the moment of launch.
        form.restartLauncher = [&] {
            logOpenAtLaunch = CS().CommLogFile.isOpen();
            ++fx.restarts;
        };
        form.R1->trigger();
        // Restored before the checks, which return early when they fail.
        QDir::setCurrent(previous);
        QCOMPARE(fx.restarts, 1);
        QVERIFY(!logOpenAtLaunch);
        // A restart also ends this program.
        QVERIFY(CS().Ending);
    }
};

QTEST_MAIN(TestTools)
#include "tst_tools.moc"
