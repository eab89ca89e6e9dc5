#pragma once
// Text on the serial line and in the files is 8-bit: each character becomes one byte, and a
// character with no 8-bit form becomes "?".
#include <QByteArray>
#include <QString>

inline QByteArray toEightBit(const QString &text)
{
    return text.toLatin1();
}
inline QString fromEightBit(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes);
}
