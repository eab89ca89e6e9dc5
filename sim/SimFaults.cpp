/*
 * Turns one reply body into the timed chunks the server writes, applying the fault switches held
 * in faults_. Two separate Mersenne Twister generators are kept: faultRng_ decides random faults
 * and is reseeded whenever the fault set or random seed changes, while byteRng_ only produces
 * garbage, trailing and flood bytes. Because of this split, a given random seed picks the same
 * faulted replies however many bytes are drawn.
 */
#include "SimFaults.h"

#include <algorithm>

namespace sim {

namespace {
constexpr int kFloodChunk = 64;
} // namespace

SimFaultShaper::SimFaultShaper(quint32 seed) : faultRng_(1), byteRng_(seed ^ 0x5eedu) {}

void SimFaultShaper::setFaults(const SimFaults &f)
{
    faults_ = f;
    faultRng_.seed(f.randomSeed);
}

void SimFaultShaper::setRandomFaults(double probability, quint32 seed)
{
    faults_.randomProbability = std::clamp(probability, 0.0, 1.0);
    faults_.randomSeed = seed;
    faultRng_.seed(seed);
}

// Outer nullopt means no override for this line, inner nullopt an override that suppresses the
// reply; ";LA:" is stripped so "SS?" and ";LA:SS?" hit the same key.
std::optional<std::optional<QByteArray>> SimFaultShaper::answerFor(const QByteArray &line) const
{
    if (faults_.answers.isEmpty())
        return std::nullopt;
    const QByteArray bare = line.startsWith(";LA:") ? line.mid(4) : line;
    const auto it = faults_.answers.constFind(bare);
    if (it == faults_.answers.constEnd())
        return std::nullopt;
    return *it;
}

// The length is drawn from minLen..maxLen; NUL and 0xFF go in first and CR draws are skipped, then
// the shuffle scatters them, so every result holds at least those two bytes.
QByteArray SimFaultShaper::randomBytes(int minLen, int maxLen)
{
    std::uniform_int_distribution<int> len(minLen, maxLen);
    std::uniform_int_distribution<int> byte(0, 255);
    const int n = len(byteRng_);
    QByteArray out;
    out.reserve(n);
    // NUL and 0xFF always among them; never a CR.
    out.append('\0');
    out.append(char(0xFF));
    while (out.size() < n) {
        const int b = byte(byteRng_);
        if (b != '\r')
            out.append(char(b));
    }
    std::shuffle(out.begin(), out.end(), byteRng_);
    return out;
}

std::vector<SimChunk> SimFaultShaper::shape(const QByteArray &body, SimClock::time_point now)
{
    // Works on a copy, so a random fault drawn below applies to this reply only.
    SimFaults f = faults_;
    bool drop = false;
    if (f.randomProbability > 0) {
        std::uniform_real_distribution<double> p(0.0, 1.0);
        if (p(faultRng_) < f.randomProbability) {
            std::uniform_int_distribution<int> kind(0, 8);
            switch (kind(faultRng_)) {
            case 0: drop = true; break;
            case 1: f.garbage = GarbageMode::Instead; break;
            case 2: f.garbage = GarbageMode::Before; break;
            case 3: f.partial = true; break;
            case 4: f.splitCrLf = true; break;
            case 5: f.byteWise = true; break;
            case 6: f.doubleReply = true; break;
            case 7: f.trailing = true; break;
            // The delay kind raises slowMs to a random 50..400 ms but never lowers a larger
            // configured delay.
            default: f.slowMs = std::max(f.slowMs, std::uniform_int_distribution<int>(50, 400)(faultRng_)); break;
            }
        }
    }
    if (drop)
        return {};

    QByteArray text;
    if (f.garbage == GarbageMode::Instead)
        text = randomBytes(6, 24);
    else if (f.garbage == GarbageMode::Before)
        text = randomBytes(4, 16) + body;
    else
        text = body;
    QByteArray terminator;
    // partial drops the terminator even with crlf; split forces CR LF so there is an LF to send on
    // its own.
    if (!f.partial)
        terminator = (f.crlf || f.splitCrLf) ? QByteArray("\r\n") : QByteArray("\r");
    QByteArray tail = f.trailing ? randomBytes(3, 8) : QByteArray();

    std::vector<SimChunk> chunks;
    auto due = now + std::chrono::milliseconds(std::max(0, f.slowMs));
    const QByteArray all = text + terminator + tail;
    // For example "OK" plus CR with slowMs 0 and byteGapMs 1 gives three chunks due at now, now+1
    // ms and now+2 ms.
    if (f.byteWise) {
        for (int i = 0; i < all.size(); ++i) {
            chunks.push_back({due, all.mid(i, 1), 0});
            due += std::chrono::milliseconds(std::max(0, f.byteGapMs));
        }
    } else if (f.splitCrLf && !f.partial) {
        chunks.push_back({due, text + "\r", 0});
        chunks.push_back({due + std::chrono::milliseconds(std::max(0, f.splitGapMs)), "\n" + tail, 0});
    } else {
        chunks.push_back({due, all, 0});
    }
    // A doubled reply in one piece comes in one write, as two lines in the same read; split or
    // byte-wise replies repeat chunk by chunk after the first copy.
    if (f.doubleReply && chunks.size() == 1) {
        chunks.front().bytes += all;
    } else if (f.doubleReply) {
        // The copy starts 1 ms after the last original chunk: for the three chunks above the shift
        // is 3 ms, so the repeat is due at 3, 4 and 5 ms.
        const SimClock::duration shift = chunks.back().due - chunks.front().due + std::chrono::milliseconds(1);
        const std::size_t n = chunks.size();
        for (std::size_t i = 0; i < n; ++i) {
            SimChunk again = chunks[i];
            again.due += shift;
            chunks.push_back(again);
        }
    }
    return chunks;
}

QByteArray SimFaultShaper::floodChunk()
{
    QByteArray chunk;
    std::uniform_int_distribution<int> byte(0x20, 0x7e);
    // 64 printable bytes every 10 ms kFloodInterval make 6400 bytes a second; the fixed NUL and
    // 0xFF overwrite two of them in each burst.
    for (int i = 0; i < kFloodChunk; ++i)
        chunk.append(char(byte(byteRng_)));
    chunk[0] = '\0';
    chunk[kFloodChunk / 2] = char(0xFF);
    return chunk;
}

} // namespace sim
