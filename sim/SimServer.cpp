/*
 * Runs one simulated laser on a background thread. Bytes read from the pty master go into wire_,
 * and those that have crossed it are split into lines by feedInput(). Each line is recorded in the
 * transcript and answered by a shaper_ override or by SimLaserState, and the shaped reply is
 * queued on wire_ for output. All members are guarded by mutex_: public setters take the lock,
 * change state, release it and then write a byte to the wake pipe, so that ppoll returns and the
 * thread rebuilds its event mask and timeout. Vanish and appear are handed to the thread through
 * request_ and a sequence number, and cv_ wakes callers waiting for lines or for finished
 * requests.
 */
#include "SimServer.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace sim {

namespace {
// The thread wakes at least this often, so autoTick() moves simulated time on even when no bytes
// arrive.
constexpr auto kTickInterval = std::chrono::milliseconds(50);
constexpr int kMaxLine = 4096;
} // namespace

SimServer::SimServer(const SimConfig &config) : config_(config), state_(config), shaper_(config.seed)
{
    started_ = lastTick_ = nextFlood_ = Clock::now();
}

SimServer::~SimServer()
{
    stop();
}

// Life cycle

bool SimServer::start(QString *error)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // A second start() while running does nothing and reports success.
    if (running_)
        return true;
    int p[2];
    // Both pipe ends are non-blocking: wake() never stalls on a full pipe, and the drain loop in
    // run() stops once the pipe is empty.
    if (::pipe2(p, O_NONBLOCK | O_CLOEXEC) != 0) {
        if (error)
            *error = errnoText("pipe2");
        return false;
    }
    wakeRead_ = p[0];
    wakeWrite_ = p[1];
    if (!openPty(error)) {
        ::close(wakeRead_);
        ::close(wakeWrite_);
        wakeRead_ = wakeWrite_ = -1;
        return false;
    }
    // Transcript times count from this start, and the first tick does not include the time before
    // it.
    started_ = lastTick_ = Clock::now();
    stopRequested_ = false;
    running_ = true;
    // The thread is created while mutex_ is held, so run() blocks on its first lock until start()
    // returns.
    thread_ = std::thread(&SimServer::run, this);
    return true;
}

void SimServer::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!running_)
            return;
        stopRequested_ = true;
    }
    // wake() is called outside the lock; the thread then takes mutex_, sees stopRequested_ and
    // leaves its loop.
    wake();
    // The join comes before any descriptor is closed, so the thread never polls a closed one.
    if (thread_.joinable())
        thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    // removeLinks() compares each link with the slave path, which closePty() clears, so it has to
    // run first.
    pty_.removeLinks();
    closePty();
    ::close(wakeRead_);
    ::close(wakeWrite_);
    wakeRead_ = wakeWrite_ = -1;
    running_ = false;
    transcript_.closeFile();
    // Callers blocked in request() also wake when running_ becomes false.
    cv_.notify_all();
}

bool SimServer::isRunning() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

bool SimServer::openPty(QString *error)
{
    if (!pty_.open(error))
        return false;
    vanished_ = false;
    return true;
}

void SimServer::closePty()
{
    pty_.close();
    // A partial input line, queued output and a held late reply belong to the old connection and
    // are discarded with it.
    dropLine();
}

void SimServer::dropLine()
{
    inbuf_.clear();
    wire_.clear();
    late_.reset();
}

bool SimServer::link(const QString &path, QString *error)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return pty_.addLink(path, error);
}

void SimServer::unlinkAll()
{
    std::lock_guard<std::mutex> lock(mutex_);
    pty_.removeLinks();
    pty_.forgetLinks();
}

QStringList SimServer::links() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return pty_.links();
}

QString SimServer::devicePath() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return pty_.slavePath();
}

void SimServer::wake()
{
    // Before start() and after stop() wakeWrite_ is -1, and wake() does nothing; a failed write
    // means the pipe is full, so a wake is already pending.
    if (wakeWrite_ >= 0) {
        const char c = 1;
        [[maybe_unused]] ssize_t r = ::write(wakeWrite_, &c, 1);
    }
}

// Vanish and reappear run on the thread, so that it never polls a closed descriptor.
bool SimServer::request(Request r)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // With no thread running, nothing polls the pty, so the request is handled right here on the
    // caller's thread under the lock.
    if (!running_) {
        request_ = r;
        handleRequest();
        return requestOk_;
    }
    request_ = r;
    // The caller waits until doneSeq_ reaches its own number or the server stops; the lock is
    // released while it waits.
    const quint64 seq = ++requestSeq_;
    lock.unlock();
    wake();
    lock.lock();
    cv_.wait(lock, [&] { return doneSeq_ >= seq || !running_; });
    return requestOk_;
}

void SimServer::handleRequest()
{
    requestOk_ = true;
    if (request_ == Request::Vanish) {
        pty_.removeLinks();
        closePty();
        vanished_ = true;
    } else if (request_ == Request::Appear && !pty_.isOpen()) {
        requestOk_ = openPty(&requestError_);
        if (requestOk_)
            pty_.makeLinks();
    }
    request_ = Request::None;
    // Setting doneSeq_ to requestSeq_ marks every request issued so far as handled.
    doneSeq_ = requestSeq_;
    cv_.notify_all();
}

void SimServer::vanish()
{
    request(Request::Vanish);
}

bool SimServer::reappear(QString *error)
{
    const bool ok = request(Request::Appear);
    if (!ok && error) {
        std::lock_guard<std::mutex> lock(mutex_);
        *error = requestError_;
    }
    return ok;
}

bool SimServer::vanished() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return vanished_;
}

// The thread

SimServer::Clock::duration SimServer::sleepTime(Clock::time_point now) const
{
    // The timeout is the earliest due event, never negative: with output due in 3 ms it is 3 ms
    // instead of 50 ms, and an overdue event gives zero.
    Clock::time_point next = now + kTickInterval;
    if (pty_.isOpen()) {
        next = std::min(next, wire_.nextOutput());
        if (shaper_.faults().flood)
            next = std::min(next, nextFlood_);
        if (wire_.inboundWaiting())
            next = std::min(next, wire_.nextLineOnWire());
    }
    return std::max<Clock::duration>(next - now, Clock::duration::zero());
}

void SimServer::run()
{
    // Paced bytes keep their times to the microsecond, as on a wire, instead of the 50 us a
    // sleeping thread may be late by default.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    char buf[4096];
    for (;;) {
        pollfd fds[2];
        int nfds = 0;
        // The wake pipe always takes slot 0, and the master takes slot 1 only when some event is
        // wanted on it.
        fds[nfds++] = {wakeRead_, POLLIN, 0};
        int masterIdx = -1;
        Clock::duration timeout;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopRequested_)
                break;
            if (request_ != Request::None)
                handleRequest();
            if (pty_.isOpen()) {
                short ev = 0;
                // While stopReading is set the master is not polled for input, so the panel's
                // bytes stay in the pty buffer.
                if (!shaper_.faults().stopReading)
                    ev |= POLLIN;
                // POLLOUT is requested only after a write has blocked; otherwise ppoll would
                // return at once on every pass.
                if (wire_.writeBlocked())
                    ev |= POLLOUT;
                if (ev) {
                    masterIdx = nfds;
                    fds[nfds++] = {pty_.master(), ev, 0};
                }
            }
            timeout = sleepTime(Clock::now());
        }
        // For example, 3 ms becomes {0, 3000000}.
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(timeout).count();
        timespec ts{time_t(ns / 1000000000), long(ns % 1000000000)};
        const int rc = ::ppoll(fds, nfds_t(nfds), &ts, nullptr);
        // Any error other than a signal causes a 1 ms sleep, so a failing ppoll cannot spin.
        if (rc < 0 && errno != EINTR)
            ::usleep(1000);
        if (fds[0].revents & POLLIN) {
            char drain[64];
            // Every wake byte is read, so stale bytes do not make the next ppoll return at once.
            while (::read(wakeRead_, drain, sizeof drain) > 0) {
            }
        }
        std::lock_guard<std::mutex> lock(mutex_);
        const auto now = Clock::now();
        // revents are used only if the polled descriptor is still the current master.
        if (masterIdx >= 0 && pty_.isOpen() && fds[masterIdx].fd == pty_.master()) {
            const short re = fds[masterIdx].revents;
            if (re & POLLOUT)
                wire_.setWritable();
            if ((re & POLLIN) && !shaper_.faults().stopReading) {
                const ssize_t n = ::read(pty_.master(), buf, sizeof buf);
                if (n > 0)
                    wire_.received(buf, n, now);
            } else if (re & (POLLHUP | POLLERR)) {
                // Cannot happen while our slave descriptor is open; never spin on it.
                ::usleep(2000);
            }
        }
        // Input is handled before pumpOutput, so a reply queued in this pass can already go out in
        // the same pass.
        feedInput(wire_.crossed(now), now);
        autoTick(now);
        pumpFlood(now);
        bytesOut_ += quint64(wire_.pumpOutput(pty_.master(), now));
    }
}

// lastTick_ moves on even while auto-tick is off, so the time spent off is never applied later in
// one step.
void SimServer::autoTick(Clock::time_point now)
{
    if (autoTick_) {
        const double dt = std::chrono::duration<double>(now - lastTick_).count();
        if (dt > 0)
            state_.tick(dt);
    }
    lastTick_ = now;
}

void SimServer::feedInput(const QByteArray &bytes, Clock::time_point now)
{
    for (const char c : bytes) {
        // CR and LF each end a line and empty lines are skipped, so "EN 1\r\n" yields one line.
        if (c == '\r' || c == '\n') {
            if (!inbuf_.isEmpty()) {
                const QByteArray line = inbuf_;
                inbuf_.clear();
                lineReceived(line, now);
            }
        } else {
            inbuf_.append(c);
            if (inbuf_.size() > kMaxLine)
                inbuf_.clear(); // an endless line without terminator is dropped
        }
    }
}

void SimServer::lineReceived(const QByteArray &line, Clock::time_point now)
{
    // A line is recorded and waiters are notified even in silent mode, so tests can see commands
    // that got no reply.
    transcript_.record(line, std::chrono::duration_cast<std::chrono::milliseconds>(now - started_).count());
    cv_.notify_all();

    if (shaper_.faults().silent)
        return;
    autoTick(now); // counters and temperatures up to date for this line
    const auto answer = shaper_.answerFor(line);
    // An override set with setAnswer() replaces the laser's reply and may itself be std::nullopt,
    // which means no reply at all.
    const std::optional<QByteArray> reply = answer ? *answer : state_.handleLine(line);
    if (!reply)
        return;
    // In late mode every reply goes out one line late: after lines A and B, A's reply is sent when
    // B arrives and B's reply is held. A reply still held when late is switched off goes out ahead
    // of the next reply.
    if (late_) {
        emitReply(*late_, now);
        late_.reset();
    }
    if (shaper_.faults().late) {
        late_ = reply;
        return;
    }
    emitReply(*reply, now);
}

void SimServer::emitReply(const QByteArray &body, Clock::time_point now)
{
    // replies_ counts reply bodies before shaping, not the bytes written.
    ++replies_;
    wire_.queue(shaper_.shape(body, now));
}

void SimServer::pumpFlood(Clock::time_point now)
{
    // Flood chunks go straight to the master, bypassing wire_, at most one per kFloodInterval.
    if (!shaper_.faults().flood || !pty_.isOpen() || now < nextFlood_)
        return;
    nextFlood_ = now + SimFaultShaper::kFloodInterval;
    const QByteArray chunk = shaper_.floodChunk();
    // A partial or failed write is not retried; only the bytes actually written are counted.
    const ssize_t w = ::write(pty_.master(), chunk.constData(), size_t(chunk.size()));
    if (w > 0)
        bytesOut_ += quint64(w);
}

// Faults

#define SIM_SET_FAULT(stmt)                                                                                            \
    do {                                                                                                               \
        {                                                                                                              \
            std::lock_guard<std::mutex> lock(mutex_);                                                                  \
            stmt;                                                                                                      \
        }                                                                                                              \
        wake();                                                                                                        \
    } while (0)

void SimServer::setFaults(const SimFaults &f)
{
    // nextFlood_ set to now makes the first flood chunk go out on the next pass.
    SIM_SET_FAULT(shaper_.setFaults(f); if (f.flood) nextFlood_ = Clock::now());
}

SimFaults SimServer::faults() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return shaper_.faults();
}

void SimServer::clearFaults()
{
    // Clearing the faults also clears the forced status bits of the laser.
    SIM_SET_FAULT(shaper_.faults() = SimFaults(); state_.setForcedStatus(0));
}

void SimServer::setSilent(bool on)
{
    SIM_SET_FAULT(shaper_.faults().silent = on);
}
void SimServer::setSlowReplies(int ms)
{
    SIM_SET_FAULT(shaper_.faults().slowMs = std::max(0, ms));
}
void SimServer::setGarbage(GarbageMode mode)
{
    SIM_SET_FAULT(shaper_.faults().garbage = mode);
}
void SimServer::setPartialReply(bool on)
{
    SIM_SET_FAULT(shaper_.faults().partial = on);
}
void SimServer::setSplitCrLf(bool on, int gapMs)
{
    SIM_SET_FAULT(shaper_.faults().splitCrLf = on; shaper_.faults().splitGapMs = gapMs);
}
void SimServer::setByteWise(bool on, int gapMs)
{
    SIM_SET_FAULT(shaper_.faults().byteWise = on; shaper_.faults().byteGapMs = gapMs);
}
void SimServer::setCrLf(bool on)
{
    SIM_SET_FAULT(shaper_.faults().crlf = on);
}
void SimServer::setFlood(bool on)
{
    SIM_SET_FAULT(shaper_.faults().flood = on; nextFlood_ = Clock::now());
}
void SimServer::setDoubleReply(bool on)
{
    SIM_SET_FAULT(shaper_.faults().doubleReply = on);
}
void SimServer::setTrailingBytes(bool on)
{
    SIM_SET_FAULT(shaper_.faults().trailing = on);
}
void SimServer::setLateReply(bool on)
{
    SIM_SET_FAULT(shaper_.faults().late = on);
}
void SimServer::setStopReading(bool on)
{
    SIM_SET_FAULT(shaper_.faults().stopReading = on);
}
void SimServer::setRandomFaults(double probability, quint32 seed)
{
    SIM_SET_FAULT(shaper_.setRandomFaults(probability, seed));
}
void SimServer::setAnswer(const QByteArray &line, const std::optional<QByteArray> &reply)
{
    SIM_SET_FAULT(shaper_.faults().answers.insert(line, reply));
}
void SimServer::clearAnswer(const QByteArray &line)
{
    SIM_SET_FAULT(shaper_.faults().answers.remove(line));
}
void SimServer::forceStatus(quint32 mask)
{
    SIM_SET_FAULT(state_.setForcedStatus(mask));
}
quint32 SimServer::forcedStatus() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return state_.forcedStatus();
}
void SimServer::restart()
{
    // A restart also discards the partial line, queued output and any held late reply.
    SIM_SET_FAULT(state_.powerCycle(); dropLine());
}
void SimServer::setPacing(bool on)
{
    SIM_SET_FAULT(wire_.setPacing(on));
}
bool SimServer::pacing() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return wire_.pacing();
}
void SimServer::setAutoTick(bool on)
{
    // lastTick_ is reset so the time spent with auto-tick off is not applied on the next tick.
    SIM_SET_FAULT(autoTick_ = on; lastTick_ = Clock::now());
}
void SimServer::tick(double seconds)
{
    SIM_SET_FAULT(state_.tick(seconds));
}

#undef SIM_SET_FAULT

// The laser's state

quint32 SimServer::statusWord() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return state_.statusWord();
}

quint32 SimServer::shotCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return state_.shotCount();
}

QByteArray SimServer::execute(const QByteArray &line)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // execute() bypasses the transcript, the shaper and the wire; a line that gets no reply
    // returns an empty array.
    return state_.handleLine(line).value_or(QByteArray());
}

// Transcript

QList<TranscriptEntry> SimServer::transcript() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return transcript_.entries();
}

QList<QByteArray> SimServer::lines() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return transcript_.lines();
}

void SimServer::clearTranscript()
{
    std::lock_guard<std::mutex> lock(mutex_);
    transcript_.clear();
}

int SimServer::lineCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return transcript_.size();
}

int SimServer::count(const QByteArray &line) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return transcript_.count(line);
}

int SimServer::countMnemonic(const QByteArray &path) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return transcript_.countMnemonic(path);
}

bool SimServer::waitForLine(const QByteArray &line, int timeoutMs, int atLeast) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // lineReceived() notifies cv_ for each line, and the predicate is checked again on each wake;
    // false means the timeout ran out before the line had been seen atLeast times.
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return transcript_.count(line) >= atLeast; });
}

bool SimServer::waitForLineCount(int n, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return transcript_.size() >= n; });
}

bool SimServer::setTranscriptFile(const QString &path, QString *error)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return transcript_.setFile(path, error);
}

quint64 SimServer::repliesSent() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return replies_;
}

quint64 SimServer::bytesWritten() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return bytesOut_;
}

} // namespace sim
