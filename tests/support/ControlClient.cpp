/*
 * Speaks newline-separated JSON with the panel's control socket. take() runs on each readyRead,
 * cuts out complete lines and files each as an event or a reply. call, reply and nextReply wait
 * with runUntil, which keeps the event loop turning so the panel in the same thread can answer.
 * Replies are removed as they are taken, while events stay in eventLog.
 */
#include "ControlClient.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QTest>

namespace {
// Runs the event loop until done() or the time is up.
template <typename F>
bool runUntil(F done, int timeoutMs)
{
    // done() is checked before the deadline, so a condition already met returns true even with a
    // zero timeout.
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(1);
    }
    return true;
}
} // namespace

bool ControlClient::connectTo(const QString &path, int timeoutMs)
{
    // Connected before connecting to the server so no early data is missed.
    QObject::connect(&socket, &QLocalSocket::readyRead, &socket, [this] { take(); });
    socket.connectToServer(path);
    return socket.waitForConnected(timeoutMs);
}

void ControlClient::writeRaw(const QByteArray &bytes)
{
    socket.write(bytes);
    socket.flush();
}

void ControlClient::take()
{
    // A read can end mid-line; the tail stays in m_partial until later bytes complete it.
    m_partial += socket.readAll();
    qsizetype end;
    while ((end = m_partial.indexOf('\n')) >= 0) {
        const QByteArray line = m_partial.left(end);
        // A line that is not a JSON object yields an empty object, which lands among the replies.
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        // Removes the line and its '\n': "{a}\n{b" leaves "{b".
        m_partial.remove(0, end + 1);
        if (o.contains(QStringLiteral("event"))) {
            eventLog.append(o);
        } else {
            replies.append(o);
            rawReplies.append(line);
        }
    }
}

void ControlClient::sendRequest(int id, const QString &method, const QJsonObject &params)
{
    QJsonObject request{{QStringLiteral("id"), id}, {QStringLiteral("method"), method}};
    if (!params.isEmpty())
        request.insert(QStringLiteral("params"), params);
    // Compact JSON plus '\n' keeps each request on one line.
    writeRaw(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
}

QJsonObject ControlClient::call(const QString &method, const QJsonObject &params, int timeoutMs)
{
    // Ids start at 1000 and rise with each call.
    const int id = m_nextId++;
    sendRequest(id, method, params);
    return reply(id, timeoutMs);
}

QJsonObject ControlClient::reply(const QJsonValue &id, int timeoutMs)
{
    QJsonObject found;
    runUntil(
        [&] {
            for (int i = 0; i < replies.size(); ++i) {
                if (replies.at(i).value(QStringLiteral("id")) == id) {
                    // Taking the match out lets a later reply with the same id be found next time.
                    found = replies.takeAt(i);
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    // Empty when no matching reply came in time.
    return found;
}

QJsonObject ControlClient::nextReply(int timeoutMs)
{
    runUntil([&] { return !replies.isEmpty(); }, timeoutMs);
    // The oldest reply, whatever its id.
    return replies.isEmpty() ? QJsonObject() : replies.takeFirst();
}

QList<QJsonObject> ControlClient::events(const QString &name) const
{
    QList<QJsonObject> found;
    for (const QJsonObject &e : eventLog) {
        if (e.value(QStringLiteral("event")).toString() == name)
            found.append(e);
    }
    return found;
}

bool ControlClient::disconnectedByPanel(int timeoutMs)
{
    return runUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }, timeoutMs);
}
