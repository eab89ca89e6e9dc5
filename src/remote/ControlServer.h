#pragma once
// The control socket: lab scripts on this machine drive the panel through a Unix-domain
// socket while the operator watches. The server reads JSON request lines into calls of the
// remote command registry, which decides what is answered at once and what waits for the
// laser, and writes the answers and events back; it keeps the sessions and nothing else.
#include <QFile>
#include <QHash>
#include <QList>
#include <QLocalServer>
#include <QObject>
#include <QPointer>

#include "base/Platform.h"
#include "controller/RemoteCommands.h"
#include "remote/ControlProtocol.h"

class ControlSession;

class ControlServer : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxClients = 8;
    static constexpr int MaxLinesPerClient = RemoteCommands::MaxLinesPerClient;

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
    const RemoteCommands &commands() const { return m_commands; }

private:
    // Where a call's answer goes: the session and the request's id as it wrote it.
    struct Asker {
        QPointer<ControlSession> session;
        QByteArray id;
    };

    void acceptClients();
    void takeRequests(ControlSession *session);
    void answer(quint64 call, const RemoteAnswer &answer);
    void reply(ControlSession &session, const QByteArray &id, const QJsonObject &body);
    void publish(const QString &event, const QVariantMap &body);
    void forgetIfDone(ControlSession *session);

    RemoteCommands m_commands;
    QLocalServer m_server;
    Platform::FileLock m_lock;
    QString m_path;
    QList<ControlSession *> m_sessions;
    QHash<quint64, Asker> m_askers;
    quint64 m_nextClient = 1;
    quint64 m_nextCall = 1;
};
