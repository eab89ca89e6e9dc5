// The real panel program against the real simulator on a display of its own, while one of its
// boxes waits for the operator: a closing request ends the box and the program, with the stop
// as the last line the laser receives; Escape on the time-out box ends polling and nothing else;
// a control client's answer closes the box on the screen as the operator's press would.
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <csignal>

#include "ControlClient.h"
#include "OperatorSteps.h"

namespace {
sim::SimConfig lockedMini()
{
    sim::SimConfig laser;
    laser.model = "MiniKorvel";
    laser.password = "secret";
    return laser;
}

const QStringList LockedMiniOptions = {QStringLiteral("--model"), QStringLiteral("MiniKorvel"),
                                       QStringLiteral("--password"), QStringLiteral("secret")};
const QStringList PanelOptions = {QStringLiteral("--poll-interval"), QStringLiteral("200")};
const QRegularExpression MessageBoxTitle(QStringLiteral("^Korvel$"));
} // namespace

class TestE2eClosing : public QObject {
    Q_OBJECT

    // Brings up the box of the given kind and returns its window, or empty.
    static QString showBox(OperatorSteps &run, const QString &box)
    {
        if (box == "time-out") {
            run.session.controlLaser("fault silent on");
        } else if (box == "port-vanished") {
            run.session.controlLaser("vanish");
        } else if (box == "fault") {
            run.session.controlLaser("status force 0x0200");
        } else {
            run.session.click(run.on("LaserEnable"));
            return run.session.waitWindow(QRegularExpression(QStringLiteral("^Password Entry$")));
        }
        return run.session.waitWindow(MessageBoxTitle);
    }

private slots:
    void initTestCase() { KORVEL_NEED_DESKTOP(DesktopSession::missingTools()); }

    void closeWhileABoxWaits_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("request");
        QTest::newRow("time-out box, SIGTERM") << "time-out"
                                               << "SIGTERM";
        QTest::newRow("port-vanished box, SIGTERM") << "port-vanished"
                                                    << "SIGTERM";
        QTest::newRow("fault box, SIGTERM") << "fault"
                                            << "SIGTERM";
        QTest::newRow("password box, SIGTERM") << "password"
                                               << "SIGTERM";
        QTest::newRow("time-out box, window close") << "time-out"
                                                    << "window close";
        QTest::newRow("password box, window close") << "password"
                                                    << "window close";
    }

    void closeWhileABoxWaits()
    {
        QFETCH(QString, box);
        QFETCH(QString, request);
        OperatorSteps run(QStringLiteral("closing-") +
                              QString(QTest::currentDataTag()).replace(QRegularExpression("\\W+"), "-"),
                          lockedMini());
        STEP(run.startUp(LockedMiniOptions, PanelOptions));
        const QString boxWindow = showBox(run, box);
        run.session.shot(QStringLiteral("box"));
        QVERIFY2(!boxWindow.isEmpty(), "the box did not appear");
        // The port's owner lets go while the box waits, so the stop can reach the laser.
        if (box == "port-vanished")
            run.session.controlLaser("appear");

        QElapsedTimer sinceRequest;
        sinceRequest.start();
        if (request == "SIGTERM")
            run.session.signalPanel(SIGTERM);
        else
            QVERIFY2(run.session.closeLikeWindowManager(run.mainWindow), "could not send the close message");
        const bool ended = run.session.waitPanelExit(30000);
        qInfo("the panel ended %lld ms after the request", qint64(sinceRequest.elapsed()));
        if (!ended)
            run.session.shot(QStringLiteral("still-running"));
        // Nothing the box would have led to (a password line, a restart) went out before it.
        STEP(run.expectEnded(request));
    }

    // Escape leaves the program running with the status timer stopped: the poll that met the
    // silence asks nothing more, no poll follows, and the laser is not told to stop.
    void escapeOnTheTimeOutBoxEndsPolling()
    {
        OperatorSteps run(QStringLiteral("closing-escape"), lockedMini());
        STEP(run.startUp(LockedMiniOptions, PanelOptions));
        QVERIFY2(!showBox(run, QStringLiteral("time-out")).isEmpty(), "the time-out box did not appear");
        run.session.shot(QStringLiteral("time-out-box"));
        run.session.keys({QStringLiteral("Escape")});
        QVERIFY2(DesktopSession::waitUntil(10000, [&] { return run.session.waitWindow(MessageBoxTitle, 0).isEmpty(); }),
                 "the box stayed after Escape");
        const int linesAfterEscape = int(run.session.wire().size());
        run.session.controlLaser("fault silent off");
        // Ten poll intervals: a poll going on or a new one would have asked by then.
        QTest::qWait(2000);
        run.session.shot(QStringLiteral("after-escape"));
        QVERIFY(run.session.panelRunning());
        QCOMPARE(int(run.session.wire().size()), linesAfterEscape);
        QVERIFY(!run.session.wire().contains(";LA:FL 0"));

        run.session.skipCommandsSoFar();
        run.session.signalPanel(SIGTERM);
        STEP(run.expectEnded(QStringLiteral("SIGTERM after Escape")));
    }

    // The box on the screen is also a prompt: a client's Ignore closes it and polling goes on.
    void clientAnswerClosesTheBoxOnScreen()
    {
        OperatorSteps run(QStringLiteral("prompt-answered-by-client"), lockedMini());
        const QString socket = run.session.workDir() + QStringLiteral("/panel.sock");
        STEP(run.startUp(LockedMiniOptions, PanelOptions + QStringList{QStringLiteral("--control"), socket}));
        ControlClient client;
        QVERIFY(client.connectTo(socket));
        QVERIFY2(!showBox(run, QStringLiteral("time-out")).isEmpty(), "the time-out box did not appear");
        const QJsonArray prompts = client.call(QStringLiteral("prompts")).value(QStringLiteral("result")).toArray();
        QCOMPARE(prompts.size(), 1);
        const QJsonObject prompt = prompts.first().toObject();
        QCOMPARE(prompt.value(QStringLiteral("text")).toString(), QStringLiteral("Communications lost. Restart?"));
        run.session.controlLaser("fault silent off");
        const QJsonObject reply =
            client.call(QStringLiteral("answer"), {{QStringLiteral("prompt"), prompt.value(QStringLiteral("id"))},
                                                   {QStringLiteral("button"), "Ignore"}});
        QVERIFY2(reply.contains(QStringLiteral("result")), QJsonDocument(reply).toJson().constData());
        QVERIFY2(DesktopSession::waitUntil(10000, [&] { return run.session.waitWindow(MessageBoxTitle, 0).isEmpty(); }),
                 "the box stayed on the screen after the client's answer");
        run.session.shot(QStringLiteral("after-answer"));
        const int linesAfterAnswer = int(run.session.wire().size());
        QVERIFY2(DesktopSession::waitUntil(10000, [&] { return run.session.wire().size() > linesAfterAnswer + 5; }),
                 "polling did not go on");

        run.session.skipCommandsSoFar();
        run.session.signalPanel(SIGTERM);
        STEP(run.expectEnded(QStringLiteral("SIGTERM after the client's answer")));
    }
};

QTEST_MAIN(TestE2eClosing)
#include "tst_e2e_closing.moc"
