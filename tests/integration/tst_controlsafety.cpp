#include <QtTest>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "ControlledPanel.h"
#include "CrLfFile.h"
#include "SimLaserState.h"
#include "TemporaryCurrentDir.h"
#include "controller/ControllerState.h"
#include "controller/RecordFileNames.h"
#include "protocol/LineRules.h"
#include "serial/DVComPort.h"

// The control socket driven as a careless or hostile script would: nothing a client does may
// hold up the operator's Stop, freeze another client, or be reported as something the laser
// did not do.
namespace {

using Answer = Dialogs::Answer;
const QByteArray Stop = ";LA:FL 0";

// Enabled, ready and firing, through the socket as a script would do it.
void startFiring(ControlledPanel &panel, ControlClient &c)
{
    QCOMPARE(
        resultOf(c.call(QStringLiteral("enable"), params({{"on", true}}))).value(QStringLiteral("reply")).toString(),
        QStringLiteral("OK"));
    panel.fx.poll();
    panel.fx.poll();
    QCOMPARE(resultOf(c.call(QStringLiteral("fire"))).value(QStringLiteral("reply")).toString(), QStringLiteral("OK"));
    QVERIFY(panel.laser().withState([](sim::SimLaserState &s) { return s.firing(); }));
}

QByteArray requests(int count, const QString &method, const QJsonObject &p, int firstId = 1)
{
    QByteArray many;
    for (int i = 0; i < count; ++i)
        many += QJsonDocument(QJsonObject{{"id", firstId + i}, {"method", method}, {"params", p}})
                    .toJson(QJsonDocument::Compact) +
                '\n';
    return many;
}

int repliesWithCode(const ControlClient &c, const QString &code)
{
    int n = 0;
    for (const QJsonObject &r : c.replies)
        n += errorCode(r) == code ? 1 : 0;
    return n;
}

// Runs act as a window event while the drain waits for the reply to its n-th line.
void onSentLine(TMainForm &form, int n, std::function<void()> act)
{
    auto sent = std::make_shared<int>(0);
    QObject::connect(&form, &TMainForm::wireLine, &form, [&form, n, sent, act](bool isSent) {
        if (isSent && ++*sent == n)
            QTimer::singleShot(0, &form, act);
    });
}

// The wall-clock time the laser received line first, or an invalid time.
QDateTime receivedAt(sim::SimServer &laser, const QByteArray &line)
{
    for (const sim::TranscriptEntry &e : laser.transcript()) {
        if (e.line == line)
            return e.time;
    }
    return QDateTime();
}

} // namespace

class TestControlSafety : public QObject {
    Q_OBJECT
private slots:
    // A client floods the queue on a paced line; the operator's Stop and another client's stop
    // reach the wire within one exchange, not behind the flood.
    void stopOvertakesAFlood_data()
    {
        QTest::addColumn<bool>("byButton");
        QTest::newRow("the operator's Stop button") << true;
        QTest::newRow("another client's stop") << false;
    }
    void stopOvertakesAFlood()
    {
        QFETCH(bool, byButton);
        ControlledPanel panel(true);
        TMainForm &form = panel.fx.form();
        auto flooder = panel.client();
        auto other = panel.client();
        startFiring(panel, *other);
        panel.laser().setPacing(true);
        panel.fx.clearWire();

        // The stop is asked while the drain of the flood waits for its fifth reply.
        QDateTime asked;
        onSentLine(form, 5, [&] {
            asked = QDateTime::currentDateTime();
            if (byButton)
                form.FireStopbtn->click();
            else
                other->sendRequest(1, QStringLiteral("stop"));
        });
        flooder->writeRaw(requests(3000, QStringLiteral("send"), params({{"line", ";LA:RR?"}})));
        QTRY_COMPARE_WITH_TIMEOUT(panel.laser().count(Stop), 1, 10000);
        const qint64 latency = asked.msecsTo(receivedAt(panel.laser(), Stop));
        QVERIFY2(latency >= 0 && latency < 500, qPrintable(QStringLiteral("the stop took %1 ms").arg(latency)));
        // Beyond its share of the queue the flood was told "busy" at once and queued nothing.
        QTRY_COMPARE_WITH_TIMEOUT(flooder->replies.size(), 3000, 20000);
        QCOMPARE(repliesWithCode(*flooder, QStringLiteral("busy")), 3000 - ControlServer::MaxLinesPerClient);
        QVERIFY(panel.laser().count(";LA:RR?") <= ControlServer::MaxLinesPerClient);
        QVERIFY(!panel.laser().withState([](sim::SimLaserState &s) { return s.firing(); }));
        QCOMPARE(form.FireStopbtn->text(), QStringLiteral("Fire"));
        if (!byButton)
            QCOMPARE(resultOf(other->reply(1)).value(QStringLiteral("line")).toString(), QString::fromLatin1(Stop));
    }

    // A fire line waiting in the queue when the stop comes is dropped, not sent after it.
    void stopDropsQueuedFiring()
    {
        ControlledPanel panel(true);
        auto c = panel.client();
        startFiring(panel, *c);
        panel.laser().setPacing(true);
        panel.fx.clearWire();
        TMainForm &form = panel.fx.form();
        onSentLine(form, 1, [&] { form.FireStopbtn->click(); });
        c->writeRaw(requests(10, QStringLiteral("send"), params({{"line", ";LA:RR?"}})) +
                    requests(1, QStringLiteral("send"), params({{"line", ";LA:FL 1"}}), 100));
        QCOMPARE(errorCode(c->reply(100)), QStringLiteral("stopped"));
        // The lines asked before it went out, answered.
        QTRY_COMPARE(c->replies.size(), 10);
        QCOMPARE(panel.laser().count(";LA:FL 1"), 0);
        QCOMPARE(panel.laser().count(Stop), 1);
    }

    // Each client and the operator take turns in the drain.
    void clientsAndTheOperatorTakeTurns()
    {
        ControlledPanel panel;
        auto a = panel.client();
        auto b = panel.client();
        panel.fx.clearWire();
        TMainForm &form = panel.fx.form();
        // The operator changes the rate while the drain waits for a reply.
        int sent = 0, sentBeforeChange = -1;
        connect(&form, &TMainForm::wireLine, &form, [&](bool isSent) { sent += isSent ? 1 : 0; });
        onSentLine(form, 4, [&] {
            sentBeforeChange = sent;
            form.RepRateAdj->setValue(12);
        });
        a->writeRaw(requests(20, QStringLiteral("send"), params({{"line", ";LA:RR?"}})));
        b->writeRaw(requests(20, QStringLiteral("send"), params({{"line", ";LA:BC?"}})));
        QTRY_COMPARE(a->replies.size() + b->replies.size(), 40);
        const QList<QByteArray> wire = panel.fx.wire();
        QCOMPARE(wire.size(), 41);
        // The operator's change is behind at most one line of each client: the one on the wire
        // when it came, and one of the other client.
        QVERIFY(sentBeforeChange > 0);
        QVERIFY2(wire.indexOf(";LA:RR 12.0") <= sentBeforeChange + 1, wire.join(" | ").constData());
        // And the clients alternate.
        QList<QByteArray> clientLines = wire;
        clientLines.removeOne(";LA:RR 12.0");
        for (int i = 1; i < clientLines.size(); ++i)
            QVERIFY2(clientLines.at(i) != clientLines.at(i - 1), wire.join(" | ").constData());
    }

    // Lines the laser never answers, or cannot take, are refused and never queued.
    void linesTheLaserCannotTake_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("empty") << "";
        QTest::newRow("blank") << " ";
        QTest::newRow("tab") << "\t";
        QTest::newRow("CR") << "\r";
        QTest::newRow("one over the limit") << QString(LineRules::MaxLineChars + 1, QLatin1Char('A'));
        QTest::newRow("27,000 characters") << QString(27000, QLatin1Char('A'));
        QTest::newRow("outside 8-bit text") << QStringLiteral("RR 5\u20ac");
    }
    void linesTheLaserCannotTake()
    {
        QFETCH(QString, line);
        ControlledPanel panel;
        auto c = panel.client();
        panel.fx.clearWire();
        QCOMPARE(errorCode(c->call(QStringLiteral("send"), params({{"line", line}}))), QStringLiteral("bad-params"));
        QVERIFY(panel.fx.wire().isEmpty());
        panel.fx.poll();
        QCOMPARE(panel.laser().count(";LA:SS?"), 1);
        QCOMPARE(panel.fx.dialogs.asked.size(), 0);
        QVERIFY(resultOf(c->call(QStringLiteral("identity"))).contains(QStringLiteral("model")));
        // The longest line that is taken goes out.
        const QString longest = QStringLiteral(";LA:RR?") + QString(LineRules::MaxLineChars - 7, QLatin1Char(' '));
        QVERIFY(!resultOf(c->call(QStringLiteral("send"), params({{"line", longest}}))).isEmpty());
    }

    // A fault box waits for the operator: other clients still read the panel, a stop still
    // reaches the laser, and a queued request waits and completes after the box.
    void aBoxFreezesNoClient()
    {
        ControlledPanel panel(true);
        auto reader = panel.client();
        auto stopper = panel.client();
        auto setter = panel.client();
        startFiring(panel, *stopper);
        QJsonObject statusInBox, stopInBox;
        bool setAnsweredInBox = true;
        QList<QByteArray> wireInBox;
        panel.fx.dialogs.onAsked = [&](const Dialogs::ScriptedDialogProvider::Asked &a) {
            if (a.text != QLatin1String("Electrical Fault"))
                return;
            setter->sendRequest(7, QStringLiteral("set"), params({{"name", "RepRate"}, {"value", 20}}));
            statusInBox = reader->call(QStringLiteral("status"), QJsonObject(), 3000);
            stopInBox = stopper->call(QStringLiteral("stop"), QJsonObject(), 3000);
            setAnsweredInBox = !setter->replies.isEmpty();
            wireInBox = panel.fx.wire();
        };
        panel.laser().forceStatus(sim::Status::PowerFail);
        panel.fx.clearWire();
        panel.fx.poll();
        QCOMPARE(panel.fx.dialogs.count(QStringLiteral("Electrical Fault")), 1);
        QVERIFY(resultOf(statusInBox).contains(QStringLiteral("statusWord")));
        QCOMPARE(resultOf(stopInBox).value(QStringLiteral("line")).toString(), QString::fromLatin1(Stop));
        QVERIFY(wireInBox.contains(Stop));
        QVERIFY(!setAnsweredInBox);
        QCOMPARE(resultOf(setter->reply(7)).value(QStringLiteral("line")).toString(), QStringLiteral(";LA:RR 20.0"));
    }

    // A line that times out is told to its client at once, before the time-out's box.
    void aTimeOutIsToldBeforeItsBox()
    {
        ControlledPanel panel;
        auto c = panel.client();
        auto other = panel.client();
        bool toldBeforeAnswer = false;
        QJsonObject identityInBox;
        panel.fx.dialogs.answers = {Answer::Ignore};
        panel.fx.dialogs.onAsked = [&](const Dialogs::ScriptedDialogProvider::Asked &a) {
            if (a.text != QLatin1String("Communications lost. Restart?"))
                return;
            toldBeforeAnswer = QTest::qWaitFor([&] { return !c->replies.isEmpty(); }, 3000);
            identityInBox = other->call(QStringLiteral("identity"), QJsonObject(), 3000);
        };
        panel.fx.form().ComPort->SetResponseTime(300);
        panel.laser().setSilent(true);
        QCOMPARE(errorCode(c->call(QStringLiteral("send"), params({{"line", ";LA:RR?"}}), 10000)),
                 QStringLiteral("timeout"));
        QVERIFY(toldBeforeAnswer);
        QVERIFY(resultOf(identityInBox).contains(QStringLiteral("model")));
    }

    // Selector indexes are checked as numbers, so that no large or odd value wraps to an item.
    void selectorIndexOutOfRange_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("2^32") << QJsonValue(4294967296.0);
        QTest::newRow("1e300") << QJsonValue(1e300);
        QTest::newRow("-1") << QJsonValue(-1);
        QTest::newRow("one past the last item") << QJsonValue(3);
        QTest::newRow("a fraction") << QJsonValue(1.5);
        QTest::newRow("text") << QJsonValue(QStringLiteral("1"));
        QTest::newRow("true") << QJsonValue(true);
    }
    void selectorIndexOutOfRange()
    {
        QFETCH(QJsonValue, value);
        ControlledPanel panel;
        auto c = panel.client();
        panel.fx.clearWire();
        QCOMPARE(panel.fx.form().SystemModeSel->count(), 3);
        QCOMPARE(errorCode(c->call(QStringLiteral("set"), params({{"name", "PulseMode"}, {"value", value}}))),
                 QStringLiteral("bad-params"));
        QVERIFY(panel.fx.wire().isEmpty());
        QCOMPARE(CS().PulseMode, 0);
    }

    // A setting is settable only where this model's window shows its control.
    void energyModeWhereTheModelShowsIt()
    {
        {
            ControlledPanel panel;
            auto c = panel.client();
            panel.fx.clearWire();
            QCOMPARE(errorCode(c->call(QStringLiteral("set"), params({{"name", "EnergyMode"}, {"value", 1}}))),
                     QStringLiteral("unknown-setting"));
            QVERIFY(panel.fx.wire().isEmpty());
        }
        sim::SimConfig mini;
        mini.model = "MiniKorvel";
        ControlledPanel panel(false, mini);
        auto c = panel.client();
        QCOMPARE(resultOf(c->call(QStringLiteral("set"), params({{"name", "EnergyMode"}, {"value", 1}})))
                     .value(QStringLiteral("line"))
                     .toString(),
                 QStringLiteral(";LA:EM 1"));
        QCOMPARE(CS().EnergyMode, 1);
    }

    // A laser's "ERR" is an error, not a result; a raw line's reply is the client's to read.
    void refusedLinesAreErrors()
    {
        ControlledPanel panel;
        auto c = panel.client();
        const QJsonObject refused =
            c->call(QStringLiteral("set"), params({{"name", "BurstCount"}, {"value", 1000000}}));
        QCOMPARE(errorCode(refused), QStringLiteral("refused"));
        const QJsonObject detail = refused.value(QStringLiteral("error")).toObject();
        QCOMPARE(detail.value(QStringLiteral("reply")).toString(), QStringLiteral("ERR"));
        QCOMPARE(detail.value(QStringLiteral("line")).toString(), QStringLiteral(";LA:BC 1000000"));
        QCOMPARE(resultOf(c->call(QStringLiteral("send"), params({{"line", ";LA:BC 1000000"}})))
                     .value(QStringLiteral("reply"))
                     .toString(),
                 QStringLiteral("ERR"));
    }

    // A password never shows in clear: not in line events, the log, the terminal or a reply.
    void passwordsMaskedEverywhere_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("bare") << "PW s3cret";
        QTest::newRow("lower case") << "pw s3cret";
        QTest::newRow("prefix and two blanks") << ";LA:PW  s3cret";
        QTest::newRow("behind another command") << ";LA:RR?;LA:PW s3cret";
    }
    void passwordsMaskedEverywhere()
    {
        QFETCH(QString, line);
        TemporaryCurrentDir cwd;
        ControlledPanel panel(false, sim::SimConfig(), {QStringLiteral("/log")});
        TMainForm &form = panel.fx.form();
        auto c = panel.client();
        c->call(QStringLiteral("subscribe"), params({{"events", QJsonArray{"line"}}}));
        const QJsonObject sent = resultOf(c->call(QStringLiteral("send"), params({{"line", line}})));
        // Typed into the terminal as well.
        form.SendEdit->setEditText(line);
        form.SendBtnClick();
        QVERIFY(panel.fx.drainTasks());
        QTRY_COMPARE(panel.laser().count(line.toLatin1()), 2);
        form.ToggleLoggingState();
        const QString secret = QStringLiteral("s3cret");
        QVERIFY(!sent.value(QStringLiteral("line")).toString().contains(secret));
        QVERIFY(sent.value(QStringLiteral("line")).toString().contains(QStringLiteral("********")));
        QVERIFY(!c->events(QStringLiteral("line")).isEmpty());
        for (const QJsonObject &e : c->events(QStringLiteral("line")))
            QVERIFY2(!e.value(QStringLiteral("line")).toString().contains(secret),
                     qPrintable(e.value(QStringLiteral("line")).toString()));
        QVERIFY(terminalShows(form, QStringLiteral("********")));
        QVERIFY(!terminalShows(form, secret));
        const QStringList log = CrLfFile::lines(RecordFileNames::logFile(CS().LogUserName, CS().LogTimeStamp));
        QVERIFY(log.join('\n').contains(QStringLiteral("********")));
        QVERIFY2(!log.join('\n').contains(secret), qPrintable(log.join('\n')));
    }

    // The socket of a panel that is alive stays, even when its backlog is full.
    void aLiveListenerIsNotTakenOver()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("busy.sock"));
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof(address.sun_path));
        QCOMPARE(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
        QCOMPARE(::listen(listener, 0), 0);
        // Connections nobody accepts until the backlog refuses more.
        QList<int> waiting;
        for (int i = 0; i < 8; ++i) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
            waiting << fd;
            if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0)
                break;
        }
        PanelFixture fx;
        fx.dialogs.answers = {Answer::Ok};
        fx.start(PanelFixture::withoutTimedPolls({QStringLiteral("--demo")}));
        RemoteOperator remote(fx.form());
        ControlServer server(remote, false);
        QString problem;
        QVERIFY(!server.listen(path, &problem));
        QVERIFY(problem.contains(QStringLiteral("another program")));
        QVERIFY(QFileInfo::exists(path));
        for (int fd : waiting)
            ::close(fd);
        ::close(listener);
    }

    // Only the panel's own user is served, whatever the socket file's mode says.
    void aClientOfAnotherUserIsRefused()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to connect as another user");
        ControlledPanel panel;
        ::chmod(QFile::encodeName(panel.dir.path()).constData(), 0755);
        ::chmod(QFile::encodeName(panel.path()).constData(), 0666);
        ControlClient stranger;
        const uid_t nobody = 65534;
        QCOMPARE(::seteuid(nobody), 0);
        const bool connected = stranger.connectTo(panel.path());
        QCOMPARE(::seteuid(0), 0);
        QVERIFY(connected);
        stranger.sendRequest(1, QStringLiteral("identity"));
        QVERIFY(stranger.disconnectedByPanel());
        QVERIFY(stranger.replies.isEmpty());
        QCOMPARE(panel.server->clientCount(), 0);
        QVERIFY(resultOf(panel.client()->call(QStringLiteral("identity"))).contains(QStringLiteral("model")));
    }

    // Line ends, ids, times and the close, as a client may meet them.
    void roughEdges()
    {
        ControlledPanel panel;
        auto c = panel.client();
        // A CR alone ends a request.
        c->writeRaw("{\"id\":1,\"method\":\"identity\"}\r");
        QVERIFY(resultOf(c->reply(1)).contains(QStringLiteral("model")));
        // Ids come back exactly as sent, however large or odd.
        const QList<QByteArray> ids = {"123456789012345678901234567890", "1.50", "-0", "\"text\"", "[1, {\"a\": 2}]"};
        for (const QByteArray &id : ids) {
            c->rawReplies.clear();
            c->writeRaw("{\"method\":\"identity\", \"id\": " + id + "}\n");
            QTRY_COMPARE(c->rawReplies.size(), 1);
            QVERIFY2(c->rawReplies.first().startsWith("{\"id\":" + id + ","), c->rawReplies.first().constData());
        }
        // Times carry their offset from UTC.
        panel.fx.poll();
        const QString time = resultOf(c->call(QStringLiteral("status"))).value(QStringLiteral("time")).toString();
        QVERIFY2(QRegularExpression(QStringLiteral("T\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(Z|[+-]\\d\\d:\\d\\d)$"))
                     .match(time)
                     .hasMatch(),
                 qPrintable(time));
        // After a closing request every request is told so.
        auto other = panel.client();
        panel.fx.form().requestClose();
        QTRY_VERIFY(CS().Ending);
        QCOMPARE(errorCode(other->call(QStringLiteral("identity"), QJsonObject(), 2000)), QStringLiteral("closing"));
        QCOMPARE(errorCode(c->call(QStringLiteral("status"), QJsonObject(), 2000)), QStringLiteral("closing"));
    }
};

QTEST_MAIN(TestControlSafety)
#include "tst_controlsafety.moc"
