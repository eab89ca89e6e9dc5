#include "remote/ControlSession.h"

#include <QJsonDocument>
#include <algorithm>
#include <QLocalSocket>

#include "remote/ControlProtocol.h"

namespace {
qsizetype lineEnd(const QByteArray &bytes)
{
    const auto at = std::find_if(bytes.begin(), bytes.end(), [](char c) { return c == '\n' || c == '\r'; });
    return at == bytes.end() ? -1 : at - bytes.begin();
}
} // namespace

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
    // The program may be ending, with no event loop left to write what is waiting (the reply
    // to the answer that ended it, the "closing" replies).
    if (m_socket->state() == QLocalSocket::ConnectedState)
        m_socket->flush();
}

void ControlSession::readIncoming()
{
    if (!m_connected)
        return;
    const qsizetype before = m_requests.size();
    while (m_socket->bytesAvailable() > 0) {
        m_partial += m_socket->read(MaxLineBytes + 1);
        // LF, CR LF and a CR alone each end a line; the empty line between CR and LF is skipped.
        qsizetype end;
        while ((end = lineEnd(m_partial)) >= 0) {
            QByteArray line = m_partial.left(end);
            m_partial.remove(0, end + 1);
            if (line.size() > MaxLineBytes)
                return tooLong();
            if (!line.trimmed().isEmpty())
                m_requests.append(line);
        }
        if (m_partial.size() > MaxLineBytes)
            return tooLong();
    }
    if (m_requests.size() > before)
        emit requestsArrived();
}

void ControlSession::tooLong()
{
    // Requests complete before the long line still count.
    if (!m_requests.isEmpty())
        emit requestsArrived();
    refuse(ControlProtocol::encodeReply(
        QByteArray(),
        ControlProtocol::error(
            ControlProtocol::Code::ParseError,
            QStringLiteral("a request line is at most %1 bytes; the connection closes").arg(MaxLineBytes))));
}

void ControlSession::send(const QJsonObject &message)
{
    sendLine(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

void ControlSession::sendLine(const QByteArray &line)
{
    if (!m_connected)
        return;
    m_socket->write(line + '\n');
    if (m_socket->bytesToWrite() > MaxUnreadBytes)
        drop();
}

void ControlSession::refuse(const QByteArray &line)
{
    sendLine(line);
    if (m_connected) {
        m_socket->flush();
        m_connected = false;
        m_partial.clear();
        m_socket->disconnectFromServer();
        emit disconnected();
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
