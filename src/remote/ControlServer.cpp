#include "remote/ControlServer.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <cstdio>

#include "remote/ControlSession.h"

using namespace ControlProtocol;

namespace {
// Every request once a closing request came, and every one still waiting when the panel ends.
QJsonObject closingError()
{
    return error(Code::Closing, QStringLiteral("the panel is closing"));
}
} // namespace

ControlServer::ControlServer(RemotePanel &panel, bool allowEmission, QObject *parent)
    : QObject(parent), m_commands(panel, allowEmission)
{
    connect(&m_server, &QLocalServer::newConnection, this, &ControlServer::acceptClients);
    connect(&m_commands, &RemoteCommands::answered, this, &ControlServer::answer);
    connect(&m_commands, &RemoteCommands::published, this, &ControlServer::publish);
    connect(&panel, &RemotePanel::restarting, this, &ControlServer::stopListening);
}

ControlServer::~ControlServer()
{
    // Whatever a client still waits for ends here: the program is going.
    const QJsonObject closing = closingError();
    for (quint64 call : m_commands.abandonAll()) {
        const Asker asker = m_askers.take(call);
        if (asker.session)
            reply(*asker.session, asker.id, closing);
    }
    const QList<ControlSession *> sessions = m_sessions;
    m_sessions.clear();
    for (ControlSession *session : sessions) {
        while (session->hasRequest()) {
            Request request;
            QJsonObject problem;
            parseRequest(session->takeRequest(), request, problem);
            reply(*session, request.id, closing);
        }
    }
    qDeleteAll(sessions);
    stopListening();
}

void ControlServer::stopListening()
{
    m_server.close();
    if (!m_path.isEmpty() && Platform::isLocalSocketFile(m_path))
        QFile::remove(m_path);
    m_path.clear();
    m_lock.release();
}

bool ControlServer::listen(const QString &path, QString *problem)
{
    // The lock says whether another panel serves this path, however busy it is.
    QString lockProblem;
    switch (m_lock.acquire(path + QStringLiteral(".lock"), &lockProblem)) {
    case Platform::FileLock::Result::Acquired: break;
    case Platform::FileLock::Result::HeldElsewhere:
        *problem = QStringLiteral("another program listens at %1 (%2)").arg(path, lockProblem);
        return false;
    case Platform::FileLock::Result::Failed: *problem = lockProblem; return false;
    }
    const QFileInfo info(path);
    if (info.exists() || info.isSymLink()) {
        if (!Platform::isLocalSocketFile(path)) {
            m_lock.release();
            *problem = QStringLiteral("%1 exists and is not a socket").arg(path);
            return false;
        }
        // A listener that holds no lock (another program) keeps its socket, even with its
        // backlog full; only a refused connection marks a file left behind.
        if (Platform::probeLocalSocket(path) != Platform::SocketListener::Stale) {
            m_lock.release();
            *problem = QStringLiteral("another program listens at %1").arg(path);
            return false;
        }
        QFile::remove(path);
    }
    // Qt binds in a private folder and makes the socket the owner's (0700) before it appears
    // at path; the execute bit means nothing on a socket and is taken away.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    m_server.setMaxPendingConnections(MaxClients + 1);
    if (!m_server.listen(path)) {
        m_lock.release();
        *problem = QStringLiteral("cannot listen at %1: %2").arg(path, m_server.errorString());
        return false;
    }
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    QFile::setPermissions(path, ownerOnly);
    if (ControlServer::modeOf(path) != ownerOnly) {
        m_server.close();
        QFile::remove(path);
        m_lock.release();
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
        // The file's mode keeps others out; the peer's credentials make sure of it (root passes
        // any mode, and a mode can be changed under the panel).
        const qint64 peer = Platform::peerUserId(socket->socketDescriptor());
        if (peer != Platform::effectiveUserId()) {
            std::fprintf(stderr, "korvel-panel: control socket: refused a client of user %lld\n",
                         static_cast<long long>(peer));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto *session = new ControlSession(socket, this);
        if (clientCount() >= MaxClients) {
            connect(session, &ControlSession::disconnected, session, &QObject::deleteLater);
            session->refuse(encodeReply(
                QByteArray(), error(Code::Busy, QStringLiteral("%1 clients are connected already").arg(MaxClients))));
            continue;
        }
        session->client = m_nextClient++;
        m_sessions.append(session);
        connect(session, &ControlSession::requestsArrived, this, [this, session] { takeRequests(session); });
        connect(session, &ControlSession::disconnected, this, [this, session] {
            m_commands.clientLeft(session->client);
            forgetIfDone(session);
        });
    }
}

void ControlServer::forgetIfDone(ControlSession *session)
{
    if (session->connected() || session->hasRequest() || m_commands.holdsCallsOf(session->client))
        return;
    if (m_sessions.removeOne(session))
        session->deleteLater();
}

void ControlServer::takeRequests(ControlSession *session)
{
    while (m_sessions.contains(session) && session->hasRequest()) {
        Request request;
        QJsonObject problem;
        if (!parseRequest(session->takeRequest(), request, problem)) {
            reply(*session, request.id, problem);
            continue;
        }
        const quint64 call = m_nextCall++;
        m_askers.insert(call, Asker{session, request.id});
        m_commands.take(RemoteCommands::Call{call, session->client, request.method, request.params.toVariantMap()});
    }
    if (m_sessions.contains(session))
        forgetIfDone(session);
}

void ControlServer::answer(quint64 call, const RemoteAnswer &answer)
{
    const Asker asker = m_askers.take(call);
    // The client went away: its lines went out all the same.
    if (!asker.session)
        return;
    if (!answer.isError()) {
        reply(*asker.session, asker.id, result(QJsonValue::fromVariant(answer.result)));
    } else {
        QJsonObject body = error(answer.code, answer.message);
        QJsonObject detail = body.value(QStringLiteral("error")).toObject();
        for (auto it = answer.detail.cbegin(); it != answer.detail.cend(); ++it)
            detail.insert(it.key(), QJsonValue::fromVariant(it.value()));
        body.insert(QStringLiteral("error"), detail);
        reply(*asker.session, asker.id, body);
    }
    if (!asker.session->connected() && m_sessions.contains(asker.session.data()))
        forgetIfDone(asker.session.data());
}

void ControlServer::reply(ControlSession &session, const QByteArray &id, const QJsonObject &body)
{
    session.sendLine(encodeReply(id, body));
}

void ControlServer::publish(const QString &event, const QVariantMap &body)
{
    QJsonObject message = QJsonObject::fromVariantMap(body);
    message.insert(QStringLiteral("event"), event);
    // A client dropped for unread output leaves the list during the loop.
    const QList<ControlSession *> sessions = m_sessions;
    for (ControlSession *session : sessions) {
        if (session->connected() && m_commands.subscribed(session->client, event))
            session->send(message);
    }
}
