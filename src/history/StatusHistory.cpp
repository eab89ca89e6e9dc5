/*
 * Records polls in append-only chunked arrays. add() stores each time as an offset into its epoch,
 * updates the 64-poll run masks, indexes polls whose tile bits changed, and watches for the first
 * fault, then emits pollAdded. Readers map a poll back to its time through epochOf and find times
 * and transitions by binary search, which relies on times never decreasing.
 */
#include "history/StatusHistory.h"

#include <algorithm>
#include <limits>

StatusHistory::StatusHistory(QObject *parent) : QObject(parent) {}

void StatusHistory::add(qint64 timeMs, qint32 word)
{
    const qsizetype poll = size();
    if (poll > 0 && timeMs < m_lastTime)
        timeMs = m_lastTime;
    // A new epoch starts with the first poll, or when the offset would not fit in 32 bits, so
    // every stored offset stays exact.
    if (m_epochs.empty() || timeMs - m_epochs.back().startMs > qint64(std::numeric_limits<quint32>::max()))
        m_epochs.push_back({poll, timeMs});
    m_lastTime = timeMs;
    m_offsets.append(quint32(timeMs - m_epochs.back().startMs));
    m_words.append(word);
    const quint16 tiles = quint16(quint32(word) & TileBits);
    // Every 64th poll opens a new run entry; later polls of the run widen its OR mask and narrow
    // its AND mask.
    if (poll % RunLength == 0) {
        m_runAny.append(tiles);
        m_runAll.append(tiles);
    } else {
        m_runAny[m_runAny.size() - 1] |= tiles;
        m_runAll[m_runAll.size() - 1] &= tiles;
    }

    const quint32 changed = changedBits(poll);
    const int transitions = qPopulationCount(changed);
    if (changed) {
        m_changedPolls.append(quint32(poll));
        m_transitionsBefore.append(quint32(m_transitionCount));
        m_transitionCount += transitions;
    }
    // Only a fault bit that changed and is now set counts, so a bit already on at a Clear must go
    // off before it can count.
    const bool firstFault = m_firstFault < 0 && poll >= m_faultSearchFrom && (changed & quint32(word) & m_faultBits);
    if (firstFault)
        m_firstFault = poll;
    emit pollAdded(poll, transitions);
    if (firstFault)
        emit firstFaultChanged();
}

const StatusHistory::Epoch &StatusHistory::epochOf(qsizetype poll) const
{
    if (m_epochs.size() == 1)
        return m_epochs.front();
    auto it = std::upper_bound(m_epochs.begin(), m_epochs.end(), poll,
                               [](qsizetype p, const Epoch &e) { return p < e.firstPoll; });
    // The first epoch starts at poll 0, so for any poll in range the found position is past the
    // first entry.
    return *(it - 1);
}

qint64 StatusHistory::timeAt(qsizetype poll) const
{
    return epochOf(poll).startMs + qint64(m_offsets[poll]);
}

qsizetype StatusHistory::pollAtOrBefore(qint64 timeMs) const
{
    qsizetype lo = 0, hi = size(); // the answer is lo - 1 once lo == hi
    // Finds the first poll later than the time. With times 100, 200 and 300 and 250 asked, lo ends
    // at 2 and poll 1 is returned.
    while (lo < hi) {
        const qsizetype mid = lo + (hi - lo) / 2;
        if (timeAt(mid) <= timeMs)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo - 1;
}

quint32 StatusHistory::changedBits(qsizetype poll) const
{
    const quint32 before = poll > 0 ? quint32(wordAt(poll - 1)) : 0;
    return (before ^ quint32(wordAt(poll))) & TileBits;
}

StatusHistory::Transition StatusHistory::transition(qsizetype index) const
{
    if (index < 0 || index >= m_transitionCount)
        return {};
    // The last changed poll with fewer transitions before it than the index.
    qsizetype lo = 0, hi = m_transitionsBefore.size();
    while (lo < hi) {
        const qsizetype mid = lo + (hi - lo) / 2;
        if (qsizetype(m_transitionsBefore[mid]) <= index)
            lo = mid + 1;
        else
            hi = mid;
    }
    const qsizetype change = lo - 1;
    Transition t;
    t.poll = qsizetype(m_changedPolls[change]);
    quint32 bits = changedBits(t.poll);
    // Clears the lowest set bit once per earlier transition of this poll: bits 0b1011 with five
    // transitions before it and index 6 leave 0b1010, so bit 1.
    for (qsizetype skip = index - qsizetype(m_transitionsBefore[change]); skip > 0; --skip)
        bits &= bits - 1;
    t.bit = qCountTrailingZeroBits(bits);
    t.on = (quint32(wordAt(t.poll)) >> t.bit) & 1;
    return t;
}

void StatusHistory::clearFirstFault(qint64 nowMs)
{
    m_firstFault = -1;
    m_faultSearchFrom = size();
    m_clearedAt = nowMs;
    emit firstFaultChanged();
}

size_t StatusHistory::memoryBytes() const
{
    return m_offsets.memoryBytes() + m_words.memoryBytes() + m_runAny.memoryBytes() + m_runAll.memoryBytes() +
           m_changedPolls.memoryBytes() + m_transitionsBefore.memoryBytes() + m_epochs.capacity() * sizeof(Epoch);
}
