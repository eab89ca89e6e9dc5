#include "SimWire.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace sim {

namespace {
constexpr auto kCharTime = std::chrono::microseconds(191); // 11 bits at 57600 bit/s
// Paced output reaches the port in pieces, as a serial adapter hands bytes on: what has
// crossed once the oldest waiting byte is this old, and a reply's rest as soon as it is through.
constexpr auto kPieceInterval = std::chrono::milliseconds(1);
} // namespace

SimWire::SimWire()
{
    inWireFree_ = paceFree_ = SimClock::now();
}

void SimWire::clear()
{
    inWire_.clear();
    out_.clear();
    writeBlocked_ = false;
}

void SimWire::received(const char *data, qint64 n, SimClock::time_point now)
{
    if (inWire_.isEmpty() && inWireFree_ < now)
        inWireFree_ = now; // idle line: the first byte starts now
    inWire_.append(data, int(n));
}

QByteArray SimWire::crossed(SimClock::time_point now)
{
    qsizetype n = inWire_.size();
    if (pacing_) {
        n = 0;
        while (n < inWire_.size() && inWireFree_ + kCharTime <= now) {
            inWireFree_ += kCharTime;
            ++n;
        }
    }
    const QByteArray bytes = inWire_.left(n);
    inWire_.remove(0, n);
    return bytes;
}

SimClock::time_point SimWire::nextLineOnWire() const
{
    // Only a line's end matters to the laser, so the thread sleeps until the next CR or LF has
    // crossed (or, without one, until all bytes have).
    qsizetype end = inWire_.size();
    for (qsizetype i = 0; i < inWire_.size(); ++i)
        if (inWire_[i] == '\r' || inWire_[i] == '\n') {
            end = i + 1;
            break;
        }
    if (!pacing_)
        return inWireFree_;
    return inWireFree_ + std::chrono::duration_cast<SimClock::duration>(kCharTime * end);
}

void SimWire::queue(const std::vector<SimChunk> &chunks)
{
    for (SimChunk ch : chunks) {
        if (!out_.empty() && ch.due < out_.back().due)
            ch.due = out_.back().due;
        out_.push_back(ch);
    }
}

SimClock::time_point SimWire::nextOutput() const
{
    if (out_.empty() || writeBlocked_)
        return SimClock::time_point::max();
    const SimChunk &c = out_.front();
    if (!pacing_)
        return c.due;
    const auto start = std::max(c.due, paceFree_);
    const SimClock::time_point lastByte =
        start + std::chrono::duration_cast<SimClock::duration>(kCharTime * (c.bytes.size() - c.offset - 1));
    return std::min<SimClock::time_point>(lastByte, start + kPieceInterval);
}

qint64 SimWire::pumpOutput(int fd, SimClock::time_point now)
{
    qint64 total = 0;
    while (fd >= 0 && !out_.empty() && !writeBlocked_) {
        SimChunk &c = out_.front();
        if (c.due > now)
            break;
        int allowed = c.bytes.size() - c.offset;
        if (pacing_) {
            if (paceFree_ < c.due)
                paceFree_ = c.due; // idle line: the reply's first byte starts when it is due
            int n = 0;
            auto t = paceFree_;
            while (n < allowed && t <= now) {
                t += kCharTime;
                ++n;
            }
            if (n == 0 || (n < allowed && now < paceFree_ + kPieceInterval))
                break;
            allowed = n;
        }
        const ssize_t w = ::write(fd, c.bytes.constData() + c.offset, size_t(allowed));
        if (w < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                writeBlocked_ = true;
            else
                out_.clear(); // the pty is broken; drop what waits
            break;
        }
        if (pacing_)
            paceFree_ += kCharTime * w;
        total += w;
        c.offset += int(w);
        if (c.offset < c.bytes.size())
            break; // pacing or a short write: the rest goes later
        out_.pop_front();
    }
    return total;
}

} // namespace sim
