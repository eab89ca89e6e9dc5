#pragma once
// The control socket's messages: replies, errors and their codes.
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
} // namespace Code

inline QJsonObject result(const QJsonValue &id, const QJsonValue &value)
{
    return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("result"), value}};
}

inline QJsonObject error(const QJsonValue &id, const QString &code, const QString &message)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), code},
                                                             {QStringLiteral("message"), message}}}};
}

} // namespace ControlProtocol
