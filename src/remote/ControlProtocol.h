#pragma once
// The control socket's messages: requests, replies, errors and their codes.
#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include "controller/RemoteCommands.h"

namespace ControlProtocol {

// The codes are the remote command registry's.
namespace Code = ::RemoteError;

// One request line, read. id is the id's JSON text exactly as the client wrote it ("null"
// when it gave none), so that a reply carries it back unchanged, however large a number.
struct Request {
    QByteArray id = QByteArrayLiteral("null");
    QString method;
    QJsonObject params;
};

// Reads a request line; on failure returns false and fills the error reply's body and id.
bool parseRequest(const QByteArray &line, Request &request, QJsonObject &errorBody);

// The text of a top-level member's value in a JSON object that QJsonDocument already took,
// exactly as written; empty when the object has no such member.
QByteArray rawMember(const QByteArray &json, const QString &name);

inline QJsonObject result(const QJsonValue &value)
{
    return QJsonObject{{QStringLiteral("result"), value}};
}

inline QJsonObject error(const QString &code, const QString &message)
{
    return QJsonObject{
        {QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}}}};
}

// A reply line (without its line end): the body's members after the id.
QByteArray encodeReply(const QByteArray &id, const QJsonObject &body);

} // namespace ControlProtocol
