// The panel without a screen, as the program runs: no DISPLAY and no QT_QPA_PLATFORM, a
// simulated laser, and a client on the control socket that sees and answers every box.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "ControlClient.h"
#include "SimFixture.h"

namespace {

QJsonObject resultOf(const QJsonObject &reply)
{
    return reply.value(QStringLiteral("result")).toObject();
}

QString errorOf(const QJsonObject &reply)
{
    return reply.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toString();
}

// Starts from the test's own environment and removes both display variables, the platform choice
// and the two KORVEL_ variables, so the panel sees no screen and gets its socket and port folder
// only from the options the test passes.
QProcessEnvironment withoutDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "KORVEL_CONTROL", "KORVEL_PORT_DIR"})
        env.remove(QString::fromLatin1(name));
    return env;
}

// The program headless in a folder of its own (its log files land there), serving a socket.
class HeadlessPanel {
public:
    // The process starts at once but may not listen yet, so callers reach it through client(),
    // which retries. `more` goes after the fixed options, and the 200 ms poll interval keeps the
    // waits on polls short.
    explicit HeadlessPanel(const QString &portDir, const QStringList &more = {})
    {
        m_process.setWorkingDirectory(m_dir.path());
        m_process.setProcessEnvironment(withoutDisplay());
        m_process.start(qEnvironmentVariable("KORVEL_PANEL"),
                        QStringList{QStringLiteral("--headless"), QStringLiteral("--port-dir"), portDir,
                                    QStringLiteral("--poll-interval"), QStringLiteral("200"),
                                    QStringLiteral("--control"), socketPath()} +
                            more);
    }
    // Kills a panel still running and waits for it, so no process outlives a failed test; members
    // are destroyed after this body, so the temporary folder goes only once the process is gone.
    ~HeadlessPanel()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // The same path passed with --control, inside the private folder, so parallel panels never
    // share a socket.
    QString socketPath() const { return m_dir.filePath(QStringLiteral("panel.sock")); }
    QProcess &process() { return m_process; }

    // A client subscribed to events, once the socket serves; null when it never did.
    std::unique_ptr<ControlClient> client(const QStringList &events)
    {
        // A fresh client on each attempt; the loop stops after 15 s or as soon as the process has
        // exited, so a panel that quits at start-up gives null quickly instead of waiting out the
        // deadline.
        std::unique_ptr<ControlClient> c;
        QDeadlineTimer deadline(15000);
        while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
            c = std::make_unique<ControlClient>();
            if (c->connectTo(socketPath(), 200)) {
                // The subscription is sent before the client is handed back, so the caller's event
                // lists fill from this point on.
                c->call(QStringLiteral("subscribe"), {{QStringLiteral("events"), QJsonArray::fromStringList(events)}});
                return c;
            }
            QTest::qWait(50);
        }
        return nullptr;
    }

    // Everything the panel wrote: standard error and the files in its folder.
    QByteArray everythingWritten()
    {
        // Reading the pipes empties them, so what was read is kept in m_written and repeated
        // calls, as in QTRY loops, still return all output; the files are read afresh each time
        // since they keep growing.
        QByteArray all = m_process.readAllStandardError() + m_process.readAllStandardOutput();
        m_written += all;
        QByteArray files;
        QDirIterator it(m_dir.path(), QDir::Files);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                files += f.readAll();
        }
        return m_written + files;
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_written;
};

// The next prompt event in that state, waiting for it.
QJsonObject promptEvent(ControlClient &c, const QString &state, int timeoutMs = 15000)
{
    QJsonObject found;
    QDeadlineTimer deadline(timeoutMs);
    // `seen` counts the events already examined, so each pass looks only at new ones; events in
    // other states are passed over, and on time-out the empty object is returned for callers to
    // test with isEmpty().
    int seen = 0;
    while (!deadline.hasExpired()) {
        const QList<QJsonObject> events = c.events(QStringLiteral("prompt"));
        for (; seen < events.size(); ++seen) {
            if (events.at(seen).value(QStringLiteral("state")).toString() == state)
                return events.at(seen);
        }
        QTest::qWait(10);
    }
    return found;
}

// The innermost prompt open now, as `prompts` lists it; empty when none is.
QJsonObject innermostPrompt(ControlClient &c)
{
    // `prompts` lists the open prompts with the innermost last; an error reply has no such array,
    // which also gives an empty object.
    const QJsonArray open = c.call(QStringLiteral("prompts")).value(QStringLiteral("result")).toArray();
    return open.isEmpty() ? QJsonObject() : open.last().toObject();
}

int pollsSeen(const ControlClient &c)
{
    return int(c.events(QStringLiteral("poll")).size());
}

// Joins the event log and the raw replies, one compact JSON line each, so one contains() check
// covers everything the client received.
QByteArray allEvents(const ControlClient &c)
{
    QByteArray all;
    for (const QJsonObject &e : c.eventLog)
        all += QJsonDocument(e).toJson(QJsonDocument::Compact) + '\n';
    for (const QByteArray &r : c.rawReplies)
        all += r + '\n';
    return all;
}

// The prompt is named by its id; text is added only when not null, so a default QString() omits
// the field while an empty "" would send it.
QJsonObject answer(ControlClient &c, const QJsonObject &prompt, const QString &button, const QString &text = QString())
{
    QJsonObject params{{QStringLiteral("prompt"), prompt.value(QStringLiteral("id"))},
                       {QStringLiteral("button"), button}};
    if (!text.isNull())
        params.insert(QStringLiteral("text"), text);
    return c.call(QStringLiteral("answer"), params);
}

} // namespace

// Each test runs its own panel process against lasers simulated in a SimFixture port folder; the
// HeadlessPanel destructor ends the process if a check fails midway.
class TestHeadless : public QObject {
    Q_OBJECT

private slots:
    // Found, polled and read without a display; the silent laser's box is a prompt that a
    // client answers with Ignore, after which the poll goes on; the log records the answer.
    void pollsAndAnswersTheLossBox()
    {
        SimFixture fx;
        sim::SimServer &laser = fx.addLaser(3);
        HeadlessPanel panel(fx.portDir(), {QStringLiteral("/log")});
        auto c = panel.client({QStringLiteral("poll"), QStringLiteral("prompt")});
        // On failure the panel's output so far becomes the message, showing why the socket never
        // served.
        QVERIFY2(c, panel.everythingWritten().constData());
        QTRY_VERIFY_WITH_TIMEOUT(pollsSeen(*c) >= 2, 10000);
        QVERIFY(laser.count(";LA:SS?") >= 2);
        QCOMPARE(resultOf(c->call(QStringLiteral("identity"))).value(QStringLiteral("model")).toString(),
                 QStringLiteral("Korvel"));
        QVERIFY(resultOf(c->call(QStringLiteral("status"))).contains(QStringLiteral("bankVoltage")));

        laser.setSilent(true);
        const QJsonObject opened = promptEvent(*c, QStringLiteral("open"));
        QCOMPARE(opened.value(QStringLiteral("text")).toString(), QStringLiteral("Communications lost. Restart?"));
        QCOMPARE(opened.value(QStringLiteral("buttons")).toArray(), QJsonArray({"Yes", "No", "Ignore"}));
        const QJsonArray listed = c->call(QStringLiteral("prompts")).value(QStringLiteral("result")).toArray();
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.at(0).toObject().value(QStringLiteral("id")), opened.value(QStringLiteral("id")));
        laser.setSilent(false);

        // A request for the laser asked while the box waits completes after it.
        c->sendRequest(1, QStringLiteral("set"), {{QStringLiteral("name"), "RepRate"}, {QStringLiteral("value"), 20}});
        // Answers are checked against the box's own buttons: "Retry" is not one and gives
        // bad-params, lower-case "ignore" is accepted, and a second answer finds the prompt
        // already closed.
        QCOMPARE(errorOf(answer(*c, opened, QStringLiteral("Retry"))), QStringLiteral("bad-params"));
        QCOMPARE(resultOf(answer(*c, opened, QStringLiteral("ignore"))).value(QStringLiteral("prompt")),
                 opened.value(QStringLiteral("id")));
        QCOMPARE(errorOf(answer(*c, opened, QStringLiteral("Ignore"))), QStringLiteral("no-such-prompt"));
        const QJsonObject closed = promptEvent(*c, QStringLiteral("closed"));
        QCOMPARE(closed.value(QStringLiteral("how")).toString(), QStringLiteral("Ignore"));
        QCOMPARE(closed.value(QStringLiteral("by")).toString(), QStringLiteral("client"));
        QCOMPARE(resultOf(c->reply(1)).value(QStringLiteral("line")).toString(), QStringLiteral(";LA:RR 20.0"));
        // Counting from here shows polling resumed after the box closed, two polls past the count
        // at this moment.
        const int before = pollsSeen(*c);
        QTRY_VERIFY_WITH_TIMEOUT(pollsSeen(*c) >= before + 2, 10000);
        QTRY_VERIFY(panel.everythingWritten().contains("Answered by a control client"));
        QVERIFY(panel.everythingWritten().contains("Communications lost. Restart? -> Ignore"));
    }

    // The password box answered with text unlocks the laser as typing it would; the text goes
    // to the laser and appears in no event, reply, log line or message.
    void passwordBoxAnsweredWithText()
    {
        const QByteArray secret = "Zq7secretWord";
        SimFixture fx;
        sim::SimConfig config;
        config.model = "MiniKorvel";
        config.password = secret;
        sim::SimServer &laser = fx.addLaser(3, config);
        HeadlessPanel panel(fx.portDir(), {QStringLiteral("--control-allow-emission"), QStringLiteral("/log")});
        auto c = panel.client({QStringLiteral("poll"), QStringLiteral("prompt"), QStringLiteral("line")});
        QVERIFY(c);
        QTRY_VERIFY_WITH_TIMEOUT(pollsSeen(*c) >= 1, 10000);

        // With the laser locked, enable fails with "locked" and opens the password box that the
        // next lines answer.
        QCOMPARE(errorOf(c->call(QStringLiteral("enable"), {{QStringLiteral("on"), true}})), QStringLiteral("locked"));
        const QJsonObject password = promptEvent(*c, QStringLiteral("open"));
        QCOMPARE(password.value(QStringLiteral("kind")).toString(), QStringLiteral("input"));
        QCOMPARE(password.value(QStringLiteral("masked")).toBool(), true);
        QCOMPARE(password.value(QStringLiteral("title")).toString(), QStringLiteral("Password Entry"));
        QVERIFY(resultOf(answer(*c, password, QStringLiteral("OK"), QString::fromLatin1(secret))).contains("prompt"));
        // The plain password is expected on the laser's wire only; the checks at the end require
        // it absent from events and output, where the line shows as "PW ********".
        QVERIFY(laser.waitForLine(";LA:PW " + secret, 5000));

        QJsonObject unlocked;
        // The assignment inside the condition keeps the last prompt found for the checks that
        // follow.
        QTRY_VERIFY_WITH_TIMEOUT(!(unlocked = innermostPrompt(*c)).isEmpty(), 10000);
        QCOMPARE(unlocked.value(QStringLiteral("text")).toString(), QStringLiteral("Laser Unlocked"));
        QVERIFY(resultOf(answer(*c, unlocked, QStringLiteral("OK"))).contains("prompt"));
        QCOMPARE(resultOf(c->call(QStringLiteral("enable"), {{QStringLiteral("on"), true}}))
                     .value(QStringLiteral("line"))
                     .toString(),
                 QStringLiteral(";LA:EN 1"));

        // Stopping the panel before searching its output lets the retry loop see what it wrote
        // last.
        c->call(QStringLiteral("stop"));
        QTRY_VERIFY(panel.everythingWritten().contains("Password Entry: Enter Password: -> OK"));
        QVERIFY(!allEvents(*c).contains(secret));
        QVERIFY(allEvents(*c).contains("PW ********"));
        QVERIFY(!panel.everythingWritten().contains(secret));
    }

    // "No device found" at start is a prompt; Yes once the laser is there restarts the panel
    // in the same process, which then finds it and serves the socket again.
    void noDeviceFoundAnsweredYes()
    {
        SimFixture fx;
        HeadlessPanel panel(fx.portDir());
        auto c = panel.client({QStringLiteral("prompt")});
        QVERIFY(c);
        QJsonObject asked;
        // The laser is added only after this box is open, so the first scan finds nothing and the
        // rescan after Yes finds port 3.
        QTRY_VERIFY_WITH_TIMEOUT(!(asked = innermostPrompt(*c)).isEmpty(), 20000);
        QVERIFY(asked.value(QStringLiteral("text")).toString().startsWith(QStringLiteral("No device found.")));
        const qint64 pid = panel.process().processId();
        fx.addLaser(3);
        QVERIFY(resultOf(answer(*c, asked, QStringLiteral("Yes"))).contains("prompt"));
        // The restart drops the old connection, so a new client is needed; the unchanged process
        // id checked below shows the restart stayed in one process.
        QVERIFY(c->disconnectedByPanel(10000));

        auto again = panel.client({QStringLiteral("poll")});
        QVERIFY2(again, panel.everythingWritten().constData());
        QTRY_VERIFY_WITH_TIMEOUT(pollsSeen(*again) >= 1, 15000);
        QCOMPARE(resultOf(again->call(QStringLiteral("identity"))).value(QStringLiteral("port")).toInt(), 3);
        QCOMPARE(panel.process().processId(), pid);
        QCOMPARE(panel.process().state(), QProcess::Running);
    }

    // SIGTERM while a box waits: the box is withdrawn and "FL 0" is the laser's last line.
    void terminatedWhilePromptWaits()
    {
        SimFixture fx;
        sim::SimServer &laser = fx.addLaser(3);
        HeadlessPanel panel(fx.portDir());
        auto c = panel.client({QStringLiteral("poll"), QStringLiteral("prompt")});
        QVERIFY(c);
        QTRY_VERIFY_WITH_TIMEOUT(pollsSeen(*c) >= 1, 10000);
        laser.setSilent(true);
        QVERIFY(!promptEvent(*c, QStringLiteral("open")).isEmpty());
        laser.setSilent(false);
        // QProcess::terminate sends SIGTERM; the open box must then be reported as withdrawn
        // rather than answered.
        panel.process().terminate();
        const QJsonObject closed = promptEvent(*c, QStringLiteral("closed"));
        QCOMPARE(closed.value(QStringLiteral("how")).toString(), QStringLiteral("withdrawn"));
        QTRY_COMPARE_WITH_TIMEOUT(panel.process().state(), QProcess::NotRunning, 10000);
        // A normal exit with code 0 means the panel handled the signal and shut down itself,
        // rather than being killed by it.
        QCOMPARE(panel.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(panel.process().exitCode(), 0);
        QCOMPARE(laser.lines().constLast(), QByteArray(";LA:FL 0"));
    }

    // Without a control socket nobody could answer: refused at once, in one line; the help
    // needs no display either.
    void startWithoutDisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("says");
        QTest::newRow("no control") << QStringList{"--headless"} << 2
                                    << "korvel-panel: --headless needs --control PATH";
        QTest::newRow("help") << QStringList{"--headless", "--help"} << 0 << "Usage: korvel-panel";
        QTest::newRow("pick port") << QStringList{"--headless", "--control", "/tmp/unused.sock", "--pick-port"} << 2
                                   << "korvel-panel: --pick-port needs a window";
    }
    // Each row runs the program directly, without a socket, and waits up to 10 s for it to exit on
    // its own; both streams are joined so the message is found wherever it is printed, and a
    // failing row must print exactly one newline.
    void startWithoutDisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, says);
        QProcess p;
        p.setProcessEnvironment(withoutDisplay());
        p.start(qEnvironmentVariable("KORVEL_PANEL"), arguments);
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), exitCode);
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
        QVERIFY2(out.startsWith(says), qPrintable(out));
        if (exitCode != 0)
            QCOMPARE(out.count(QLatin1Char('\n')), 1);
    }
};

// QTEST_MAIN supplies main() with an application object, which the event loop behind qWait and the
// QTRY macros needs.
QTEST_MAIN(TestHeadless)
#include "tst_headless.moc"
