/*
 * Serves the panel's control socket to local clients. listen takes a lock file, replaces a socket
 * file left behind and makes the socket owner-only; acceptClients checks each peer's user and caps
 * the number of clients. takeRequests parses each line: dispatch answers reads and stop at once,
 * rejects what the request alone shows to be wrong, and appends queue requests to m_held.
 * serveHeld runs them through run only while the panel is not busy. await files the panel's ticket
 * in m_waiting until finishStep reports how it ended and replies. Panel signals become events that
 * are published to subscribed sessions.
 */
#include "control/ControlServer.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <cstdio>

#include "control/ControlSession.h"
#include "protocol/LineRules.h"

using namespace ControlProtocol;

namespace {
// Retry delay when the panel is busy and nothing will signal its idle moment.
const int RetryMs = 5;
// Longer retry used when becameIdle is expected anyway; the timer is only a fallback then.
const int SafetyRetryMs = 250;
// Every request once a closing request came, and every one still waiting when the panel ends.
QJsonObject closingError()
{
    return error(Code::Closing, QStringLiteral("the panel is closing"));
}

// The only names subscribe accepts; one other name fails the whole subscribe.
const QStringList EventNames = {QStringLiteral("poll"), QStringLiteral("fault"), QStringLiteral("line")};

// A finished step: its last line and the laser's reply, and for a set the value the control shows.
QJsonObject stepResult(const QJsonValue &line, const QJsonValue &reply, const QString &method, const QJsonValue &value)
{
    // With ticket 0 both line and reply are null; a set also carries the value reported by the
    // panel's step.
    QJsonObject done{{QStringLiteral("line"), line}, {QStringLiteral("reply"), reply}};
    if (method == QLatin1String("set"))
        done.insert(QStringLiteral("value"), value);
    return done;
}

// Requests whose lines go to the laser through the command queue.
bool goesThroughQueue(const QString &method)
{
    // stop is not among these: dispatch sends it to the panel at once, without holding it.
    return method == QLatin1String("set") || method == QLatin1String("send") || method == QLatin1String("enable") ||
           method == QLatin1String("fire");
}
} // namespace

// becameIdle and m_retry both lead to serveHeld, and stepDone leads to finishStep; restarting
// closes the socket. Poll and line events are built only when a connected session subscribed,
// since the status map costs work.
ControlServer::ControlServer(RemotePanel &panel, bool allowEmission, QObject *parent)
    : QObject(parent), m_panel(panel), m_allowEmission(allowEmission)
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &ControlServer::serveHeld);
    connect(&m_server, &QLocalServer::newConnection, this, &ControlServer::acceptClients);
    connect(&panel, &RemotePanel::becameIdle, this, &ControlServer::serveHeld);
    connect(&panel, &RemotePanel::stepDone, this, &ControlServer::finishStep);
    connect(&panel, &RemotePanel::restarting, this, &ControlServer::stopListening);
    connect(&panel, &RemotePanel::pollFinished, this, [this] {
        if (anyoneWants(QStringLiteral("poll")))
            publish(QStringLiteral("poll"), QJsonObject::fromVariantMap(m_panel.status()));
    });
    connect(&panel, &RemotePanel::faultReported, this, [this](const QString &text) {
        publish(QStringLiteral("fault"), QJsonObject{{QStringLiteral("text"), text}});
    });
    connect(&panel, &RemotePanel::wireLine, this, [this](bool sent, const QString &time, const QString &line) {
        if (anyoneWants(QStringLiteral("line")))
            publish(QStringLiteral("line"), QJsonObject{{QStringLiteral("time"), time},
                                                   {QStringLiteral("direction"), sent ? QStringLiteral("sent") : QStringLiteral("received")},
                                                   {QStringLiteral("line"), line}});
    });
}

ControlServer::~ControlServer()
{
    // Whatever a client still waits for ends here: the program is going.
    const QJsonObject closing = closingError();
    // The QPointer turns null for a deleted session, so such entries get no reply.
    for (const Waiting &w : std::as_const(m_waiting)) {
        if (w.session)
            reply(*w.session, w.id, closing);
    }
    for (const Held &h : std::as_const(m_held)) {
        if (h.session)
            reply(*h.session, h.request.id, closing);
    }
    // The list is copied and emptied first; the copy is what gets answered and deleted below.
    const QList<ControlSession *> sessions = m_sessions;
    m_sessions.clear();
    for (ControlSession *session : sessions) {
        // Requests read but never taken also get "closing"; they are parsed only to recover their
        // id, and one that fails to parse is answered with whatever id parsing left in it.
        while (session->hasRequest()) {
            Request request;
            QJsonObject problem;
            parseRequest(session->takeRequest(), request, problem);
            reply(*session, request.id, closing);
        }
    }
    qDeleteAll(sessions);
    // Called last, so the socket file goes and the lock is released only after every reply was
    // written.
    stopListening();
}

void ControlServer::stopListening()
{
    m_server.close();
    // Only a socket is removed; if something else now sits at the path, it is left alone. With
    // m_path empty (never listened or already stopped) this step is skipped.
    if (!m_path.isEmpty() && Platform::isLocalSocketFile(m_path))
        QFile::remove(m_path);
    m_path.clear();
    // Releasing the lock lets another panel listen at the path.
    m_lock.release();
}

bool ControlServer::listen(const QString &path, QString *problem)
{
    // The lock says whether another panel serves this path, however busy it is.
    QString lockProblem;
    // The lock sits beside the socket, e.g. panel.sock gets panel.sock.lock; every failure below
    // releases it again.
    switch (m_lock.acquire(path + QStringLiteral(".lock"), &lockProblem)) {
    case Platform::FileLock::Result::Acquired:
        break;
    case Platform::FileLock::Result::HeldElsewhere:
        *problem = QStringLiteral("another program listens at %1 (%2)").arg(path, lockProblem);
        return false;
    case Platform::FileLock::Result::Failed:
        *problem = lockProblem;
        return false;
    }
    const QFileInfo info(path);
    // isSymLink is asked too because exists follows links and is false for a dangling one.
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
        // Removed only after the probe found it stale, so the bind below can take the path.
        QFile::remove(path);
    }
    // Qt binds in a private folder and makes the socket the owner's (0700) before it appears
    // at path; the execute bit means nothing on a socket and is taken away.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    // One connection beyond the limit can still wait, so acceptClients can accept it and answer
    // "busy" instead of leaving it hanging.
    m_server.setMaxPendingConnections(MaxClients + 1);
    if (!m_server.listen(path)) {
        m_lock.release();
        *problem = QStringLiteral("cannot listen at %1: %2").arg(path, m_server.errorString());
        return false;
    }
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    // The mode is read back after being set; if it does not match exactly, the socket is closed
    // and removed, and the lock is released.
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

// Masks the nine owner/group/other bits: a 0600 file yields ReadOwner | WriteOwner, which listen
// compares with ==.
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
    // Disconnected sessions still kept for their unfinished requests take no slot.
    int n = 0;
    for (const ControlSession *s : m_sessions)
        n += s->connected() ? 1 : 0;
    return n;
}

void ControlServer::acceptClients()
{
    // Drains every pending connection, each checked on its own.
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        // The file's mode keeps others out; the peer's credentials make sure of it (root passes
        // any mode, and a mode can be changed under the panel).
        const qint64 peer = Platform::peerUserId(socket->socketDescriptor());
        // A peer of another user is aborted before any session exists for it.
        if (peer != Platform::effectiveUserId()) {
            std::fprintf(stderr, "korvel-panel: control socket: refused a client of user %lld\n", static_cast<long long>(peer));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The session is built even over the limit so refuse can write the "busy" reply (with an
        // empty id); it never enters m_sessions and deletes itself once disconnected. With 8
        // connected, the 9th is refused.
        auto *session = new ControlSession(socket, this);
        if (clientCount() >= MaxClients) {
            connect(session, &ControlSession::disconnected, session, &QObject::deleteLater);
            session->refuse(encodeReply(QByteArray(), error(Code::Busy,
                                                            QStringLiteral("%1 clients are connected already").arg(MaxClients))));
            continue;
        }
        // Numbering starts at 1; the panel's queue uses source 0 for the operator.
        session->client = m_nextClient++;
        m_sessions.append(session);
        connect(session, &ControlSession::requestsArrived, this, [this, session] { takeRequests(session); });
        connect(session, &ControlSession::disconnected, this, [this, session] { forgetIfDone(session); });
    }
}

void ControlServer::forgetIfDone(ControlSession *session)
{
    // A session stays while connected, while it holds unread requests, or while a held request
    // names it; waiting steps do not keep it, since finishStep checks their QPointer.
    if (session->connected() || session->hasRequest())
        return;
    for (const Held &h : std::as_const(m_held)) {
        if (h.session == session)
            return;
    }
    // removeOne makes a second call for the same session a no-op, so deleteLater runs only once.
    if (m_sessions.removeOne(session)) {
        m_linesWaiting.remove(session);
        session->deleteLater();
    }
}

void ControlServer::takeRequests(ControlSession *session)
{
    // m_sessions is checked on every pass, so a session that has left the list is not served
    // further.
    while (m_sessions.contains(session) && session->hasRequest()) {
        Request request;
        QJsonObject problem;
        if (!parseRequest(session->takeRequest(), request, problem))
            reply(*session, request.id, problem);
        else
            dispatch(*session, request);
    }
    // Requests just held run now if the panel is idle.
    serveHeld();
    if (m_sessions.contains(session))
        forgetIfDone(session);
}

void ControlServer::reply(ControlSession &session, const QByteArray &id, const QJsonObject &body)
{
    session.sendLine(encodeReply(id, body));
}

void ControlServer::fail(ControlSession &session, const QByteArray &id, const QString &code, const QString &message)
{
    reply(session, id, error(code, message));
}

int ControlServer::linesWaiting(const ControlSession *session) const
{
    // Lines already queued plus one for each held request, since a held request has queued nothing
    // yet. With 60 queued and 3 held the count is 63, so one more request is still held and the
    // next gets "busy".
    int n = m_linesWaiting.value(session);
    for (const Held &h : m_held)
        n += h.session == session ? 1 : 0;
    return n;
}

void ControlServer::dispatch(ControlSession &session, const Request &request)
{
    const QString &method = request.method;
    const QByteArray &id = request.id;
    const QJsonObject &params = request.params;
    // Checked before everything, so even identity is refused while closing.
    if (m_panel.closing())
        return reply(session, id, closingError());
    const bool demo = m_panel.demoMode();
    const QString noLaser = QStringLiteral("the panel runs in demo mode, without a laser");
    const QString noEmission = QStringLiteral("the panel was started without --control-allow-emission");

    // identity and settings are answered in demo mode as well; status, stop and the queue requests
    // are not.
    if (method == QLatin1String("identity"))
        return reply(session, id, result(QJsonObject::fromVariantMap(m_panel.identity())));
    if (method == QLatin1String("settings"))
        return reply(session, id, result(QJsonObject::fromVariantMap(m_panel.settings())));
    if (method == QLatin1String("status")) {
        if (demo)
            return fail(session, id, Code::NoLaser, noLaser);
        return reply(session, id, result(QJsonObject::fromVariantMap(m_panel.status())));
    }
    if (method == QLatin1String("subscribe")) {
        const QJsonValue events = params.value(QStringLiteral("events"));
        if (!events.isArray())
            return fail(session, id, Code::BadParams, QStringLiteral("subscribe needs a list of events"));
        // A set drops duplicates, and the new set replaces the old one whole; an empty list ends
        // every subscription, and a bad name changes nothing. Names are sorted so the reply's
        // order does not depend on the set.
        QSet<QString> chosen;
        for (const QJsonValue &e : events.toArray()) {
            if (!EventNames.contains(e.toString()))
                return fail(session, id, Code::BadParams, QStringLiteral("events are poll, fault and line"));
            chosen.insert(e.toString());
        }
        session.events = chosen;
        QStringList names(chosen.begin(), chosen.end());
        names.sort();
        return reply(session, id, result(QJsonObject{{QStringLiteral("events"), QJsonArray::fromStringList(names)}}));
    }
    if (method == QLatin1String("stop")) {
        // At once, whatever the panel is doing: the stop goes out ahead of every queued line.
        if (demo)
            return fail(session, id, Code::NoLaser, noLaser);
        // stop skips m_held and the busy check; the panel returns its step at once.
        return await(session, request, m_panel.stop(session.client));
    }
    if (!goesThroughQueue(method))
        return fail(session, id, Code::UnknownMethod, QStringLiteral("no method is called %1").arg(method));

    // What can be told from the request alone is told at once.
    if (method == QLatin1String("set")) {
        const QJsonValue value = params.value(QStringLiteral("value"));
        // Only presence and type are checked here; whether the value suits the setting is decided
        // in run.
        if (!params.value(QStringLiteral("name")).isString() || value.isUndefined() || value.isNull())
            return fail(session, id, Code::BadParams, QStringLiteral("set needs a name and a value"));
    } else if (method == QLatin1String("send")) {
        const QJsonValue line = params.value(QStringLiteral("line"));
        if (!line.isString())
            return fail(session, id, Code::BadParams, QStringLiteral("send needs a line"));
        const QString problem = LineRules::problemWith(line.toString());
        if (!problem.isEmpty())
            return fail(session, id, Code::BadParams, problem);
        // A line that starts emission is refused without the emission option; other lines pass.
        if (LineRules::startsEmission(line.toString()) && !m_allowEmission)
            return fail(session, id, Code::EmissionNotAllowed, noEmission);
    } else if (method == QLatin1String("enable")) {
        const QJsonValue on = params.value(QStringLiteral("on"));
        if (!on.isBool())
            return fail(session, id, Code::BadParams, QStringLiteral("enable needs on: true or false"));
        // Switching the laser off is always allowed, as stopping is.
        if (on.toBool() && !m_allowEmission)
            return fail(session, id, Code::EmissionNotAllowed, noEmission);
    } else if (method == QLatin1String("fire")) {
        const QJsonValue single = params.value(QStringLiteral("single"));
        // single may be left out; run then reads it as false.
        if (!single.isUndefined() && !single.isBool())
            return fail(session, id, Code::BadParams, QStringLiteral("single is true or false"));
        if (!m_allowEmission)
            return fail(session, id, Code::EmissionNotAllowed, noEmission);
    }
    if (demo)
        return fail(session, id, Code::NoLaser, noLaser);
    // The limit counts queued lines and held requests together, so a client cannot fill the queue
    // by sending many requests at once.
    if (linesWaiting(&session) >= MaxLinesPerClient)
        return fail(session, id, Code::Busy,
                    QStringLiteral("%1 lines of this client wait for the laser already").arg(MaxLinesPerClient));
    // Only requests that passed every check above reach the hold.
    m_held.append(Held{&session, request});
}

// Held requests run only between polls and task runs (window events, this socket's among
// them, run inside those), so that nothing a client asks changes a control inside a poll.
void ControlServer::serveHeld()
{
    // m_serving stops a nested call: replies and panel steps can lead back here through finishStep
    // or becameIdle.
    if (m_serving || m_held.isEmpty())
        return;
    if (m_panel.busy()) {
        // The end of a poll or a task run says so; a read of its own is looked at again soon.
        if (!m_retry.isActive())
            m_retry.start(m_panel.idleWillBeSignalled() ? SafetyRetryMs : RetryMs);
        return;
    }
    m_serving = true;
    // Busy is checked before every request, since a step can leave the panel busy; the rest then
    // wait.
    while (!m_held.isEmpty() && !m_panel.busy()) {
        const Held next = m_held.takeFirst();
        // A request whose session was deleted is dropped without running.
        if (next.session)
            run(*next.session, next.request);
    }
    m_serving = false;
    // Iterates over a copy because forgetIfDone removes entries; sessions whose last held request
    // just ran can now go.
    const QList<ControlSession *> sessions = m_sessions;
    for (ControlSession *session : sessions)
        forgetIfDone(session);
    // Whatever stopped the loop early is looked at again after RetryMs.
    if (!m_held.isEmpty())
        m_retry.start(RetryMs);
}

void ControlServer::run(ControlSession &session, const Request &request)
{
    const QString &method = request.method;
    const QByteArray &id = request.id;
    const QJsonObject &params = request.params;
    // Asked again because the panel may have started closing while the request was held.
    if (m_panel.closing())
        return reply(session, id, closingError());
    if (method == QLatin1String("set")) {
        const QString name = params.value(QStringLiteral("name")).toString();
        const RemotePanel::Step step = m_panel.set(name, params.value(QStringLiteral("value")).toVariant(), session.client);
        // Refusals map to protocol codes; any refusal not named falls to the default, which
        // reports a value of the wrong kind.
        switch (step.refusal) {
        case RemotePanel::Refusal::None:
            // The step's value goes with the step, so the final reply shows what the control took.
            return await(session, request, step, QJsonValue::fromVariant(step.value));
        case RemotePanel::Refusal::UnknownSetting:
            return fail(session, id, Code::UnknownSetting, QStringLiteral("no setting is called %1").arg(name));
        case RemotePanel::Refusal::NotOffered:
            return fail(session, id, Code::UnknownSetting, QStringLiteral("this laser does not offer %1").arg(name));
        case RemotePanel::Refusal::ControlDisabled:
            return fail(session, id, Code::ControlDisabled, QStringLiteral("the window does not take %1 now").arg(name));
        default:
            return fail(session, id, Code::BadParams,
                        QStringLiteral("%1 takes a number, an item index within the list or true/false as its control does")
                            .arg(name));
        }
    }
    if (method == QLatin1String("send"))
        return await(session, request, m_panel.send(params.value(QStringLiteral("line")).toString(), session.client));
    if (method == QLatin1String("enable")) {
        const RemotePanel::Step step = m_panel.enable(params.value(QStringLiteral("on")).toBool(), session.client);
        if (step.refusal == RemotePanel::Refusal::Locked)
            return fail(session, id, Code::Locked, QStringLiteral("the laser is locked; the panel asks the operator for its password"));
        return await(session, request, step);
    }
    // Only fire remains here, since goesThroughQueue lets four methods through and three return
    // above.
    const RemotePanel::Step step = m_panel.fire(params.value(QStringLiteral("single")).toBool(), session.client);
    if (step.refusal == RemotePanel::Refusal::NotReadyToFire)
        return fail(session, id, Code::NotReady, QStringLiteral("the laser does not report \"Ok to Fire\""));
    if (step.refusal == RemotePanel::Refusal::ControlDisabled)
        return fail(session, id, Code::ControlDisabled, QStringLiteral("the pulse mode cannot be chosen with the external diode trigger"));
    await(session, request, step);
}

void ControlServer::await(ControlSession &session, const Request &request, const RemotePanel::Step &step,
                          const QJsonValue &value)
{
    // Ticket 0 means the panel queued nothing, so the reply goes out now with null line and reply.
    if (step.ticket == 0)
        return reply(session, request.id, result(stepResult(QJsonValue::Null, QJsonValue::Null, request.method, value)));
    // The step's line count adds to this client's share until finishStep takes it off.
    m_waiting.insert(step.ticket, Waiting{&session, request.id, request.method, value, step.lines});
    m_linesWaiting[&session] += step.lines;
}

void ControlServer::finishStep(quint64 ticket, const QString &line, const QString &laserReply, RemotePanel::Outcome outcome)
{
    const auto it = m_waiting.find(ticket);
    // A ticket with no entry is ignored.
    if (it == m_waiting.end())
        return;
    const Waiting w = *it;
    m_waiting.erase(it);
    // The client went away: its line went out all the same.
    if (!w.session)
        return;
    // Taking the lines off frees room under MaxLinesPerClient.
    m_linesWaiting[w.session.data()] -= w.lines;
    switch (outcome) {
    case RemotePanel::Outcome::TimedOut:
        fail(*w.session, w.id, Code::Timeout, QStringLiteral("the laser did not answer %1").arg(line));
        break;
    case RemotePanel::Outcome::NotSent:
        fail(*w.session, w.id, Code::NoLaser, QStringLiteral("%1 could not be sent").arg(line));
        break;
    case RemotePanel::Outcome::Stopped:
        fail(*w.session, w.id, Code::Stopped, QStringLiteral("a stop came before %1 went out; it was not sent").arg(line));
        break;
    case RemotePanel::Outcome::Refused: {
        // The refusal's error object gets the line and the laser's answer as separate fields,
        // besides the message.
        QJsonObject body = error(Code::Refused, QStringLiteral("the laser answered %1 to %2").arg(laserReply, line));
        QJsonObject detail = body.value(QStringLiteral("error")).toObject();
        detail.insert(QStringLiteral("line"), line);
        detail.insert(QStringLiteral("reply"), laserReply);
        body.insert(QStringLiteral("error"), detail);
        reply(*w.session, w.id, body);
        break;
    }
    case RemotePanel::Outcome::Answered:
        // Only Answered gives a result; the other outcomes are errors carrying the line concerned.
        reply(*w.session, w.id, result(stepResult(line, laserReply, w.method, w.value)));
        break;
    }
    // Room in this client's share of the queue: held requests may go on.
    serveHeld();
}

bool ControlServer::anyoneWants(const QString &event) const
{
    // Disconnected sessions are skipped even if they still hold subscriptions.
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
        // send can drop a client whose output goes unread, which is why a copy of the list is
        // walked.
        if (session->connected() && session->events.contains(event))
            session->send(message);
    }
}
