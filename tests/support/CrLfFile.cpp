/*
 * Splits the file's bytes at each CR LF and turns every line into text byte for byte. A file that
 * cannot be read or split gives a single marker line instead.
 */
#include "CrLfFile.h"

#include <QFile>

namespace CrLfFile {

bool split(const QByteArray &text, QList<QByteArray> *lines)
{
    lines->clear();
    qsizetype from = 0;
    while (from < text.size()) {
        // Empty text gives no lines and true; "a\r\nb" fails because no CR LF follows "b".
        const qsizetype end = text.indexOf("\r\n", from);
        if (end < 0)
            return false;
        const QByteArray line = text.mid(from, end - from);
        if (line.contains('\r') || line.contains('\n'))
            return false;
        lines->append(line);
        from = end + 2;
    }
    return true;
}

QStringList lines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<cannot read %1>").arg(path)};
    QList<QByteArray> raw;
    if (!split(file.readAll(), &raw))
        return {QStringLiteral("<not CR LF: %1>").arg(path)};
    QStringList result;
    for (const QByteArray &line : raw)
        result << QString::fromLatin1(line);
    return result;
}

} // namespace CrLfFile
