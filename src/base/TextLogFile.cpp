/*
 * Wraps a QFile opened unbuffered, so each line reaches the operating system as it is written.
 */
#include "base/TextLogFile.h"

#include "base/EightBit.h"

bool TextLogFile::open(const QString &path)
{
    close();
    m_file.setFileName(path);
    // Truncate discards what an earlier run wrote.
    return m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
}

bool TextLogFile::writeLine(const QString &line)
{
    // A closed file counts as success, and the error handler does not run.
    if (!m_file.isOpen())
        return true;
    const QByteArray bytes = toEightBit(line) + "\r\n";
    if (m_file.write(bytes) == bytes.size())
        return true;
    if (m_onWriteError)
        m_onWriteError();
    return false;
}

void TextLogFile::close()
{
    if (m_file.isOpen())
        m_file.close();
}
