#pragma once
// The control socket: lab scripts on this machine drive the panel through a Unix-domain
// socket while the operator watches. Requests that only read the panel's state, and "stop",
// are answered at once, also during a poll, a task run or a box; requests whose lines go to
// the laser wait until the panel is between polls and task runs, and join the command queue,
// where each client takes its turn beside the operator.
#include <QFile>
#include <QHash>
#include <QList>
#include <QLocalServer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include "base/Platform.h"
#include "control/ControlProtocol.h"
#include "controller/RemotePanel.h"

class ControlSession;

class ControlServer : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxClients = 8;
    // Lines of one client waiting to go to the laser, its requests held for the queue included;
    // a request beyond gets "busy" and queues nothing.
    static constexpr int MaxLinesPerClient = 64;

    ControlServer(RemotePanel &panel, bool allowEmission, QObject *parent = nullptr);
    // Answers what the clients still asked with "closing", closes them and removes the socket.
    ~ControlServer() override;

    // Listens at path (mode 0600), holding the lock file path + ".lock" for as long. A socket
    // file left by a program that ended without removing it is replaced; a socket somebody
    // listens on, or anything else there, is left alone and the reason returned.
    bool listen(const QString &path, QString *problem);
    QString path() const { return m_path; }
    // No new clients; the socket file goes (clients already connected stay).
    void stopListening();
    int clientCount() const;
    // The permission bits of a file as its mode has them (0600 is ReadOwner | WriteOwner).
    static QFile::Permissions modeOf(const QString &path);

private:
    struct Held {
        QPointer<ControlSession> session;
        ControlProtocol::Request request;
    };
    struct Waiting {
        QPointer<ControlSession> session;
        QByteArray id;
        QString method;
        QJsonValue value;
        int lines = 0;
    };

    void acceptClients();
    void takeRequests(ControlSession *session);
    // Answers a request at once, or holds it for the queue.
    void dispatch(ControlSession &session, const ControlProtocol::Request &request);
    // Runs held requests, one per client in turn, while the panel is between polls and runs.
    void serveHeld();
    void run(ControlSession &session, const ControlProtocol::Request &request);
    void reply(ControlSession &session, const QByteArray &id, const QJsonObject &body);
    void fail(ControlSession &session, const QByteArray &id, const QString &code, const QString &message);
    // A step that queued lines waits for their end; one that queued none is finished.
    void await(ControlSession &session, const ControlProtocol::Request &request, const RemotePanel::Step &step,
               const QJsonValue &value = QJsonValue());
    void finishStep(quint64 ticket, const QString &line, const QString &reply, RemotePanel::Outcome outcome);
    int linesWaiting(const ControlSession *session) const;
    bool anyoneWants(const QString &event) const;
    void publish(const QString &event, const QJsonObject &body);
    void forgetIfDone(ControlSession *session);

    RemotePanel &m_panel;
    const bool m_allowEmission;
    QLocalServer m_server;
    Platform::FileLock m_lock;
    QString m_path;
    QList<ControlSession *> m_sessions;
    QList<Held> m_held;
    QHash<quint64, Waiting> m_waiting;
    QHash<const ControlSession *, int> m_linesWaiting;
    quint64 m_nextClient = 1;
    // Retries held requests while a read in progress outside a poll or task run holds them.
    QTimer m_retry;
    bool m_serving = false;
};
