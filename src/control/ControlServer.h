#pragma once
// The control socket: lab scripts on this machine drive the panel through a Unix-domain
// socket while the operator watches. Requests are served from the event loop and only
// between polls and task runs; whatever they send to the laser joins the command queue.
#include <QFile>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QLocalServer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include "controller/RemoteOperator.h"

class ControlSession;

class ControlServer : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxClients = 8;

    ControlServer(RemoteOperator &panel, bool allowEmission, QObject *parent = nullptr);
    // Closes every client and removes the socket file.
    ~ControlServer() override;

    // Listens at path (mode 0600). A socket file left by a program that ended without
    // removing it is replaced; anything else there is left alone and the reason returned.
    bool listen(const QString &path, QString *problem);
    QString path() const { return m_path; }
    // No new clients; the socket file goes (clients already connected stay).
    void stopListening();
    int clientCount() const;
    // The permission bits of a file as its mode has them (0600 is ReadOwner | WriteOwner).
    static QFile::Permissions modeOf(const QString &path);

private:
    void acceptClients();
    void serveWaiting();
    void handle(ControlSession &session, const QByteArray &line);
    void finishStep(quint64 ticket, const QString &line, const QString &reply, RemoteOperator::Outcome outcome);
    bool anyoneWants(const QString &event) const;
    void publish(const QString &event, const QJsonObject &body);
    void forget(ControlSession *session);

    struct Waiting {
        QPointer<ControlSession> session;
        QJsonValue id;
        QString method;
        QJsonValue value;
    };

    RemoteOperator &m_panel;
    const bool m_allowEmission;
    QLocalServer m_server;
    QString m_path;
    QList<ControlSession *> m_sessions;
    QHash<quint64, Waiting> m_waiting;
    // Retries requests held back by a read in progress outside a poll or task run.
    QTimer m_retry;
    bool m_serving = false;
};
