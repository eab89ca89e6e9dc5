#pragma once
// A text file written line by line as 8-bit text with CR LF line ends. Each line goes
// through to the disk at once, so other programs can read the file while the panel runs
// and a crash loses nothing already written.
#include <QFile>
#include <QString>
#include <functional>

class TextLogFile {
public:
    TextLogFile() = default;
    TextLogFile(const TextLogFile &) = delete;
    TextLogFile &operator=(const TextLogFile &) = delete;

    // Creates or truncates the file; false (with errorString()) when it cannot be written.
    bool open(const QString &path);
    bool isOpen() const { return m_file.isOpen(); }
    // Writes the line and CR LF; false when the write failed (disk full, file gone).
    // Writing to a closed file does nothing and reports success, so work interrupted by
    // the program's exit never touches a released file.
    bool writeLine(const QString &line);
    void close();
    QString fileName() const { return m_file.fileName(); }
    QString errorString() const { return m_file.errorString(); }
    // Runs after a write failed, so the owner can switch the file off wherever the write
    // came from (a transaction, a status poll).
    void setWriteErrorHandler(std::function<void()> handler) { m_onWriteError = std::move(handler); }

private:
    QFile m_file;
    std::function<void()> m_onWriteError;
};
