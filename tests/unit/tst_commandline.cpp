/*
 * Checks CommandLine::parse: the log and data switches introduced by a single / or -, the
 * double-hyphen platform and control options in both spaced and "=" forms, and that bad input
 * fills errors while the poll interval keeps its default.
 */
#include <QtTest>

#include "app/CommandLine.h"

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void switches_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("log");
        QTest::addColumn<bool>("data");
        QTest::newRow("none") << QStringList{} << false << false;
        // The rows show that matching ignores case and takes either / or a single -.
        QTest::newRow("slash capitals") << QStringList{"/LOG"} << true << false;
        QTest::newRow("hyphen mixed case") << QStringList{"-Data"} << false << true;
        QTest::newRow("both") << QStringList{"/data", "-log"} << true << true;
        // A switch counts only as a whole word after exactly one introducer; no introducer, a
        // longer word, a double hyphen or a bare slash leave both off.
        QTest::newRow("no introducer") << QStringList{"log"} << false << false;
        QTest::newRow("longer word") << QStringList{"/logging"} << false << false;
        QTest::newRow("double hyphen is not the switch") << QStringList{"--log"} << false << false;
        QTest::newRow("lone slash") << QStringList{"/"} << false << false;
    }
    void switches()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, log);
        QFETCH(bool, data);
        const CommandLineOptions o = CommandLine::parse(args);
        QCOMPARE(o.log, log);
        QCOMPARE(o.data, data);
    }

    void platformOptions()
    {
        const CommandLineOptions o =
            CommandLine::parse({"--pick-port", "--demo", "--port-dir", "/tmp/p", "--poll-interval=50", "/log"});
        QVERIFY(o.pickPort);
        QVERIFY(o.demo);
        QCOMPARE(o.portDir, QString("/tmp/p"));
        QCOMPARE(o.pollIntervalMs, 50);
        QVERIFY(o.log);
        QVERIFY(o.errors.isEmpty());
        // Without --control the control path stays empty and emission stays off.
        QVERIFY(o.controlPath.isEmpty());
        QVERIFY(!o.controlAllowEmission);
    }

    void controlOptions()
    {
        const CommandLineOptions o = CommandLine::parse({"--control", "/tmp/k.sock", "--control-allow-emission"});
        QCOMPARE(o.controlPath, QString("/tmp/k.sock"));
        QVERIFY(o.controlAllowEmission);
        QVERIFY(o.errors.isEmpty());
        QCOMPARE(CommandLine::parse({"--control=/run/k"}).controlPath, QString("/run/k"));
    }

    void badOptionsAreReported_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("unknown") << QStringList{"--frobnicate"};
        QTest::newRow("missing value") << QStringList{"--port-dir"};
        QTest::newRow("control without its path") << QStringList{"--control"};
        QTest::newRow("interval not a number") << QStringList{"--poll-interval", "fast"};
        QTest::newRow("interval too small") << QStringList{"--poll-interval", "0"};
    }
    void badOptionsAreReported()
    {
        QFETCH(QStringList, args);
        const CommandLineOptions o = CommandLine::parse(args);
        QVERIFY(!o.errors.isEmpty());
        // Every bad case keeps the 1000 ms default, including the rejected interval values "fast"
        // (not a number) and "0" (too small).
        QCOMPARE(o.pollIntervalMs, 1000);
    }
};

QTEST_APPLESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
