#pragma once
// Shared by every fuzz target: a failed property prints what broke and aborts, which both
// libFuzzer and the corpus replay report as a crash together with the input that caused it.
#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(cond, what)                                                                                         \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            std::fprintf(stderr, "%s:%d: property failed: %s\n  %s\n", __FILE__, __LINE__, #cond,                      \
                         qPrintable(QString(what)));                                                                   \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)

namespace fuzz {

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Lines of a multi-line input; a CR before the LF is dropped, as the serial reader would.
inline QList<QByteArray> lines(const QByteArray &input)
{
    QList<QByteArray> out = input.split('\n');
    for (QByteArray &l : out)
        if (l.endsWith('\r'))
            l.chop(1);
    return out;
}

// Readable form of odd bytes for failure messages.
inline QString shown(const QByteArray &b)
{
    QString s;
    for (char c : b) {
        const uchar u = uchar(c);
        if (u >= 32 && u < 127 && u != '\\')
            s += QLatin1Char(c);
        else
            s += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
    }
    return s;
}
inline QString shown(const QString &s)
{
    return shown(s.toUtf8());
}

} // namespace fuzz
