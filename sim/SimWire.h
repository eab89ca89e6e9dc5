#pragma once
// The serial line between the panel and the simulated laser, in both directions. Unpaced,
// bytes cross at once. Paced like 57600 8E1 (11 bits, about 191 us a character), a received
// line reaches the laser when its last byte has crossed, and a reply's bytes reach the panel
// one character time apart, handed on in pieces as a serial adapter does.
#include <QByteArray>

#include <chrono>
#include <deque>
#include <vector>

namespace sim {

using SimClock = std::chrono::steady_clock;

// Bytes that go out to the panel not before due.
struct SimChunk {
    SimClock::time_point due;
    QByteArray bytes;
    int offset = 0;
};

class SimWire {
public:
    SimWire();

    void setPacing(bool on) { pacing_ = on; }
    bool pacing() const { return pacing_; }
    // Drops whatever is still on the line (a power cycle, a closed pty).
    void clear();

    // Bytes the panel wrote, as read from the pty.
    void received(const char *data, qint64 n, SimClock::time_point now);
    // The received bytes that have crossed the line by now.
    QByteArray crossed(SimClock::time_point now);
    bool inboundWaiting() const { return !inWire_.isEmpty(); }
    // When the next line end (or, without one, the last byte) will have crossed.
    SimClock::time_point nextLineOnWire() const;

    // Replies are queued in time order: a later slow reply never overtakes an earlier one.
    void queue(const std::vector<SimChunk> &chunks);
    // Writes to fd what is due and has crossed by now; returns the bytes written.
    qint64 pumpOutput(int fd, SimClock::time_point now);
    // When pumpOutput has more to do; time_point::max() when nothing waits or the pty is full.
    SimClock::time_point nextOutput() const;
    // The pty took no more bytes; pumpOutput waits until it is writable again.
    bool writeBlocked() const { return writeBlocked_; }
    void setWritable() { writeBlocked_ = false; }

private:
    bool pacing_ = false;
    // Bytes read but still crossing: the first of them ends at inWireFree_ + one character.
    QByteArray inWire_;
    SimClock::time_point inWireFree_;
    std::deque<SimChunk> out_;
    SimClock::time_point paceFree_;
    bool writeBlocked_ = false;
};

} // namespace sim
