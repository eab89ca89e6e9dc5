#pragma once
// A client of the panel's control socket inside a test: writes request lines and collects
// what comes back, replies and events apart. It waits by running the event loop, so the
// panel (in the same thread) serves it meanwhile.
#include <QJsonObject>
#include <QList>
#include <QLocalSocket>
#include <QString>

class ControlClient {
public:
    bool connectTo(const QString &path, int timeoutMs = 2000);
    void writeRaw(const QByteArray &bytes);
    // Sends a request and returns its reply (an empty object when none came in time).
    QJsonObject call(const QString &method, const QJsonObject &params = QJsonObject(), int timeoutMs = 10000);
    void sendRequest(int id, const QString &method, const QJsonObject &params = QJsonObject());
    // The reply with this id, waiting up to timeoutMs.
    QJsonObject reply(const QJsonValue &id, int timeoutMs = 10000);
    // The next reply whatever its id (for those without one).
    QJsonObject nextReply(int timeoutMs = 10000);
    QList<QJsonObject> events(const QString &name) const;
    bool disconnectedByPanel(int timeoutMs = 5000);

    QLocalSocket socket;
    QList<QJsonObject> replies;
    // Every line that was not an event, as it came.
    QList<QByteArray> rawReplies;
    QList<QJsonObject> eventLog;

private:
    void take();
    QByteArray m_partial;
    int m_nextId = 1000;
};
