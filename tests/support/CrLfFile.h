#pragma once
// Reads the program's text files, whose every line ends with CR LF.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace CrLfFile {

// The lines of text without their CR LF; false when a line ends otherwise, a lone CR or LF
// stands inside a line, or text follows the last CR LF.
bool split(const QByteArray &text, QList<QByteArray> *lines);

// The lines of the file (8-bit text). A file that cannot be read or is not all CR LF lines
// gives one line saying so, which fails any comparison with what was expected.
QStringList lines(const QString &path);

} // namespace CrLfFile
