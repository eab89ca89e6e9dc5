#include "control/ControlServer.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>

#include "base/Platform.h"
#include "control/ControlProtocol.h"
#include "control/ControlSession.h"

using namespace ControlProtocol;

namespace {
const int RetryMs = 5;
const int SafetyRetryMs = 250;
const int StaleProbeMs = 500;
const QStringList EventNames = {QStringLiteral("poll"), QStringLiteral("fault"), QStringLiteral("line")};

// A finished step: its last line and the laser's reply, and for a set the value the control shows.
QJsonObject stepResult(const QJsonValue &line, const QJsonValue &reply, const QString &method, const QJsonValue &value)
{
    QJsonObject done{{QStringLiteral("line"), line}, {QStringLiteral("reply"), reply}};
    if (method == QLatin1String("set"))
        done.insert(QStringLiteral("value"), value);
    return done;
}
} // namespace

ControlServer::ControlServer(RemoteOperator &panel, bool allowEmission, QObject *parent)
    : QObject(parent), m_panel(panel), m_allowEmission(allowEmission)
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &ControlServer::serveWaiting);
    connect(&m_server, &QLocalServer::newConnection, this, &ControlServer::acceptClients);
    connect(&panel, &RemoteOperator::becameIdle, this, &ControlServer::serveWaiting);
    connect(&panel, &RemoteOperator::stepDone, this, &ControlServer::finishStep);
    connect(&panel, &RemoteOperator::restarting, this, &ControlServer::stopListening);
    connect(&panel, &RemoteOperator::pollFinished, this, [this] {
        if (anyoneWants(QStringLiteral("poll")))
            publish(QStringLiteral("poll"), QJsonObject::fromVariantMap(m_panel.status()));
    });
    connect(&panel, &RemoteOperator::faultReported, this, [this](const QString &text) {
        publish(QStringLiteral("fault"), QJsonObject{{QStringLiteral("text"), text}});
    });
    connect(&panel, &RemoteOperator::wireLine, this, [this](bool sent, const QString &time, const QString &line) {
        if (anyoneWants(QStringLiteral("line")))
            publish(QStringLiteral("line"), QJsonObject{{QStringLiteral("time"), time},
                                                   {QStringLiteral("direction"), sent ? QStringLiteral("sent") : QStringLiteral("received")},
                                                   {QStringLiteral("line"), line}});
    });
}

ControlServer::~ControlServer()
{
    const QList<ControlSession *> sessions = m_sessions;
    m_sessions.clear();
    qDeleteAll(sessions);
    stopListening();
}

void ControlServer::stopListening()
{
    m_server.close();
    if (!m_path.isEmpty() && Platform::isLocalSocketFile(m_path))
        QFile::remove(m_path);
    m_path.clear();
}

bool ControlServer::listen(const QString &path, QString *problem)
{
    const QFileInfo info(path);
    if (info.exists() || info.isSymLink()) {
        if (!Platform::isLocalSocketFile(path)) {
            *problem = QStringLiteral("%1 exists and is not a socket").arg(path);
            return false;
        }
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(StaleProbeMs)) {
            *problem = QStringLiteral("another program listens at %1").arg(path);
            return false;
        }
        // Nobody answers: a socket file left behind by a program that did not end in order.
        QFile::remove(path);
    }
    // Qt binds in a private folder and makes the socket the owner's (0700) before it appears
    // at path; the execute bit means nothing on a socket and is taken away.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    m_server.setMaxPendingConnections(MaxClients + 1);
    if (!m_server.listen(path)) {
        *problem = QStringLiteral("cannot listen at %1: %2").arg(path, m_server.errorString());
        return false;
    }
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    QFile::setPermissions(path, ownerOnly);
    if (ControlServer::modeOf(path) != ownerOnly) {
        m_server.close();
        QFile::remove(path);
        *problem = QStringLiteral("%1 could not be made private to this user").arg(path);
        return false;
    }
    m_path = path;
    return true;
}

QFile::Permissions ControlServer::modeOf(const QString &path)
{
    // The owner's, the group's and everybody's bits; the "User" ones only repeat them for us.
    const QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                    QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                                    QFile::ExeOther;
    return QFileInfo(path).permissions() & mode;
}

int ControlServer::clientCount() const
{
    int n = 0;
    for (const ControlSession *s : m_sessions)
        n += s->connected() ? 1 : 0;
    return n;
}

void ControlServer::acceptClients()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        auto *session = new ControlSession(socket, this);
        if (clientCount() >= MaxClients) {
            connect(session, &ControlSession::disconnected, session, &QObject::deleteLater);
            session->refuse(error(QJsonValue::Null, Code::Busy,
                                  QStringLiteral("%1 clients are connected already").arg(MaxClients)));
            continue;
        }
        m_sessions.append(session);
        connect(session, &ControlSession::requestsArrived, this, &ControlServer::serveWaiting);
        connect(session, &ControlSession::disconnected, this, [this, session] {
            if (!session->hasRequest())
                forget(session);
        });
    }
}

void ControlServer::forget(ControlSession *session)
{
    if (m_sessions.removeOne(session))
        session->deleteLater();
}

// Requests wait while a poll or a task run is in progress or a read waits for its reply
// (window events, this socket's among them, run inside those), so nothing runs inside a poll.
void ControlServer::serveWaiting()
{
    if (m_serving)
        return;
    if (m_panel.busy()) {
        // The end of a poll or a task run says so; a read of its own is looked at again soon.
        if (!m_retry.isActive())
            m_retry.start(m_panel.idleWillBeSignalled() ? SafetyRetryMs : RetryMs);
        return;
    }
    m_serving = true;
    const QList<ControlSession *> sessions = m_sessions;
    for (ControlSession *session : sessions) {
        while (m_sessions.contains(session) && session->hasRequest() && !m_panel.busy())
            handle(*session, session->takeRequest());
    }
    m_serving = false;
    for (ControlSession *session : sessions) {
        if (m_sessions.contains(session) && !session->connected() && !session->hasRequest())
            forget(session);
    }
    for (const ControlSession *session : std::as_const(m_sessions)) {
        if (session->hasRequest()) {
            m_retry.start(RetryMs);
            break;
        }
    }
}

void ControlServer::handle(ControlSession &session, const QByteArray &line)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        session.send(error(QJsonValue::Null, Code::ParseError,
                           parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                        : QStringLiteral("a request is a JSON object")));
        return;
    }
    const QJsonObject request = doc.object();
    const QJsonValue id = request.value(QStringLiteral("id")).isUndefined() ? QJsonValue(QJsonValue::Null)
                                                                           : request.value(QStringLiteral("id"));
    const QString method = request.value(QStringLiteral("method")).toString();
    const QJsonValue paramsValue = request.value(QStringLiteral("params"));
    if (!paramsValue.isUndefined() && !paramsValue.isNull() && !paramsValue.isObject()) {
        session.send(error(id, Code::BadParams, QStringLiteral("params is an object")));
        return;
    }
    const QJsonObject params = paramsValue.toObject();
    const auto fail = [&](const QString &code, const QString &message) { session.send(error(id, code, message)); };
    const auto wait = [&](const RemoteOperator::Step &step, const QJsonValue &value) {
        if (step.ticket == 0) {
            session.send(result(id, stepResult(QJsonValue::Null, QJsonValue::Null, method, value)));
            return;
        }
        m_waiting.insert(step.ticket, Waiting{&session, id, method, value});
    };
    const auto needsLaser = [&]() {
        if (m_panel.demoMode()) {
            fail(Code::NoLaser, QStringLiteral("the panel runs in demo mode, without a laser"));
            return false;
        }
        return true;
    };
    const auto notClosing = [&]() {
        if (m_panel.closing()) {
            fail(Code::Closing, QStringLiteral("the panel is closing"));
            return false;
        }
        return true;
    };
    const auto emissionAllowed = [&]() {
        if (!m_allowEmission) {
            fail(Code::EmissionNotAllowed, QStringLiteral("the panel was started without --control-allow-emission"));
            return false;
        }
        return true;
    };

    if (method == QLatin1String("identity")) {
        session.send(result(id, QJsonObject::fromVariantMap(m_panel.identity())));
    } else if (method == QLatin1String("status")) {
        if (needsLaser())
            session.send(result(id, QJsonObject::fromVariantMap(m_panel.status())));
    } else if (method == QLatin1String("settings")) {
        session.send(result(id, QJsonObject::fromVariantMap(m_panel.settings())));
    } else if (method == QLatin1String("set")) {
        const QJsonValue name = params.value(QStringLiteral("name"));
        const QJsonValue value = params.value(QStringLiteral("value"));
        if (!name.isString() || value.isUndefined() || value.isNull())
            return fail(Code::BadParams, QStringLiteral("set needs a name and a value"));
        if (!needsLaser() || !notClosing())
            return;
        const RemoteOperator::Step step = m_panel.set(name.toString(), value.toVariant());
        switch (step.refusal) {
        case RemoteOperator::Refusal::None:
            return wait(step, QJsonValue::fromVariant(step.value));
        case RemoteOperator::Refusal::UnknownSetting:
            return fail(Code::UnknownSetting, QStringLiteral("no setting is called %1").arg(name.toString()));
        case RemoteOperator::Refusal::NotOffered:
            return fail(Code::UnknownSetting, QStringLiteral("this laser does not offer %1").arg(name.toString()));
        case RemoteOperator::Refusal::ControlDisabled:
            return fail(Code::ControlDisabled, QStringLiteral("the window does not take %1 now").arg(name.toString()));
        default:
            return fail(Code::BadParams, QStringLiteral("%1 takes a number, an item index or true/false as its control does")
                                             .arg(name.toString()));
        }
    } else if (method == QLatin1String("send")) {
        const QJsonValue text = params.value(QStringLiteral("line"));
        if (!text.isString())
            return fail(Code::BadParams, QStringLiteral("send needs a line"));
        if (RemoteOperator::startsEmission(text.toString()) && !emissionAllowed())
            return;
        if (needsLaser() && notClosing())
            wait(m_panel.send(text.toString()), QJsonValue());
    } else if (method == QLatin1String("stop")) {
        // While closing the panel stops the laser itself; once it ended there is no port.
        if (m_panel.ended())
            return fail(Code::Closing, QStringLiteral("the panel is closing"));
        if (needsLaser())
            wait(m_panel.stop(), QJsonValue());
    } else if (method == QLatin1String("enable")) {
        const QJsonValue on = params.value(QStringLiteral("on"));
        if (!on.isBool())
            return fail(Code::BadParams, QStringLiteral("enable needs on: true or false"));
        // Switching the laser off is always allowed, as stopping is.
        if ((on.toBool() && !emissionAllowed()) || !needsLaser() || !notClosing())
            return;
        const RemoteOperator::Step step = m_panel.enable(on.toBool());
        if (step.refusal == RemoteOperator::Refusal::Locked)
            return fail(Code::Locked, QStringLiteral("the laser is locked; the panel asks the operator for its password"));
        wait(step, QJsonValue());
    } else if (method == QLatin1String("fire")) {
        const QJsonValue single = params.value(QStringLiteral("single"));
        if (!single.isUndefined() && !single.isBool())
            return fail(Code::BadParams, QStringLiteral("single is true or false"));
        if (!emissionAllowed() || !needsLaser() || !notClosing())
            return;
        const RemoteOperator::Step step = m_panel.fire(single.toBool());
        if (step.refusal == RemoteOperator::Refusal::NotReadyToFire)
            return fail(Code::NotReady, QStringLiteral("the laser does not report \"Ok to Fire\""));
        if (step.refusal == RemoteOperator::Refusal::ControlDisabled)
            return fail(Code::ControlDisabled, QStringLiteral("the pulse mode cannot be chosen with the external diode trigger"));
        wait(step, QJsonValue());
    } else if (method == QLatin1String("subscribe")) {
        const QJsonValue events = params.value(QStringLiteral("events"));
        QSet<QString> chosen;
        for (const QJsonValue &e : events.toArray()) {
            if (!EventNames.contains(e.toString()))
                return fail(Code::BadParams, QStringLiteral("events are poll, fault and line"));
            chosen.insert(e.toString());
        }
        if (!events.isArray())
            return fail(Code::BadParams, QStringLiteral("subscribe needs a list of events"));
        session.events = chosen;
        session.send(result(id, QJsonObject{{QStringLiteral("events"), QJsonArray::fromStringList(QStringList(chosen.begin(), chosen.end()))}}));
    } else {
        fail(Code::UnknownMethod, QStringLiteral("no method is called %1").arg(method));
    }
}

void ControlServer::finishStep(quint64 ticket, const QString &line, const QString &reply, RemoteOperator::Outcome outcome)
{
    const Waiting w = m_waiting.take(ticket);
    // The client went away: its line went out all the same.
    if (!w.session)
        return;
    if (outcome == RemoteOperator::Outcome::TimedOut) {
        w.session->send(error(w.id, Code::Timeout, QStringLiteral("the laser did not answer %1").arg(line)));
        return;
    }
    if (outcome == RemoteOperator::Outcome::NotSent) {
        w.session->send(error(w.id, Code::NoLaser, QStringLiteral("%1 could not be sent").arg(line)));
        return;
    }
    w.session->send(result(w.id, stepResult(line, reply, w.method, w.value)));
}

bool ControlServer::anyoneWants(const QString &event) const
{
    for (const ControlSession *session : m_sessions) {
        if (session->connected() && session->events.contains(event))
            return true;
    }
    return false;
}

void ControlServer::publish(const QString &event, const QJsonObject &body)
{
    QJsonObject message = body;
    message.insert(QStringLiteral("event"), event);
    // A client dropped for unread output leaves the list during the loop.
    const QList<ControlSession *> sessions = m_sessions;
    for (ControlSession *session : sessions) {
        if (session->connected() && session->events.contains(event))
            session->send(message);
    }
}
