/*
 * Runs the panel and the laser simulator as real child processes, whose paths come from the
 * KORVEL_PANEL and KORVEL_SIM environment variables. Each test judges the panel only by its exit
 * status, its standard error and the transcript file the simulator writes. startSim must run
 * before startPanel, because the panel is pointed at the temporary directory where the simulator
 * creates its COM2 link. cleanup ends both processes after every test, so each test starts with
 * fresh ones.
 */
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

// The real programs as separate processes: the panel ends in order on a termination signal,
// stopping the laser before its port closes, and demo mode never touches a port.
class TestProcessLifecycle : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QProcess sim;
    QProcess panel;
    QString transcript;

    // Returns each non-empty transcript line with everything up to and including its first space
    // dropped. A line without a space gives indexOf -1, so mid(0) keeps the whole line. The result
    // is empty while the transcript cannot be opened.
    QStringList receivedLines() const
    {
        QFile f(transcript);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        for (const QByteArray &l : f.readAll().split('\n'))
            if (!l.isEmpty())
                lines << QString::fromLatin1(l.mid(l.indexOf(' ') + 1));
        return lines;
    }

    void startSim()
    {
        transcript = dir.filePath("transcript.txt");
        sim.start(qEnvironmentVariable("KORVEL_SIM"),
                  {"--model", "Korvel", "--link", dir.filePath("COM2"), "--transcript", transcript});
        QVERIFY(sim.waitForStarted());
        // Waits until the link file exists, so the panel never scans the port directory before the
        // simulator's port is there.
        QTRY_VERIFY(QFile::exists(dir.filePath("COM2")));
    }

    void startPanel(const QStringList &args, const QString &locale = QString())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the panel's windows run without a display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // An empty locale leaves the inherited settings alone; otherwise both LC_ALL and LANG are
        // overridden so neither one wins over the other.
        if (!locale.isEmpty()) {
            env.insert("LC_ALL", locale);
            env.insert("LANG", locale);
        }
        panel.setProcessEnvironment(env);
        panel.setWorkingDirectory(dir.path());
        // The fixed options come first and the caller's are appended. A 200 ms poll keeps the
        // waits for the status queries short.
        panel.start(qEnvironmentVariable("KORVEL_PANEL"),
                    QStringList{"--port-dir", dir.path(), "--poll-interval", "200"} + args);
        QVERIFY(panel.waitForStarted());
    }

private slots:
    void cleanup()
    {
        // The panel is ended before the simulator, so the simulator is still running while the
        // panel shuts down.
        for (QProcess *p : {&panel, &sim}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                // A process that ignores terminate for 3 s is killed, and the second wait then
                // reaps it.
                if (!p->waitForFinished(3000))
                    p->kill();
                p->waitForFinished();
            }
        }
    }

    void terminationStopsTheLaserFirst_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("locale");
        QTest::newRow("SIGTERM") << int(SIGTERM) << QString();
        QTest::newRow("SIGINT, comma-decimal locale") << int(SIGINT) << QString("de_DE.UTF-8");
        QTest::newRow("SIGHUP") << int(SIGHUP) << QString();
    }
    void terminationStopsTheLaserFirst()
    {
        QFETCH(int, signal);
        QFETCH(QString, locale);
        startSim();
        startPanel({}, locale);
        // Polls have begun once the status word was asked twice.
        QTRY_VERIFY_WITH_TIMEOUT(receivedLines().count(";LA:SS?") >= 2, 15000);
        ::kill(panel.processId(), signal);
        // A normal exit with code 0 shows the signal was handled by the panel rather than ending
        // it by default.
        QVERIFY(panel.waitForFinished(10000));
        QCOMPARE(panel.exitStatus(), QProcess::NormalExit);
        QCOMPARE(panel.exitCode(), 0);
        const QStringList lines = receivedLines();
        // The stop must be the very last line the laser received, and it must have been sent only
        // once.
        QCOMPARE(lines.last(), QString(";LA:FL 0"));
        QCOMPARE(lines.count(";LA:FL 0"), 1);
        // The load read the laser's limits whatever the locale; nothing but queries and the
        // fixed start-up lines went out before the stop.
        for (const QString &l : lines.mid(0, lines.size() - 1))
            QVERIFY2(l.endsWith('?') || l == ";LC:SEC 4061739" || l == ";LA:EC 0" || l == ";LC:XL 0", qPrintable(l));
    }

    void demoModeNeverOpensAPort()
    {
        startSim();
        startPanel({"--demo"});
        // Nothing is expected on the wire, so a fixed wait gives the panel time to misbehave, and
        // it must still be running afterwards.
        QTest::qWait(1500);
        QVERIFY(panel.state() == QProcess::Running);
        ::kill(panel.processId(), SIGTERM);
        QVERIFY(panel.waitForFinished(10000));
        QCOMPARE(panel.exitCode(), 0);
        // Even with a live simulator link in the port directory, demo mode sent not a single line.
        QVERIFY(receivedLines().isEmpty());
    }

    // Only "log" and "data" change what the program does, so nothing else may stop it.
    void unknownOptionIsOnlyWarnedAbout()
    {
        startSim();
        startPanel({"--no-such-option"});
        QTRY_VERIFY_WITH_TIMEOUT(receivedLines().count(";LA:SS?") >= 1, 15000);
        ::kill(panel.processId(), SIGTERM);
        QVERIFY(panel.waitForFinished(10000));
        QCOMPARE(panel.exitCode(), 0);
        const QByteArray err = panel.readAllStandardError();
        // Counting the option guards against the warning being printed more than once.
        QCOMPARE(err.count("--no-such-option"), 1);
        QVERIFY2(err.contains("korvel-panel: warning: unknown option: --no-such-option (ignored)\n"), err.constData());
    }
};

QTEST_GUILESS_MAIN(TestProcessLifecycle)
#include "tst_processlifecycle.moc"
