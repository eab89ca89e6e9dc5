#pragma once
// The simulator's communication faults and how they shape a reply on its way to the wire.
// Status-word faults are SimLaserState::setForcedStatus (SimServer::forceStatus).
#include "SimWire.h"

#include <QByteArray>
#include <QHash>
#include <QtGlobal>

#include <optional>
#include <random>
#include <vector>

namespace sim {

enum class GarbageMode { Off, Before, Instead };

struct SimFaults {
    bool silent = false;                    // lines are read and recorded, never handled or answered
    int slowMs = 0;                         // delay before each reply
    GarbageMode garbage = GarbageMode::Off; // random bytes (NUL and 0xFF among them, never CR)
                                            // before the reply, or instead of it (then CR)
    bool partial = false;                   // the reply without its CR
    bool splitCrLf = false;                 // reply + CR in one write, LF in a second write splitGapMs later
    int splitGapMs = 20;
    bool byteWise = false; // every byte of reply + CR in its own write, byteGapMs apart
    int byteGapMs = 1;
    bool crlf = false;            // replies end with CR LF (one write) instead of CR
    bool flood = false;           // an endless stream of bytes without CR (about 6 kB/s)
    bool doubleReply = false;     // every reply is sent twice
    bool trailing = false;        // a few bytes without CR follow each reply's CR
    bool late = false;            // a reply goes out only when the next line has arrived
    bool stopReading = false;     // the master is not drained: the panel's writes back up
    double randomProbability = 0; // each reply gets one random fault with this probability
    quint32 randomSeed = 1;
    // Firmware that answers a line (without ";LA:", e.g. "SS?") with this text instead of
    // its own value, or (std::nullopt) not at all.
    QHash<QByteArray, std::optional<QByteArray>> answers;
};

class SimFaultShaper {
public:
    explicit SimFaultShaper(quint32 seed);

    SimFaults &faults() { return faults_; }
    const SimFaults &faults() const { return faults_; }
    void setFaults(const SimFaults &f);
    void setRandomFaults(double probability, quint32 seed);

    // The answer fault for this line, if one is set: the text to send, or no reply.
    std::optional<std::optional<QByteArray>> answerFor(const QByteArray &line) const;
    // A reply body as the chunks that go out, with the faults in force; none when a random
    // fault drops it.
    std::vector<SimChunk> shape(const QByteArray &body, SimClock::time_point now);
    // The flood's next burst: printable noise with a NUL and a 0xFF, never a CR.
    QByteArray floodChunk();
    static constexpr auto kFloodInterval = std::chrono::milliseconds(10);

private:
    QByteArray randomBytes(int minLen, int maxLen);

    SimFaults faults_;
    std::mt19937 faultRng_;
    std::mt19937 byteRng_;
};

} // namespace sim
