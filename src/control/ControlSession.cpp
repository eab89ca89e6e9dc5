#include "control/ControlSession.h"

#include <QJsonDocument>
#include <QLocalSocket>

ControlSession::ControlSession(QLocalSocket *socket, QObject *parent) : QObject(parent), m_socket(socket)
{
    socket->setParent(this);
    connect(socket, &QLocalSocket::readyRead, this, &ControlSession::readIncoming);
    connect(socket, &QLocalSocket::disconnected, this, [this] {
        if (!m_connected)
            return;
        // What the client wrote before it went still counts, a last line without its end too.
        readIncoming();
        if (!m_connected)
            return;
        if (!m_partial.trimmed().isEmpty())
            m_requests.append(m_partial);
        m_partial.clear();
        m_connected = false;
        if (hasRequest())
            emit requestsArrived();
        emit disconnected();
    });
}

ControlSession::~ControlSession()
{
    // The socket goes with this object and may report its end on the way; nobody listens.
    m_socket->disconnect(this);
}

void ControlSession::readIncoming()
{
    if (!m_connected)
        return;
    const qsizetype before = m_requests.size();
    while (m_socket->bytesAvailable() > 0) {
        m_partial += m_socket->read(MaxLineBytes + 1);
        qsizetype end;
        while ((end = m_partial.indexOf('\n')) >= 0) {
            QByteArray line = m_partial.left(end);
            m_partial.remove(0, end + 1);
            if (line.size() > MaxLineBytes) {
                drop();
                return;
            }
            if (!line.trimmed().isEmpty())
                m_requests.append(line);
        }
        if (m_partial.size() > MaxLineBytes) {
            drop();
            return;
        }
    }
    if (m_requests.size() > before)
        emit requestsArrived();
}

void ControlSession::send(const QJsonObject &message)
{
    if (!m_connected)
        return;
    m_socket->write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
    if (m_socket->bytesToWrite() > MaxUnreadBytes)
        drop();
}

void ControlSession::refuse(const QJsonObject &message)
{
    send(message);
    if (m_connected) {
        m_socket->flush();
        m_socket->disconnectFromServer();
    }
}

void ControlSession::drop()
{
    // Nothing more is taken from this client; requests it completed before still run.
    m_connected = false;
    m_partial.clear();
    m_socket->abort();
    emit disconnected();
}
