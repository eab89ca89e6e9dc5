#pragma once
// The control socket's messages: requests, replies, errors and their codes.
#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace ControlProtocol {

namespace Code {
inline const QString ParseError = QStringLiteral("parse-error");
inline const QString UnknownMethod = QStringLiteral("unknown-method");
inline const QString UnknownSetting = QStringLiteral("unknown-setting");
inline const QString BadParams = QStringLiteral("bad-params");
inline const QString NoLaser = QStringLiteral("no-laser");
inline const QString Timeout = QStringLiteral("timeout");
inline const QString EmissionNotAllowed = QStringLiteral("emission-not-allowed");
inline const QString Busy = QStringLiteral("busy");
inline const QString ControlDisabled = QStringLiteral("control-disabled");
inline const QString Locked = QStringLiteral("locked");
inline const QString NotReady = QStringLiteral("not-ready");
inline const QString Closing = QStringLiteral("closing");
inline const QString Refused = QStringLiteral("refused");
inline const QString Stopped = QStringLiteral("stopped");
} // namespace Code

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
    return QJsonObject{{QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), code},
                                                             {QStringLiteral("message"), message}}}};
}

// A reply line (without its line end): the body's members after the id.
QByteArray encodeReply(const QByteArray &id, const QJsonObject &body);

} // namespace ControlProtocol
