/*
 * Integration tests drive a Communication object over a real serial port opened against a
 * simulated laser. Each test checks three outputs of an exchange: the lines the laser received,
 * the time-stamped lines in the comm log file, and the coloured lines the host's terminal
 * recorded. init builds fresh global controller state, scripted dialogs, simulator, port and log
 * before every test, and cleanup tears them down in reverse order. Time-out tests route the port's
 * OnTimeout into HandleCommTimeout and answer the resulting box from the scripted answer queue.
 */
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "CrLfFile.h"
#include "RecordingHost.h"
#include "SimFixture.h"
#include "base/Dialogs.h"
#include "controller/ControllerState.h"
#include "protocol/Communication.h"
#include "serial/DVComPort.h"
#include "ScriptedDialogs.h"

namespace {
// Matches the hh:mm:ss.zzz stamp used in log and terminal lines; the dots are escaped so the
// pattern can be spliced into larger expressions.
const QString Stamp = QStringLiteral("\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d");

// The size check fails first, so a missing or extra line is reported before any index is read.
void verifyMatches(const QStringList &actual, const QStringList &patterns)
{
    QCOMPARE(actual.size(), patterns.size());
    for (int i = 0; i < patterns.size(); ++i) {
        // Anchoring at both ends means each pattern must describe the whole line, not just a part
        // of it.
        const QRegularExpression re(QStringLiteral("^") + patterns.at(i) + QStringLiteral("$"));
        QVERIFY2(re.match(actual.at(i)).hasMatch(), qPrintable(actual.at(i) + " !~ " + patterns.at(i)));
    }
}
} // namespace

// Every kind of exchange against the simulated laser: the bytes on the wire, the log file
// and the terminal lines.
class TestCommunication : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    std::unique_ptr<SimFixture> sims;
    sim::SimServer *laser = nullptr;
    std::unique_ptr<TDVComPort> port;
    std::unique_ptr<Communication> comm;
    RecordingHost host;
    Dialogs::ScriptedDialogProvider dialogs;
    QString logPath;

    // Uses the same port number that init passes to SetPort; numericReplies closes the port and
    // calls this again with its own config.
    void startLaser(const sim::SimConfig &config = sim::SimConfig()) { laser = &sims->addLaser(4, config); }

private slots:
    void init()
    {
        // Controller state is global, so resetting it here and in cleanup keeps flags such as
        // SuppressCommands or Ending from leaking into the next test.
        CS().reset();
        host = RecordingHost();
        dialogs = Dialogs::ScriptedDialogProvider();
        // The provider is installed by pointer to a member, so cleanup must uninstall it with
        // nullptr.
        Dialogs::install(&dialogs);
        sims = std::make_unique<SimFixture>();
        sims->exportPortDir();
        startLaser();
        port = std::make_unique<TDVComPort>();
        port->SetBaud(57600);
        port->SetParity(parEven);
        // A CR marks the end of each reply; the response time is in milliseconds and bounds each
        // read.
        port->SetEndOfResponse("\r");
        port->setShowErrors(false);
        port->SetResponseTime(1000);
        port->SetPort(4);
        QVERIFY(port->Open());
        // Communication holds the port by reference, which is why cleanup resets comm before port.
        comm = std::make_unique<Communication>(*port, &host);
        logPath = dir.filePath("log.txt");
        QVERIFY(CS().CommLogFile.open(logPath));
        CS().CommLogEnabled = true;
    }

    void cleanup()
    {
        comm.reset();
        port.reset();
        sims.reset();
        laser = nullptr;
        CS().reset();
        Dialogs::install(nullptr);
    }

    void queryIsLoggedButNotEchoed()
    {
        const QString reply = comm->QueryText("ID");
        QCOMPARE(reply, QString("DV,Korvel,1234,1.2.3-4.5.6.7"));
        // A query is sent with the ";LA:" prefix and a trailing "?", so "ID" goes out as
        // ";LA:ID?".
        QCOMPARE(laser->lines(), QList<QByteArray>{";LA:ID?"});
        QCOMPARE(comm->LastSentLine(), QString(";LA:ID?"));
        verifyMatches(CrLfFile::lines(logPath),
                      {"Sent    \\(" + Stamp + "\\): ;LA:ID\\?",
                       "Received\\(" + Stamp + "\\): DV,Korvel,1234,1\\.2\\.3-4\\.5\\.6\\.7"});
        QVERIFY(host.terminal.isEmpty());
    }

    void commandWithReplyIsPrefixedEchoedAndLogged()
    {
        const QString reply = comm->SendCommandReply("EC 0");
        QCOMPARE(laser->lines(), QList<QByteArray>{";LA:EC 0"});
        QCOMPARE(host.terminal.size(), 2);
        QVERIFY(QRegularExpression("^\\(" + Stamp + "\\) ;LA:EC 0$").match(host.terminal[0].text).hasMatch());
        QCOMPARE(host.terminal[0].colour, QColor(Qt::black));
        // mid(15) skips the terminal prefix "(hh:mm:ss.zzz) ": 1 + 12 + 1 + 1 = 15 characters.
        QCOMPARE(host.terminal[1].text.mid(15), reply);
        // Sent lines are black and replies dark green.
        QCOMPARE(host.terminal[1].colour, QColor(0, 128, 0));
        verifyMatches(CrLfFile::lines(logPath),
                      {"Sent    \\(" + Stamp + "\\): ;LA:EC 0", "Received\\(" + Stamp + "\\): " + reply});
    }

    void rawLineGoesOutUnchanged()
    {
        // A line that already carries its prefix is sent as given, without a second prefix.
        comm->SendCommand(";LC:XL 0");
        QCOMPARE(laser->lines(), QList<QByteArray>{";LC:XL 0"});
        QCOMPARE(host.terminal.size(), 2);
        QVERIFY(host.terminal[0].text.endsWith(") ;LC:XL 0"));
        QCOMPARE(CrLfFile::lines(logPath).size(), 2);
    }

    void suppressedCommandsAreRefused()
    {
        CS().SuppressCommands = true;
        QCOMPARE(comm->SendCommandReply("EC 0"), QString());
        comm->SendCommand(";LC:XL 0");
        QVERIFY(!comm->QueryText("ID").isEmpty());
        QCOMPARE(laser->lines(), QList<QByteArray>{";LA:ID?"});
        const QStringList log = CrLfFile::lines(logPath);
        QCOMPARE(log.size(), 3);
        // Refused commands are logged under "Command Disabled", while the query still reaches the
        // laser.
        QVERIFY(QRegularExpression("^Command Disabled:    \\(" + Stamp + "\\): EC 0$").match(log[0]).hasMatch());
        QVERIFY(host.terminal.isEmpty());
    }

    // Numeric replies come from the identity override, which the laser sends verbatim.
    void numericReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("expected");
        QTest::addColumn<bool>("exception");
        QTest::newRow("integer with blanks") << QByteArray(" 12 ") << "int" << 12.0 << false;
        // A fractional reply read as an integer returns 0 and adds an "Exception Error" line to
        // the log.
        QTest::newRow("integer of a fraction") << QByteArray("1.5") << "int" << 0.0 << true;
        QTest::newRow("float") << QByteArray("1.5") << "float" << 1.5 << false;
        QTest::newRow("float exponent") << QByteArray("2.5E-3") << "float" << 0.0025 << false;
        QTest::newRow("float with comma") << QByteArray("1,5") << "float" << 0.0 << true;
        // An empty reply gives 0 without an exception entry.
        QTest::newRow("empty reply") << QByteArray("") << "float" << 0.0 << false;
        // Counts are unsigned 32-bit: 4294967295 is 2^32 - 1, 4294967296 wraps to 0, and -1 reads
        // back as 2^32 - 1.
        QTest::newRow("count max") << QByteArray("4294967295") << "count" << 4294967295.0 << false;
        QTest::newRow("count wraps") << QByteArray("4294967296") << "count" << 0.0 << false;
        QTest::newRow("count of minus one") << QByteArray("-1") << "count" << 4294967295.0 << false;
        QTest::newRow("garbage") << QByteArray("\xff\x01zz") << "int" << 0.0 << true;
    }
    void numericReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, kind);
        QFETCH(double, expected);
        QFETCH(bool, exception);
        sim::SimConfig config;
        config.idReply = reply;
        port->Close();
        startLaser(config);
        // The -1 start value fails the comparison if no branch assigns a result.
        double got = -1;
        if (kind == "int")
            got = comm->QueryInteger("ID");
        else if (kind == "float")
            got = comm->QueryFloat("ID");
        else
            got = comm->QueryUnsigned("ID");
        QCOMPARE(got, expected);
        const QStringList log = CrLfFile::lines(logPath);
        QCOMPARE(log.size(), exception ? 3 : 2);
        if (exception)
            QVERIFY(QRegularExpression("^Exception Error \\(" + Stamp + "$").match(log.last()).hasMatch());
    }

    // A transaction that starts while another waits gives up before its flush, so the
    // waiting reply survives and nothing is written for the second one.
    void secondTransactionDuringARead()
    {
        // Replies take 300 ms and events are allowed during the read, so the 50 ms timer fires
        // inside the outer query.
        laser->setSlowReplies(300);
        port->setAllowEvents(true);
        QString inner = "unset";
        QTimer::singleShot(50, [&] { inner = comm->QueryText("UC"); });
        const QString outer = comm->QueryText("SC");
        QCOMPARE(inner, QString());
        QVERIFY(!outer.isEmpty());
        QCOMPARE(laser->lines(), QList<QByteArray>{";LA:SC?"});
        QCOMPARE(CrLfFile::lines(logPath).size(), 2);
    }

    void silenceAsksWhatToDo_data()
    {
        QTest::addColumn<Dialogs::Answer>("answer");
        QTest::addColumn<int>("restarts");
        QTest::addColumn<int>("exits");
        QTest::addColumn<int>("statusStarts");
        // Each answer stops status polling once; only Ignore starts it again, Yes restarts, No
        // exits and a closed box does nothing further.
        QTest::newRow("ignore goes on") << Dialogs::Answer::Ignore << 0 << 0 << 1;
        QTest::newRow("yes restarts") << Dialogs::Answer::Yes << 1 << 0 << 0;
        QTest::newRow("no exits") << Dialogs::Answer::No << 0 << 1 << 0;
        QTest::newRow("closed box does nothing") << Dialogs::Answer::Closed << 0 << 0 << 0;
    }
    void silenceAsksWhatToDo()
    {
        QFETCH(Dialogs::Answer, answer);
        QFETCH(int, restarts);
        QFETCH(int, exits);
        QFETCH(int, statusStarts);
        laser->setSilent(true);
        port->SetResponseTime(200);
        port->setAllowEvents(true);
        // Without this hook a silent laser only ends the read; the hook is what raises the restart
        // box.
        port->OnTimeout = [this](TDVComPort *) { comm->HandleCommTimeout(); };
        dialogs.answers << answer;
        QCOMPARE(comm->QueryFloat("BV"), 0.0);
        QCOMPARE(dialogs.count("Communications lost. Restart?"), 1);
        QCOMPARE(dialogs.asked.first().buttons, Dialogs::Buttons::YesNoIgnore);
        QCOMPARE(host.statusStops, 1);
        QCOMPARE(host.statusStarts, statusStarts);
        QCOMPARE(host.restarts, restarts);
        QCOMPARE(host.exits, exits);
        const QStringList log = CrLfFile::lines(logPath);
        QVERIFY(QRegularExpression("^Timeout Error\\(" + Stamp + "\\)$").match(log.at(1)).hasMatch());
    }

    // The exit chosen in the time-out box runs inside the read: the read and its
    // transaction end without touching the closed port or the closed log.
    void exitInsideAWaitingRead()
    {
        laser->setSilent(true);
        port->SetResponseTime(200);
        port->setAllowEvents(true);
        port->OnTimeout = [this](TDVComPort *) { comm->HandleCommTimeout(); };
        // Stands in for the application's exit: it closes the port and log and sets Ending while
        // the read is still waiting.
        host.onExit = [this] {
            port->Close();
            CS().CommLogFile.close();
            CS().Ending = true;
        };
        dialogs.answers << Dialogs::Answer::No;
        QCOMPARE(comm->SendCommandReply("EN 1"), QString());
        QCOMPARE(host.exits, 1);
        QVERIFY(!port->Opened());
        // Once Ending is set, later queries return empty and nothing more reaches the laser.
        QCOMPARE(host.terminal.size(), 1); // the sent line only; no reply line after the end
        QCOMPARE(comm->QueryText("SS"), QString());
        QCOMPARE(laser->lines(), QList<QByteArray>{";LA:EN 1"});
    }

    void passwordNeverShown()
    {
        comm->SendCommandReply("PW hunter2");
        QCOMPARE(laser->lines(), QList<QByteArray>{";LA:PW hunter2"});
        // The password travels to the laser in clear but is masked in the terminal and the log.
        QVERIFY(host.terminal[0].text.endsWith(") ;LA:PW ********"));
        const QStringList log = CrLfFile::lines(logPath);
        QVERIFY(log[0].endsWith("): ;LA:PW ********"));
        for (const QString &l : log)
            QVERIFY(!l.contains("hunter2"));
    }

    void nonLatinTextBecomesQuestionMarks()
    {
        comm->SendCommand(QString::fromUtf8("TEST \u00e9\u4e2d"));
        // Text goes out as Latin-1: é fits in one byte, while the CJK character has no Latin-1
        // form and becomes "?".
        QCOMPARE(laser->lines(), QList<QByteArray>{QByteArray("TEST \xe9?")});
    }
};

// QTEST_MAIN creates the application and runs every private slot; the moc include is needed
// because Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(TestCommunication)
#include "tst_communication.moc"
