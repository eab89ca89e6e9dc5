#pragma once
// One client of the control socket: JSON objects, one per line each way (a line ends with LF,
// CR LF or CR). The session collects complete request lines and writes replies and events;
// what the requests do is the server's business.
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

class QLocalSocket;

class ControlSession : public QObject {
    Q_OBJECT
public:
    // A request line longer than this is answered with an error, and the client closed.
    static constexpr qsizetype MaxLineBytes = 64 * 1024;
    // A client that leaves this much of its output unread is dropped.
    static constexpr qint64 MaxUnreadBytes = 1024 * 1024;

    explicit ControlSession(QLocalSocket *socket, QObject *parent = nullptr);
    ~ControlSession() override;

    bool hasRequest() const { return !m_requests.isEmpty(); }
    QByteArray takeRequest() { return m_requests.takeFirst(); }
    // Once disconnected the session only finishes the requests it had received.
    bool connected() const { return m_connected; }

    void send(const QJsonObject &message);
    void sendLine(const QByteArray &line);
    // Tells the client why and closes it.
    void refuse(const QByteArray &line);

    // The server's number for this client: its lines take their turn in the command queue
    // under it.
    quint64 client = 0;

signals:
    void requestsArrived();
    void disconnected();

private:
    void readIncoming();
    void tooLong();
    void drop();

    QLocalSocket *m_socket;
    QByteArray m_partial;
    QList<QByteArray> m_requests;
    bool m_connected = true;
};
