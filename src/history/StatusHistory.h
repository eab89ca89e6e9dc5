#pragma once
// Every status poll of the run, (time, word), kept compactly, with the transitions of the
// tile bits and the first fault since the start or since the operator cleared it.
//
// A poll costs 8 bytes: its time as a 32-bit millisecond offset from the start of its epoch
// (a new epoch begins only after a 49-day gap) and the whole 32-bit word. Transitions are not
// stored bit by bit: each poll whose tile bits changed costs 8 bytes more (its index and the
// number of transitions before it), so even a word that changes at every poll stays within
// 16 bytes a poll.
#include <QObject>
#include <vector>

#include "history/ChunkedArray.h"

class StatusHistory : public QObject {
    Q_OBJECT
public:
    // One tile per bit, bits 0 to 13; higher bits are kept in the word but make no transitions.
    static constexpr int BitCount = 14;
    static constexpr quint32 TileBits = (1u << BitCount) - 1;

    struct Transition {
        qsizetype poll = -1;
        int bit = -1;
        bool on = false;
    };

    explicit StatusHistory(QObject *parent = nullptr);

    // The bits whose turning on is a fault.
    void setFaultBits(quint32 bits) { m_faultBits = bits & TileBits; }
    quint32 faultBits() const { return m_faultBits; }

    // Adds one poll. A time earlier than the last poll's (the system clock was set back) is
    // taken as the last poll's, so that the polls stay in order.
    void add(qint64 timeMs, qint32 word);

    qsizetype size() const { return m_words.size(); }
    bool isEmpty() const { return m_words.isEmpty(); }
    qint64 timeAt(qsizetype poll) const;
    qint32 wordAt(qsizetype poll) const { return m_words[poll]; }
    // The last poll at or before the time; -1 when the first poll is later.
    qsizetype pollAtOrBefore(qint64 timeMs) const;

    // Polls go in runs of RunLength for drawing: the tile bits set at any poll of run r and
    // those set at every poll of it, so that a long view need not visit each poll.
    static constexpr int RunLength = 64;
    quint32 runAnyBits(qsizetype run) const { return m_runAny[run]; }
    quint32 runAllBits(qsizetype run) const { return m_runAll[run]; }

    // Tile bits that changed at this poll; before the first poll every bit counts as clear.
    quint32 changedBits(qsizetype poll) const;
    quint32 bitsTurnedOn(qsizetype poll) const { return changedBits(poll) & quint32(wordAt(poll)); }

    // Transitions in the order they happened, those of one poll in bit order.
    qsizetype transitionCount() const { return m_transitionCount; }
    Transition transition(qsizetype index) const;

    // The first poll since the start or the last clearFirstFault() at which a fault bit
    // turned on; -1 when there is none. A fault still on when it was cleared counts again
    // only once it has gone off and come on again.
    qsizetype firstFault() const { return m_firstFault; }
    quint32 firstFaultBits() const { return m_firstFault < 0 ? 0 : bitsTurnedOn(m_firstFault) & m_faultBits; }
    void clearFirstFault(qint64 nowMs);
    // When the first fault was last cleared; -1 when it never was.
    qint64 clearedAt() const { return m_clearedAt; }

    // Memory held by the polls and transitions.
    size_t memoryBytes() const;

signals:
    void pollAdded(qsizetype poll, int transitions);
    void firstFaultChanged();

private:
    struct Epoch {
        qsizetype firstPoll;
        qint64 startMs;
    };
    const Epoch &epochOf(qsizetype poll) const;

    ChunkedArray<quint32> m_offsets;
    ChunkedArray<qint32> m_words;
    std::vector<Epoch> m_epochs;
    ChunkedArray<quint16> m_runAny;
    ChunkedArray<quint16> m_runAll;
    ChunkedArray<quint32> m_changedPolls;
    ChunkedArray<quint32> m_transitionsBefore;
    qsizetype m_transitionCount = 0;
    qint64 m_lastTime = 0;
    quint32 m_faultBits = 0;
    qsizetype m_firstFault = -1;
    qsizetype m_faultSearchFrom = 0;
    qint64 m_clearedAt = -1;
};
