#pragma once
// SimServer: one simulated laser on a pseudo-terminal, served by its own thread.
//
//   sim::SimServer srv(config);
//   srv.start();                       // creates the pty and the thread
//   srv.devicePath();                  // "/dev/pts/N": open it as the panel would
//   srv.link(dir + "/COM3");           // symlink to the slave, removed on stop()/vanish()
//   srv.setSilent(true); ...           // faults, thread-safe, take effect at once
//   srv.waitForLine(";LA:ID?", 2000);  // transcript of received lines
//   srv.stop();                        // also done by the destructor
//
// The thread sleeps in ppoll() on the master side of the pty and a wake-up pipe; its timeout
// is the next due event (a delayed reply, the next paced byte, the end of a paced received
// line, the flood rhythm) or the tick
// interval (50 ms), so an idle simulator costs nothing.
//
// The pty and its links are SimPty, the line's pacing SimWire, the faults' shaping of replies
// SimFaultShaper, the record of received lines SimTranscript; this class runs them on one
// thread under one lock.
//
// Every line received (terminated by CR or LF; CR LF counts once, empty lines are dropped)
// is recorded in the transcript before it is handled.
#include "SimConfig.h"
#include "SimFaults.h"
#include "SimLaserState.h"
#include "SimPty.h"
#include "SimTranscript.h"
#include "SimWire.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace sim {

class SimServer {
public:
    explicit SimServer(const SimConfig &config = SimConfig());
    ~SimServer();
    SimServer(const SimServer &) = delete;
    SimServer &operator=(const SimServer &) = delete;

    bool start(QString *error = nullptr);
    void stop();
    bool isRunning() const;
    const SimConfig &config() const { return config_; }

    // Slave device path; empty while vanished or before start().
    QString devicePath() const;
    // Places a symlink to the slave at path (parent folders are made, an existing symlink
    // there is replaced). Links are removed on stop() and vanish() and re-made by reappear().
    bool link(const QString &path, QString *error = nullptr);
    void unlinkAll();
    QStringList links() const;

    // --- faults (thread-safe, take effect at once) --------------------------------------------
    void setFaults(const SimFaults &f);
    SimFaults faults() const;
    void clearFaults(); // all communication faults off, forced status bits cleared
    void setSilent(bool on);
    void setSlowReplies(int ms);
    void setGarbage(GarbageMode mode);
    void setPartialReply(bool on);
    void setSplitCrLf(bool on, int gapMs = 20);
    void setByteWise(bool on, int gapMs = 1);
    void setCrLf(bool on);
    void setFlood(bool on);
    void setDoubleReply(bool on);
    void setTrailingBytes(bool on);
    void setLateReply(bool on);
    void setStopReading(bool on);
    void setRandomFaults(double probability, quint32 seed = 1);
    // Answers line (without ";LA:", e.g. "SS?") with reply instead of the laser's own value,
    // or with nothing when reply is std::nullopt, as a faulty firmware would.
    void setAnswer(const QByteArray &line, const std::optional<QByteArray> &reply);
    void clearAnswer(const QByteArray &line);
    void forceStatus(quint32 mask); // bits ORed into "SS"; fault bits act as faults
    quint32 forcedStatus() const;
    void restart();                          // power cycle: settings back to power-up values
    void vanish();                           // close the pty, remove links; returns when done
    bool reappear(QString *error = nullptr); // a new pty (new path), links re-made
    bool vanished() const;
    // 57600 8E1 in both directions: 11 bits, about 191 us per character. A received line is
    // recorded and handled when its last byte has crossed the line, a reply's bytes go out
    // one character time apart.
    void setPacing(bool on);
    bool pacing() const;
    // Real-time ticking of the laser (on by default); tests may switch it off and drive
    // simulated time with tick().
    void setAutoTick(bool on);
    void tick(double seconds);

    // --- the laser's state (under the server's lock) --------------------------------------------
    // f runs with the server's (non-recursive) lock held: it must not call SimServer methods.
    template <class F>
    auto withState(F &&f) -> decltype(f(std::declval<SimLaserState &>()))
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return f(state_);
    }
    quint32 statusWord() const;
    quint32 shotCount() const;
    // Handles a line as if received, without transcript or faults; returns the reply.
    QByteArray execute(const QByteArray &line);

    // --- transcript (thread-safe) ------------------------------------------------------------
    QList<TranscriptEntry> transcript() const;
    QList<QByteArray> lines() const;
    void clearTranscript(); // also clears the counters
    int lineCount() const;
    int count(const QByteArray &line) const;         // exact line, e.g. ";LA:SS?"
    int countMnemonic(const QByteArray &path) const; // by mnemonic path, e.g. "SS", "RR:MAX"
    bool waitForLine(const QByteArray &line, int timeoutMs, int atLeast = 1) const;
    bool waitForLineCount(int n, int timeoutMs) const;
    // Appends "hh:mm:ss.zzz <line>" for every received line, flushed each line.
    bool setTranscriptFile(const QString &path, QString *error = nullptr);
    quint64 repliesSent() const;
    quint64 bytesWritten() const;

private:
    using Clock = SimClock;
    enum class Request { None, Vanish, Appear };

    void run();
    Clock::duration sleepTime(Clock::time_point now) const; // mutex held
    void handleRequest();                                   // mutex held
    bool openPty(QString *error);                           // mutex held
    void closePty();                                        // mutex held
    void wake();
    bool request(Request r);
    void feedInput(const QByteArray &bytes, Clock::time_point now);   // mutex held
    void lineReceived(const QByteArray &line, Clock::time_point now); // mutex held
    void emitReply(const QByteArray &body, Clock::time_point now);    // mutex held
    void pumpFlood(Clock::time_point now);                            // mutex held
    void autoTick(Clock::time_point now);                             // mutex held
    void dropLine(); // what was on the line or owed on it is lost; mutex held

    SimConfig config_;
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    SimLaserState state_;
    SimFaultShaper shaper_;
    SimPty pty_;
    SimWire wire_;
    SimTranscript transcript_;

    std::thread thread_;
    bool running_ = false;
    bool stopRequested_ = false;
    Request request_ = Request::None;
    quint64 requestSeq_ = 0, doneSeq_ = 0;
    bool requestOk_ = true;
    QString requestError_;
    int wakeRead_ = -1, wakeWrite_ = -1;
    bool vanished_ = false;

    QByteArray inbuf_;
    Clock::time_point nextFlood_;
    std::optional<QByteArray> late_; // the reply the late fault holds back
    bool autoTick_ = true;
    Clock::time_point lastTick_;
    Clock::time_point started_;
    quint64 replies_ = 0;
    quint64 bytesOut_ = 0;
};

} // namespace sim
