#pragma once
// Every line the simulated laser received, in order, with counters by line and by mnemonic
// for tests to assert on, and optionally a file of "hh:mm:ss.zzz LINE" flushed each line.
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <cstdio>

namespace sim {

struct TranscriptEntry {
    qint64 msecs = 0; // since the simulator started, steady clock
    QDateTime time;   // wall clock
    QByteArray line;  // without CR / LF
};

class SimTranscript {
public:
    SimTranscript() = default;
    ~SimTranscript() { closeFile(); }
    SimTranscript(const SimTranscript &) = delete;
    SimTranscript &operator=(const SimTranscript &) = delete;

    void record(const QByteArray &line, qint64 msecs);
    const QList<TranscriptEntry> &entries() const { return entries_; }
    QList<QByteArray> lines() const;
    void clear(); // also the counters; the file goes on
    int size() const { return int(entries_.size()); }
    int count(const QByteArray &line) const { return lineCounts_.value(line); }
    int countMnemonic(const QByteArray &path) const { return mnemonicCounts_.value(path.toUpper()); }

    bool setFile(const QString &path, QString *error);
    void closeFile();

    // The mnemonic path of a line: prefix, argument and "?" removed, upper case.
    static QByteArray mnemonicOf(const QByteArray &line);

private:
    QList<TranscriptEntry> entries_;
    QHash<QByteArray, int> lineCounts_;
    QHash<QByteArray, int> mnemonicCounts_;
    std::FILE *file_ = nullptr;
};

} // namespace sim
