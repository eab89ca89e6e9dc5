// Bytes a control client writes, through the socket's line reader, the request codec and the
// server's command handling, against a stand-in panel. Every reply must be one JSON object
// with an id and either a result or an error; nothing may reach the panel that its guards
// refuse (emission without the permission, a line the laser cannot take).
#include "FuzzCheck.h"

#include "remote/ControlServer.h"
#include "protocol/LineRules.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <memory>

namespace {

// Answers every step at once; remembers what it was asked to do.
class StandInPanel : public RemotePanel {
public:
    bool demoMode() const override { return false; }
    bool closing() const override { return false; }
    bool busy() const override { return false; }
    bool idleWillBeSignalled() const override { return false; }
    QVariantMap identity() const override { return {{QStringLiteral("model"), QStringLiteral("Korvel")}}; }
    QVariantMap status() const override { return {{QStringLiteral("statusWord"), 0}}; }
    QVariantMap settings() const override { return {{QStringLiteral("RepRate"), 10.0}}; }
    Step set(const QString &name, const QVariant &, quint64) override
    {
        return Step{name == QLatin1String("RepRate") ? Refusal::None : Refusal::UnknownSetting};
    }
    Step send(const QString &line, quint64) override
    {
        FUZZ_CHECK(LineRules::problemWith(line).isEmpty(),
                   QStringLiteral("a line the laser cannot take was sent: ") + fuzz::shown(line));
        FUZZ_CHECK(!LineRules::startsEmission(line), QStringLiteral("an emitting line passed: ") + fuzz::shown(line));
        return Step{};
    }
    Step stop(quint64) override { return Step{}; }
    Step enable(bool on, quint64) override
    {
        FUZZ_CHECK(!on, QStringLiteral("enable passed without the permission"));
        return Step{};
    }
    Step fire(bool, quint64) override
    {
        FUZZ_CHECK(false, QStringLiteral("fire passed without the permission"));
        return Step{};
    }
};

struct Rig {
    QTemporaryDir dir;
    StandInPanel panel;
    ControlServer server{panel, false};
    std::unique_ptr<QLocalSocket> client;

    Rig()
    {
        QString problem;
        if (!server.listen(dir.filePath(QStringLiteral("fuzz.sock")), &problem))
            qFatal("control socket: %s", qPrintable(problem));
    }
    void connectClient()
    {
        client = std::make_unique<QLocalSocket>();
        client->connectToServer(server.path());
        if (!client->waitForConnected(2000))
            qFatal("no connection to the control socket");
    }
};

Rig &rig()
{
    static int argc = 1;
    static char name[] = "fuzz_controlsession";
    static char *argv[] = {name, nullptr};
    // Never destroyed: at process exit Qt's own globals may already be gone.
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    Q_UNUSED(app)
    static Rig *r = new Rig;
    return *r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Rig &r = rig();
    if (!r.client || r.client->state() != QLocalSocket::ConnectedState)
        r.connectClient();
    const QByteArray input = fuzz::bytes(data, size);
    // A request after the input whose reply marks the end of what the input caused.
    static quint64 round = 0;
    const QByteArray mark = "\"end-" + QByteArray::number(++round) + '"';
    r.client->write(input + "\n{\"id\":" + mark + ",\"method\":\"identity\"}\n");
    r.client->flush();

    // Every reply up to the mark's, or the end of a connection the server closed.
    static QByteArray received;
    QDeadlineTimer deadline(10000);
    bool ended = false;
    while (!ended && !deadline.hasExpired()) {
        // Both ends live in this thread: each turn lets the server read and answer, and the
        // client take what came; nothing sleeps.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        received += r.client->readAll();
        ended = received.contains("{\"id\":" + mark + ',') || r.client->state() != QLocalSocket::ConnectedState;
    }
    FUZZ_CHECK(ended, QStringLiteral("no reply to the end mark after ") + fuzz::shown(input.left(200)));

    // Whole lines only; a line still on its way stays for the next round.
    const qsizetype complete = received.lastIndexOf('\n') + 1;
    const QList<QByteArray> lines = received.left(complete).split('\n');
    received.remove(0, complete);
    for (const QByteArray &line : lines) {
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        const QString why = QStringLiteral("reply ") + QString::fromUtf8(line.left(300));
        FUZZ_CHECK(error.error == QJsonParseError::NoError && doc.isObject(), why);
        const QJsonObject reply = doc.object();
        FUZZ_CHECK(reply.contains(QStringLiteral("id")), why);
        FUZZ_CHECK(reply.contains(QStringLiteral("result")) != reply.contains(QStringLiteral("error")), why);
    }
    return 0;
}
