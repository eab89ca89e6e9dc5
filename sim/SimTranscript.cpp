/*
 * Records each received line with its steady-clock offset and wall-clock time, keeps per-line and
 * per-mnemonic counts that clear() resets together with the list, and mirrors each line to an
 * optional file opened by setFile(), which survives clear() and is closed only by closeFile(), a
 * later setFile() or the destructor.
 */
#include "SimTranscript.h"

#include "SimPty.h"

#include <QFile>

namespace sim {

void SimTranscript::record(const QByteArray &line, qint64 msecs)
{
    TranscriptEntry e;
    e.msecs = msecs;
    e.time = QDateTime::currentDateTime();
    e.line = line;
    entries_ << e;
    lineCounts_[line] += 1;
    // Keyed by mnemonicOf, so ";LA:RR:MAX 20" and "rr:max?" both add to "RR:MAX".
    mnemonicCounts_[mnemonicOf(line)] += 1;
    if (file_) {
        const QByteArray t = e.time.toString(QStringLiteral("hh:mm:ss.zzz")).toLatin1();
        std::fprintf(file_, "%s %s\n", t.constData(), line.constData());
        std::fflush(file_);
    }
}

QList<QByteArray> SimTranscript::lines() const
{
    QList<QByteArray> out;
    out.reserve(entries_.size());
    for (const TranscriptEntry &e : entries_)
        out << e.line;
    return out;
}

void SimTranscript::clear()
{
    entries_.clear();
    lineCounts_.clear();
    mnemonicCounts_.clear();
}

bool SimTranscript::setFile(const QString &path, QString *error)
{
    // The earlier file is closed first; an empty path leaves no file and still returns true.
    closeFile();
    if (path.isEmpty())
        return true;
    file_ = std::fopen(QFile::encodeName(path).constData(), "w");
    if (!file_) {
        if (error)
            *error = errnoText("fopen transcript");
        return false;
    }
    return true;
}

void SimTranscript::closeFile()
{
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

QByteArray SimTranscript::mnemonicOf(const QByteArray &line)
{
    QByteArray body = line;
    if (body.startsWith(";LA:") || body.startsWith(";LC:"))
        body = body.mid(4);
    const int sp = body.indexOf(' ');
    if (sp >= 0)
        body.truncate(sp);
    if (body.endsWith('?'))
        body.chop(1);
    return body.toUpper();
}

} // namespace sim
