/*
 * Drives the panel's control socket end to end over a real Unix-domain socket. Most tests build a
 * ControlledPanel, which holds the panel fixture, the simulated laser and a ControlServer, and
 * then send JSON requests through a ControlClient. Replies are unpacked with resultOf or
 * errorCode. Each request is then checked where it lands: on the wire the simulator saw
 * (panel.fx.wire, emptied first with clearWire so that only the request's own lines count), in the
 * form's terminal list, and in the form's controls and settings. Event tests subscribe first, and
 * the client keeps the events it receives, grouped by name. Later tests cover the emission guard,
 * bad and overlong input, the client limit, clients that leave or never read, a silent laser,
 * closing, demo mode, the socket file, and the built program run as a child process.
 */
#include <QtTest>

#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <memory>

#include "ControlClient.h"
#include "ControlledPanel.h"
#include "PanelFixture.h"
#include "SimLaserState.h"
#include "base/Platform.h"
#include "remote/ControlServer.h"
#include "remote/ControlSession.h"
#include "controller/ControllerState.h"
#include "controller/MainForm.h"
#include "controller/RemoteOperator.h"
#include "protocol/LineRules.h"
#include "ui/TerminalList.h"

// The control socket against the simulated laser, over a real Unix-domain socket.

class TestControlSocket : public QObject {
    Q_OBJECT
private slots:
    // A set is the operator's change of the control: the control shows the value, brought to
    // its decimals and limits, and the line goes out through the queue and the terminal; the
    // reply, the settings and the line all carry that same value.
    void setChangesTheControl_data()
    {
        // Each row gives the setting's name, the value the client sends, the value the control
        // should hold after its decimals and limits, and the exact line expected on the wire.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QJsonValue>("shown");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("rate") << "RepRate" << QJsonValue(20) << QJsonValue(20.0) << QByteArray(";LA:RR 20.0");
        // 250.5 is above the rate's limit of 100.0, which readOuts reads as MaxRepRate, so the
        // control clamps it and both the reply and the line carry 100.0.
        QTest::newRow("rate above its limit")
            << "RepRate" << QJsonValue(250.5) << QJsonValue(100.0) << QByteArray(";LA:RR 100.0");
        // 10 is the rate the panel starts with, as readOuts shows. The row expects a line even
        // though the value does not change, so a set of the current value is not skipped.
        QTest::newRow("the value it holds")
            << "RepRate" << QJsonValue(10) << QJsonValue(10.0) << QByteArray(";LA:RR 10.0");
        // The current goes out with two digits before the point and two after, so 5 becomes
        // "05.00".
        QTest::newRow("current") << "DiodeCurrent" << QJsonValue(5) << QJsonValue(5.0) << QByteArray(";LA:DC 05.00");
        // More decimals than the control shows: the value and the line carry what it holds.
        QTest::newRow("rate, more decimals")
            << "RepRate" << QJsonValue(12.345) << QJsonValue(12.3) << QByteArray(";LA:RR 12.3");
        // The rate keeps one decimal: 12.36 rounds up to 12.4, while 12.345 in the row above drops
        // to 12.3.
        QTest::newRow("rate, rounds up") << "RepRate" << QJsonValue(12.36) << QJsonValue(12.4)
                                         << QByteArray(";LA:RR 12.4");
        QTest::newRow("current, more decimals")
            << "DiodeCurrent" << QJsonValue(5.555) << QJsonValue(5.55) << QByteArray(";LA:DC 05.55");
        // The current keeps two decimals: 5.557 rounds up to 5.56, while 5.555 above becomes 5.55.
        QTest::newRow("current, rounds up")
            << "DiodeCurrent" << QJsonValue(5.557) << QJsonValue(5.56) << QByteArray(";LA:DC 05.56");
        // Count and selector settings go out as plain integers. The check box reply carries a
        // bool, while its line carries 0.
        QTest::newRow("count") << "BurstCount" << QJsonValue(25) << QJsonValue(25) << QByteArray(";LA:BC 25");
        QTest::newRow("selector") << "PulseMode" << QJsonValue(2) << QJsonValue(2) << QByteArray(";LA:PM 2");
        QTest::newRow("check box") << "QSwitchEnabled" << QJsonValue(false) << QJsonValue(false)
                                   << QByteArray(";LA:QE 0");
    }
    void setChangesTheControl()
    {
        QFETCH(QString, name);
        QFETCH(QJsonValue, value);
        QFETCH(QJsonValue, shown);
        QFETCH(QByteArray, wire);
        // A fresh panel for each row, so one row's set leaves no state for the next row.
        ControlledPanel panel;
        auto c = panel.client();
        // Drops the lines sent during start-up, so the wire comparison below sees only the set's
        // line.
        panel.fx.clearWire();
        const QJsonObject reply = c->call(QStringLiteral("set"), params({{"name", name}, {"value", value}}));
        const QJsonObject result = resultOf(reply);
        // The reply's value is the value the control holds, not the value the client sent.
        QCOMPARE(result.value(QStringLiteral("value")), shown);
        QCOMPARE(result.value(QStringLiteral("line")).toString().toLatin1(), wire);
        QCOMPARE(result.value(QStringLiteral("reply")).toString(), QStringLiteral("OK"));
        // A set puts exactly one line on the wire.
        QCOMPARE(panel.fx.wire(), QList<QByteArray>{wire});
        QVERIFY(terminalShows(panel.fx.form(), QString::fromLatin1(wire)));
        // Both sides are compared as doubles, so integer rows such as 25 and double rows are
        // checked the same way.
        QCOMPARE(QJsonValue::fromVariant(panel.remote->settings().value(name)).toDouble(), shown.toDouble());
        // Only the rate row also reads the control widget itself.
        if (name == QLatin1String("RepRate"))
            QCOMPARE(panel.fx.form().RepRateAdj->Value(), shown.toDouble());
    }

    // A raw send passes the line through unchanged, without rounding or prefixing. The reply is
    // the simulator's raw answer, here the rate's maximum.
    void sendGoesOutRaw()
    {
        ControlledPanel panel;
        auto c = panel.client();
        panel.fx.clearWire();
        const QJsonObject result = resultOf(c->call(QStringLiteral("send"), params({{"line", ";LA:RR:MAX?"}})));
        QCOMPARE(result.value(QStringLiteral("reply")).toString(), QStringLiteral("100.0"));
        QCOMPARE(panel.fx.wire(), QList<QByteArray>{";LA:RR:MAX?"});
        QVERIFY(terminalShows(panel.fx.form(), QStringLiteral(";LA:RR:MAX?")));
    }

    void readOuts()
    {
        ControlledPanel panel;
        auto c = panel.client();
        // Identity reports what the controller state holds after discovery, so the model and
        // serial are compared with CS().
        const QJsonObject identity = resultOf(c->call(QStringLiteral("identity")));
        QCOMPARE(identity.value(QStringLiteral("port")).toInt(), 3);
        QCOMPARE(identity.value(QStringLiteral("demo")).toBool(), false);
        QCOMPARE(identity.value(QStringLiteral("model")).toString(), CS().DeviceModel);
        QCOMPARE(identity.value(QStringLiteral("serialNumber")).toInt(), CS().DeviceSerial);
        const QJsonObject settings = resultOf(c->call(QStringLiteral("settings")));
        // The settings answer carries the device limits next to the current values.
        QCOMPARE(settings.value(QStringLiteral("MaxRepRate")).toDouble(), 100.0);
        QCOMPARE(settings.value(QStringLiteral("RepRate")).toDouble(), 10.0);
        // Before the first poll the status has no time.
        QVERIFY(resultOf(c->call(QStringLiteral("status"))).value(QStringLiteral("time")).isNull());
    }

    // Each finished poll is one event, carrying what the simulator answered.
    void pollEvents()
    {
        ControlledPanel panel;
        auto c = panel.client();
        // Subscribe answers with the list of event names now active.
        QCOMPARE(resultOf(c->call(QStringLiteral("subscribe"), params({{"events", QJsonArray{"poll"}}})))
                     .value(QStringLiteral("events"))
                     .toArray(),
                 QJsonArray{"poll"});
        // Forcing a status bit gives the poll event something specific to check.
        panel.laser().forceStatus(sim::Status::ExtInterlock);
        for (int i = 0; i < 3; ++i)
            panel.fx.poll();
        // QTRY waits until three events have arrived. The short wait then checks that no fourth
        // one follows, so each poll gives exactly one event.
        QTRY_COMPARE(c->events(QStringLiteral("poll")).size(), 3);
        QTest::qWait(50);
        QCOMPARE(c->events(QStringLiteral("poll")).size(), 3);
        const QJsonObject last = c->events(QStringLiteral("poll")).last();
        // Compared as an unsigned 32-bit word, because JSON gives the number back as a signed int.
        QCOMPARE(quint32(last.value(QStringLiteral("statusWord")).toInt()), panel.laser().statusWord());
        QCOMPARE(last.value(QStringLiteral("shotCount")).toDouble(), double(CS().ShotCount));
        // The bank voltage is compared within 0.2 rather than exactly.
        QVERIFY(qAbs(last.value(QStringLiteral("bankVoltage")).toDouble() - 47.6) < 0.2);
        QVERIFY(last.contains(QStringLiteral("resTemp")));
        const QJsonObject bits = last.value(QStringLiteral("bits")).toObject();
        // The bits object has one bool per named status bit, 14 in all.
        QCOMPARE(bits.size(), 14);
        QCOMPARE(bits.value(QStringLiteral("Ext Intlk")).toBool(), true);
        QCOMPARE(bits.value(QStringLiteral("Firing")).toBool(), false);
        QVERIFY(QDateTime::fromString(last.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs).isValid());
        // The status request answers the same object.
        QJsonObject withoutName = last;
        // The event copy carries its name in an "event" field. Without that field it must equal
        // the status answer, so status returns the last poll's content.
        withoutName.remove(QStringLiteral("event"));
        QCOMPARE(resultOf(c->call(QStringLiteral("status"))), withoutName);
    }

    void lineAndFaultEvents()
    {
        ControlledPanel panel;
        auto c = panel.client();
        c->call(QStringLiteral("subscribe"), params({{"events", QJsonArray{"line", "fault"}}}));
        // The fault opens a dialog. The scripted Ok answers it, so the poll finishes without a
        // real window.
        panel.fx.dialogs.answers = {Dialogs::Answer::Ok};
        // The forced power-fail bit is reported as a fault event with the text "Electrical Fault".
        panel.laser().forceStatus(sim::Status::PowerFail);
        panel.fx.poll();
        QTRY_COMPARE(c->events(QStringLiteral("fault")).size(), 1);
        QCOMPARE(c->events(QStringLiteral("fault")).first().value(QStringLiteral("text")).toString(),
                 QStringLiteral("Electrical Fault"));
        // Line events arrive in wire order: the poll's first query is sent, then the laser's
        // answer is received.
        const QList<QJsonObject> lines = c->events(QStringLiteral("line"));
        QVERIFY(!lines.isEmpty());
        QCOMPARE(lines.first().value(QStringLiteral("direction")).toString(), QStringLiteral("sent"));
        QCOMPARE(lines.first().value(QStringLiteral("line")).toString(), QStringLiteral(";LA:SC?"));
        QCOMPARE(lines.at(1).value(QStringLiteral("direction")).toString(), QStringLiteral("received"));
    }

    void emissionNeedsTheOption()
    {
        // Without the option, every request that could start emission is refused: enable, fire,
        // and raw sends in either letter case.
        ControlledPanel panel;
        auto c = panel.client();
        panel.fx.clearWire();
        QCOMPARE(errorCode(c->call(QStringLiteral("enable"), params({{"on", true}}))),
                 QStringLiteral("emission-not-allowed"));
        QCOMPARE(errorCode(c->call(QStringLiteral("fire"), params({{"single", false}}))),
                 QStringLiteral("emission-not-allowed"));
        QCOMPARE(errorCode(c->call(QStringLiteral("send"), params({{"line", "FL 1"}}))),
                 QStringLiteral("emission-not-allowed"));
        QCOMPARE(errorCode(c->call(QStringLiteral("send"), params({{"line", ";la:en 1"}}))),
                 QStringLiteral("emission-not-allowed"));
        // The refused requests put nothing on the wire and leave the enable button unchecked.
        QVERIFY(panel.fx.wire().isEmpty());
        QVERIFY(!panel.fx.form().LaserEnableBtn->isChecked());
        // Stopping and switching off stay allowed.
        QCOMPARE(resultOf(c->call(QStringLiteral("send"), params({{"line", ";LA:FL 0"}})))
                     .value(QStringLiteral("reply"))
                     .toString(),
                 QStringLiteral("OK"));
        // Stop still maps to the fire-off line when emission is not allowed.
        QCOMPARE(resultOf(c->call(QStringLiteral("stop"))).value(QStringLiteral("line")).toString(),
                 QStringLiteral(";LA:FL 0"));
        QCOMPARE(resultOf(c->call(QStringLiteral("enable"), params({{"on", false}})))
                     .value(QStringLiteral("line"))
                     .toString(),
                 QStringLiteral(";LA:EN 0"));
    }

    void emissionLines_data()
    {
        // Rows for LineRules::startsEmission. A fire or enable command counts when it has no
        // argument, or an argument that is not zero, wherever it stands in a line of several
        // commands or after a line break. Zero, also written 0.0, counts as off. Queries and other
        // commands do not count.
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("emits");
        QTest::newRow("fire") << "FL 1" << true;
        QTest::newRow("fire with prefix") << ";LA:FL 1" << true;
        QTest::newRow("lower case") << ";la:fl 1" << true;
        QTest::newRow("no blank") << "FL1" << true;
        QTest::newRow("no argument") << "EN" << true;
        // A word as the argument counts as emission, because only a zero value counts as off.
        QTest::newRow("a word") << "EN ON" << true;
        QTest::newRow("second command") << ";LA:RR 5;LA:FL 1" << true;
        QTest::newRow("behind a line break") << "RR 5\r\nFL 1" << true;
        QTest::newRow("stop") << ";LA:FL 0" << false;
        QTest::newRow("off as 0.0") << "EN 0.0" << false;
        QTest::newRow("query") << ";LA:FL?" << false;
        QTest::newRow("other command") << ";LA:RR 5" << false;
        // The enable inside a query on another path does not count.
        QTest::newRow("attenuator enable query") << ";LA:AT:EN?" << false;
    }
    void emissionLines()
    {
        QFETCH(QString, line);
        QFETCH(bool, emits);
        // Checks the rule function alone, with no panel or socket.
        QCOMPARE(LineRules::startsEmission(line), emits);
    }

    void emissionWithTheOption()
    {
        // The true argument turns on the option that lets a client start emission.
        ControlledPanel panel(true);
        TMainForm &form = panel.fx.form();
        auto c = panel.client();
        QCOMPARE(resultOf(c->call(QStringLiteral("enable"), params({{"on", true}})))
                     .value(QStringLiteral("line"))
                     .toString(),
                 QStringLiteral(";LA:EN 1"));
        QVERIFY(form.LaserEnableBtn->isChecked());
        // The Fire button waits for "Ok to Fire" from a poll, and so does the request.
        QCOMPARE(errorCode(c->call(QStringLiteral("fire"))), QStringLiteral("not-ready"));
        // The fire button is enabled only after these polls, and the request follows the button.
        panel.fx.poll();
        panel.fx.poll();
        QVERIFY(form.FireStopbtn->isEnabled());
        QCOMPARE(resultOf(c->call(QStringLiteral("fire"))).value(QStringLiteral("line")).toString(),
                 QStringLiteral(";LA:FL 1"));
        QCOMPARE(form.FireStopbtn->text(), QStringLiteral("Stop"));
        // withState runs the lambda on the simulator's state and returns its result, here whether
        // the laser fires.
        QVERIFY(panel.laser().withState([](sim::SimLaserState &s) { return s.firing(); }));
        QCOMPARE(resultOf(c->call(QStringLiteral("stop"))).value(QStringLiteral("line")).toString(),
                 QStringLiteral(";LA:FL 0"));
        QCOMPARE(form.FireStopbtn->text(), QStringLiteral("Fire"));
        QVERIFY(!panel.laser().withState([](sim::SimLaserState &s) { return s.firing(); }));
        // With the option, a raw fire line is also accepted.
        QCOMPARE(resultOf(c->call(QStringLiteral("send"), params({{"line", ";LA:FL 1"}})))
                     .value(QStringLiteral("reply"))
                     .toString(),
                 QStringLiteral("OK"));
        // A single shot chooses the pulse mode first, as the operator would.
        panel.fx.clearWire();
        c->call(QStringLiteral("stop"));
        panel.fx.clearWire();
        c->call(QStringLiteral("fire"), params({{"single", true}}));
        // The pulse mode line goes out before the fire line, and the selector on the form moves to
        // index 1.
        QCOMPARE(panel.fx.wire(), (QList<QByteArray>{";LA:PM 1", ";LA:FL 1"}));
        QCOMPARE(form.SystemModeSel->currentIndex(), 1);
    }

    void badRequests()
    {
        ControlledPanel panel;
        auto c = panel.client();
        // A line whose closing brace is missing is not JSON. The id cannot be read from it, so the
        // error reply carries a null id.
        c->writeRaw("{\"id\": 1, \"method\": \"status\"\n");
        const QJsonObject parse = c->nextReply();
        QCOMPARE(errorCode(parse), QStringLiteral("parse-error"));
        QVERIFY(parse.value(QStringLiteral("id")).isNull());
        // Valid JSON that is an array rather than an object is also a parse error.
        c->writeRaw("[1, 2]\n");
        QCOMPARE(errorCode(c->nextReply()), QStringLiteral("parse-error"));
        QCOMPARE(errorCode(c->call(QStringLiteral("reboot"))), QStringLiteral("unknown-method"));
        // A setting name the panel does not know gives unknown-setting. The rows after it send
        // wrong types, a selector index out of range, a fractional count and a number for a bool,
        // and each gives bad-params.
        QCOMPARE(errorCode(c->call(QStringLiteral("set"), params({{"name", "Wavelength"}, {"value", 3}}))),
                 QStringLiteral("unknown-setting"));
        QCOMPARE(errorCode(c->call(QStringLiteral("set"), params({{"name", "RepRate"}, {"value", "fast"}}))),
                 QStringLiteral("bad-params"));
        QCOMPARE(errorCode(c->call(QStringLiteral("set"), params({{"name", "PulseMode"}, {"value", 7}}))),
                 QStringLiteral("bad-params"));
        QCOMPARE(errorCode(c->call(QStringLiteral("set"), params({{"name", "BurstCount"}, {"value", 2.5}}))),
                 QStringLiteral("bad-params"));
        QCOMPARE(errorCode(c->call(QStringLiteral("set"), params({{"name", "QSwitchEnabled"}, {"value", 1}}))),
                 QStringLiteral("bad-params"));
        QCOMPARE(errorCode(c->call(QStringLiteral("send"), params({{"line", 5}}))), QStringLiteral("bad-params"));
        QCOMPARE(errorCode(c->call(QStringLiteral("subscribe"), params({{"events", QJsonArray{"everything"}}}))),
                 QStringLiteral("bad-params"));
        // The connection is still good after all of them.
        QVERIFY(resultOf(c->call(QStringLiteral("identity"))).contains(QStringLiteral("model")));
        // None of the errors dropped the connection: the server still counts one client.
        QCOMPARE(panel.server->clientCount(), 1);
        // With the external diode trigger the window takes no pulse mode, and neither does a client.
        QCOMPARE(resultOf(c->call(QStringLiteral("set"), params({{"name", "DiodeTrigger"}, {"value", 1}})))
                     .value(QStringLiteral("line"))
                     .toString(),
                 QStringLiteral(";LA:DT 1"));
        // Once the diode trigger is set to 1, the pulse mode control is disabled on the form, and
        // a client's set of it is refused with control-disabled.
        QCOMPARE(errorCode(c->call(QStringLiteral("set"), params({{"name", "PulseMode"}, {"value", 0}}))),
                 QStringLiteral("control-disabled"));
    }

    void settingsTheModelLacks()
    {
        // For this model the Q-switch delay is an unknown setting. Its status has no resTemp but
        // keeps diodeTemp and the same 14 bits.
        sim::SimConfig micro;
        micro.model = QByteArrayLiteral("MicroKorvel");
        ControlledPanel panel(false, micro);
        auto c = panel.client();
        QCOMPARE(errorCode(c->call(QStringLiteral("set"), params({{"name", "QSwitchDelay"}, {"value", 0.000002}}))),
                 QStringLiteral("unknown-setting"));
        const QJsonObject status = resultOf(c->call(QStringLiteral("status")));
        QVERIFY(!status.contains(QStringLiteral("resTemp")));
        QVERIFY(status.contains(QStringLiteral("diodeTemp")));
        QCOMPARE(status.value(QStringLiteral("bits")).toObject().size(), 14);
    }

    void overlongLineClosesTheClient()
    {
        ControlledPanel panel;
        auto c = panel.client();
        auto other = panel.client();
        // Writes more than MaxLineBytes with no newline, so the session sees a line over the limit
        // before the line ends.
        c->writeRaw(QByteArray(ControlSession::MaxLineBytes + 10, 'x'));
        // The client is told why before the panel closes it.
        QCOMPARE(errorCode(c->nextReply()), QStringLiteral("parse-error"));
        QVERIFY(c->disconnectedByPanel());
        // The other client keeps working after the first one is closed.
        QVERIFY(resultOf(other->call(QStringLiteral("identity"))).contains(QStringLiteral("model")));
    }

    void ninthClientIsBusy()
    {
        ControlledPanel panel;
        std::vector<std::unique_ptr<ControlClient>> clients;
        // Fills all MaxClients places. Each client gets an identity answer before the next one
        // connects, so each is known to hold a place.
        for (int i = 0; i < ControlServer::MaxClients; ++i) {
            clients.push_back(panel.client());
            QVERIFY(resultOf(clients.back()->call(QStringLiteral("identity"))).contains(QStringLiteral("model")));
        }
        auto ninth = panel.client();
        // The client past the limit gets a busy error without sending anything, and then it is
        // disconnected.
        QCOMPARE(errorCode(ninth->nextReply()), QStringLiteral("busy"));
        QVERIFY(ninth->disconnectedByPanel());
        // A place that comes free is taken again.
        clients.front()->socket.disconnectFromServer();
        // Waits until the server has seen the disconnect before connecting again.
        QTRY_COMPARE(panel.server->clientCount(), ControlServer::MaxClients - 1);
        auto next = panel.client();
        QVERIFY(resultOf(next->call(QStringLiteral("identity"))).contains(QStringLiteral("model")));
    }

    // A client that goes away while its request waits: the line still goes out, once, and
    // the panel goes on; so also when the request arrived during a poll.
    void clientLeavesMidRequest()
    {
        ControlledPanel panel;
        panel.fx.clearWire();
        {
            auto c = panel.client();
            // sendRequest writes without waiting for the reply, so the request is still pending
            // when the client disconnects.
            c->sendRequest(1, QStringLiteral("set"), params({{"name", "RepRate"}, {"value", 7}}));
            c->socket.disconnectFromServer();
        }
        // The simulator received the line exactly once, even though the client is gone.
        QTRY_COMPARE(panel.laser().count(";LA:RR 7.0"), 1);
        {
            auto c = panel.client();
            // The request comes in while a poll waits for the laser's replies.
            panel.laser().setSlowReplies(30);
            // The zero timer runs inside the poll's wait. The request and the abort therefore
            // arrive mid-poll, as the comment above says.
            QTimer::singleShot(0, [&] {
                c->sendRequest(2, QStringLiteral("send"), params({{"line", ";LA:RR 8"}}));
                // abort drops the connection at once, while disconnectFromServer lets pending
                // writes go first.
                c->socket.abort();
            });
            panel.fx.poll();
            // Restores normal replies for the rest of the test.
            panel.laser().setSlowReplies(0);
        }
        QTRY_COMPARE(panel.laser().count(";LA:RR 8"), 1);
        auto after = panel.client();
        QVERIFY(resultOf(after->call(QStringLiteral("identity"))).contains(QStringLiteral("model")));
        // The counts are checked again after a new client has come and gone, showing that neither
        // line was sent a second time.
        QCOMPARE(panel.laser().count(";LA:RR 7.0"), 1);
        QCOMPARE(panel.laser().count(";LA:RR 8"), 1);
        // The control still shows 7.0: the raw send of RR 8 reached the laser but did not move the
        // control.
        QCOMPARE(panel.fx.form().RepRateAdj->Value(), 7.0);
    }

    // A client that never reads is dropped once 1 MiB waits for it; the panel polls on.
    void clientThatNeverReads()
    {
        ControlledPanel panel;
        auto reader = panel.client();
        ControlClient silent;
        // Connects directly rather than through panel.client, so that the read buffer can be
        // limited before anything arrives.
        silent.socket.connectToServer(panel.path());
        QVERIFY(silent.socket.waitForConnected());
        // A one-byte read buffer keeps this socket from taking in replies, so they pile up on the
        // panel's side.
        silent.socket.setReadBufferSize(1);
        QByteArray many;
        // 3000 settings requests, each answered by a full settings object, enough to pass the
        // limit given in the comment above.
        for (int i = 0; i < 3000; ++i)
            many += "{\"id\":" + QByteArray::number(i) + ",\"method\":\"settings\"}\n";
        silent.writeRaw(many);
        // The count falls back to one, the reader, once the silent client is dropped. Waits up to
        // 10000 ms.
        QTRY_COMPARE_WITH_TIMEOUT(panel.server->clientCount(), 1, 10000);
        panel.fx.clearWire();
        panel.fx.poll();
        // The poll's query went out exactly once, so the dropped client did not hold up the poll.
        QVERIFY(panel.laser().count(";LA:SS?") == 1);
        QVERIFY(resultOf(reader->call(QStringLiteral("status"))).contains(QStringLiteral("statusWord")));
    }

    void laserThatDoesNotAnswer()
    {
        ControlledPanel panel;
        auto c = panel.client();
        // The scripted Ignore answers the communications-lost dialog that the silent laser causes.
        panel.fx.dialogs.answers = {Dialogs::Answer::Ignore};
        panel.laser().setSilent(true);
        // 15000 ms is the client's own wait for the reply, long enough that the panel's timeout
        // error arrives first.
        QCOMPARE(errorCode(c->call(QStringLiteral("set"), params({{"name", "RepRate"}, {"value", 30}}), 15000)),
                 QStringLiteral("timeout"));
        // The panel's own handling ran as usual.
        QCOMPARE(panel.fx.dialogs.count(QStringLiteral("Communications lost. Restart?")), 1);
    }

    void closingWithClientsConnected()
    {
        ControlledPanel panel;
        auto a = panel.client();
        auto b = panel.client();
        a->call(QStringLiteral("subscribe"), params({{"events", QJsonArray{"line"}}}));
        // b's set is left pending as the close begins.
        b->sendRequest(1, QStringLiteral("set"), params({{"name", "RepRate"}, {"value", 12}}));
        panel.fx.form().requestClose();
        // Once Ending is set, the last line on the wire is the fire-off line, so closing stops
        // emission.
        QTRY_VERIFY(CS().Ending);
        QCOMPARE(panel.fx.wire().last(), QByteArray(";LA:FL 0"));
        // A request made after the close is refused with closing, and its line never reaches the
        // laser.
        QCOMPARE(errorCode(a->call(QStringLiteral("set"), params({{"name", "RepRate"}, {"value", 13}}), 2000)),
                 QStringLiteral("closing"));
        QCOMPARE(panel.laser().count(";LA:RR 13.0"), 0);
    }

    void demoModeHasNoLaser()
    {
        QTemporaryDir dir;
        // Builds the panel in demo mode and a server by hand, without ControlledPanel and its
        // simulator.
        PanelFixture fx;
        fx.dialogs.answers = {Dialogs::Answer::Ok};
        fx.start(PanelFixture::withoutTimedPolls({QStringLiteral("--demo")}));
        RemoteOperator remote(fx.form());
        ControlServer server(remote, true);
        QString problem;
        QVERIFY(server.listen(dir.filePath(QStringLiteral("s")), &problem));
        ControlClient c;
        QVERIFY(c.connectTo(dir.filePath(QStringLiteral("s"))));
        QCOMPARE(resultOf(c.call(QStringLiteral("identity"))).value(QStringLiteral("demo")).toBool(), true);
        // In demo mode identity still answers, but status, set and stop give no-laser.
        QCOMPARE(errorCode(c.call(QStringLiteral("status"))), QStringLiteral("no-laser"));
        QCOMPARE(errorCode(c.call(QStringLiteral("set"), params({{"name", "RepRate"}, {"value", 5}}))),
                 QStringLiteral("no-laser"));
        QCOMPARE(errorCode(c.call(QStringLiteral("stop"))), QStringLiteral("no-laser"));
    }

    // The socket file: private to the user, replaced when stale, never put over anything
    // else, and gone once the server is.
    void socketFile()
    {
        QTemporaryDir dir;
        PanelFixture fx;
        fx.dialogs.answers = {Dialogs::Answer::Ok};
        fx.start(PanelFixture::withoutTimedPolls({QStringLiteral("--demo")}));
        RemoteOperator remote(fx.form());
        const QString path = dir.filePath(QStringLiteral("panel.sock"));
        QString problem;
        {
            ControlServer server(remote, false);
            QVERIFY(server.listen(path, &problem));
            // The socket file carries only the owner's read and write bits.
            QCOMPARE(ControlServer::modeOf(path), QFile::ReadOwner | QFile::WriteOwner);
            QVERIFY(Platform::isLocalSocketFile(path));
            // A second panel on the same path is refused while the first listens.
            ControlServer second(remote, false);
            // A second server on the same path fails while the first is listening, and its problem
            // text names another program.
            QVERIFY(!second.listen(path, &problem));
            QVERIFY(problem.contains(QStringLiteral("another program")));
        }
        // The server's destructor at the end of the block removes the socket file.
        QVERIFY(!QFileInfo::exists(path));

        // A plain file at the path is refused as not a socket, and its content is left as it was.
        QFile plain(path);
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.write("keep me");
        plain.close();
        ControlServer refused(remote, false);
        QVERIFY(!refused.listen(path, &problem));
        QVERIFY(problem.contains(QStringLiteral("not a socket")));
        QVERIFY(plain.open(QIODevice::ReadOnly));
        QCOMPARE(plain.readAll(), QByteArray("keep me"));
    }

    // A restart lets the socket go before the new instance starts, so that it can take it.
    void restartLetsTheSocketGo()
    {
        ControlledPanel panel;
        auto c = panel.client();
        QVERIFY(QFileInfo::exists(panel.path()));
        // The fixture counts restarts instead of starting a process. The socket file must already
        // be gone when the restart happens.
        panel.fx.form().RestartApp();
        QCOMPARE(panel.fx.restarts, 1);
        QVERIFY(!QFileInfo::exists(panel.path()));
    }

    // The program itself: a socket left by a killed panel is replaced, and the socket is
    // removed when the panel ends on SIGTERM.
    void staleSocketOfAKilledPanel()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("panel.sock"));
        // Runs the built program named by the environment variable, with the control path. It then
        // waits up to 10000 ms until the socket file appears or the process has exited.
        const auto startPanel = [&](QProcess &p) {
            p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p.start(qEnvironmentVariable("KORVEL_PANEL"),
                    {QStringLiteral("--demo"), QStringLiteral("--auto-answer"), QStringLiteral("--control"), path});
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(path) || p.state() == QProcess::NotRunning, 10000);
        };
        QProcess first;
        startPanel(first);
        QVERIFY(QFileInfo::exists(path));
        // kill leaves the program no chance to clean up, so the stale socket file stays on disk.
        first.kill();
        QVERIFY(first.waitForFinished());
        QVERIFY(QFileInfo::exists(path));

        QProcess second;
        startPanel(second);
        std::unique_ptr<ControlClient> c;
        // Makes a fresh client for each try, waits 200 for each connect and keeps trying for up to
        // 10000 ms, since the second panel may not be listening yet.
        QTRY_VERIFY_WITH_TIMEOUT((c = std::make_unique<ControlClient>())->connectTo(path, 200), 10000);
        QCOMPARE(resultOf(c->call(QStringLiteral("identity"))).value(QStringLiteral("demo")).toBool(), true);
        // terminate sends SIGTERM. The test expects exit code 0 and the socket file removed.
        second.terminate();
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(path));
    }
};

// QTEST_MAIN builds a full application object, because the panel's form uses widgets.
QTEST_MAIN(TestControlSocket)
#include "tst_controlsocket.moc"
