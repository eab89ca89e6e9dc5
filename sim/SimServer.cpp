#include "SimServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

namespace {
constexpr auto kTickInterval = std::chrono::milliseconds(50);
constexpr auto kCharTime = std::chrono::microseconds(191);   // 11 bits at 57600 bit/s
// Paced output reaches the port in pieces, as a serial adapter hands bytes on: what has
// crossed once the oldest waiting byte is this old, and a reply's rest as soon as it is through.
constexpr auto kPieceInterval = std::chrono::milliseconds(1);
constexpr auto kFloodInterval = std::chrono::milliseconds(10);
constexpr int kFloodChunk = 64;
constexpr int kMaxLine = 4096;

QString errnoText(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}
} // namespace

SimServer::SimServer(const SimConfig &config)
    : config_(config), state_(config), faultRng_(1), byteRng_(config.seed ^ 0x5eedu)
{
    started_ = lastTick_ = paceFree_ = inWireFree_ = nextFlood_ = Clock::now();
}

SimServer::~SimServer()
{
    stop();
}

// ---------------------------------------------------------------------------------------------
// Life cycle

bool SimServer::start(QString *error)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (running_)
        return true;
    int p[2];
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
    started_ = lastTick_ = Clock::now();
    stopRequested_ = false;
    running_ = true;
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
    wake();
    if (thread_.joinable())
        thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    removeLinks();
    closePty();
    ::close(wakeRead_);
    ::close(wakeWrite_);
    wakeRead_ = wakeWrite_ = -1;
    running_ = false;
    if (transcriptFile_) {
        std::fclose(transcriptFile_);
        transcriptFile_ = nullptr;
    }
    cv_.notify_all();
}

bool SimServer::isRunning() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

bool SimServer::openPty(QString *error)
{
    const int m = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m < 0) {
        if (error)
            *error = errnoText("posix_openpt");
        return false;
    }
    char name[256];
    if (::grantpt(m) != 0 || ::unlockpt(m) != 0 || ::ptsname_r(m, name, sizeof name) != 0) {
        if (error)
            *error = errnoText("grantpt/unlockpt/ptsname");
        ::close(m);
        return false;
    }
    ::fcntl(m, F_SETFL, ::fcntl(m, F_GETFL) | O_NONBLOCK);
    // Our own slave descriptor: keeps the master free of hang-up between the panel's close and
    // re-open. It is never read.
    const int s = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (s < 0) {
        if (error)
            *error = errnoText("open slave");
        ::close(m);
        return false;
    }
    termios t{};
    if (::tcgetattr(s, &t) == 0) {
        ::cfmakeraw(&t);
        ::cfsetispeed(&t, B57600);
        ::cfsetospeed(&t, B57600);
        t.c_cflag &= ~tcflag_t(CSIZE | PARODD | CSTOPB | CRTSCTS);
        t.c_cflag |= CS8 | PARENB | CLOCAL | CREAD;
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        ::tcsetattr(s, TCSANOW, &t);
    }
    master_ = m;
    slave_ = s;
    slavePath_ = QString::fromLocal8Bit(name);
    vanished_ = false;
    inbuf_.clear();
    inWire_.clear();
    out_.clear();
    writeBlocked_ = false;
    return true;
}

void SimServer::closePty()
{
    if (master_ >= 0)
        ::close(master_);
    if (slave_ >= 0)
        ::close(slave_);
    master_ = slave_ = -1;
    slavePath_.clear();
    inbuf_.clear();
    inWire_.clear();
    out_.clear();
    hasLate_ = false;
    writeBlocked_ = false;
}

void SimServer::makeLinks()
{
    const QByteArray target = slavePath_.toLocal8Bit();
    for (const QString &l : links_) {
        const QByteArray path = QFile::encodeName(l);
        QDir().mkpath(QFileInfo(l).absolutePath());
        ::unlink(path.constData());   // replaces an old link of ours or a stale one
        ::symlink(target.constData(), path.constData());
    }
}

void SimServer::removeLinks()
{
    for (const QString &l : links_) {
        const QByteArray path = QFile::encodeName(l);
        char buf[512];
        const ssize_t n = ::readlink(path.constData(), buf, sizeof buf - 1);
        if (n < 0)
            continue;
        // Only remove a link that still points at our slave (someone may have re-used the name).
        if (!slavePath_.isEmpty() && QByteArray(buf, int(n)) == slavePath_.toLocal8Bit())
            ::unlink(path.constData());
    }
}

bool SimServer::link(const QString &path, QString *error)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const QString abs = QFileInfo(path).absoluteFilePath();
    QFileInfo fi(abs);
    if (fi.exists() && !fi.isSymLink()) {
        if (error)
            *error = QStringLiteral("%1 exists and is not a symlink").arg(abs);
        return false;
    }
    if (!QDir().mkpath(fi.absolutePath())) {
        if (error)
            *error = QStringLiteral("cannot make folder %1").arg(fi.absolutePath());
        return false;
    }
    if (!links_.contains(abs))
        links_ << abs;
    if (slavePath_.isEmpty())
        return true;   // vanished: made on reappear()
    const QByteArray p = QFile::encodeName(abs);
    ::unlink(p.constData());
    if (::symlink(slavePath_.toLocal8Bit().constData(), p.constData()) != 0) {
        if (error)
            *error = errnoText("symlink");
        return false;
    }
    return true;
}

void SimServer::unlinkAll()
{
    std::lock_guard<std::mutex> lock(mutex_);
    removeLinks();
    links_.clear();
}

QStringList SimServer::links() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return links_;
}

QString SimServer::devicePath() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return slavePath_;
}

void SimServer::wake()
{
    if (wakeWrite_ >= 0) {
        const char c = 1;
        [[maybe_unused]] ssize_t r = ::write(wakeWrite_, &c, 1);
    }
}

bool SimServer::request(Request r)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (!running_) {
        // No thread: carry it out here.
        if (r == Request::Vanish) {
            removeLinks();
            closePty();
            vanished_ = true;
            return true;
        }
        return openPty(&requestError_) ? (makeLinks(), true) : false;
    }
    request_ = r;
    const quint64 seq = ++requestSeq_;
    lock.unlock();
    wake();
    lock.lock();
    cv_.wait(lock, [&] { return doneSeq_ >= seq || !running_; });
    return requestOk_;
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

// ---------------------------------------------------------------------------------------------
// The thread

void SimServer::run()
{
    // Paced bytes keep their times to the microsecond, as on a wire, instead of the 50 us a
    // sleeping thread may be late by default.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    char buf[4096];
    for (;;) {
        pollfd fds[2];
        int nfds = 0;
        fds[nfds++] = {wakeRead_, POLLIN, 0};
        int masterIdx = -1;
        Clock::duration timeout = kTickInterval;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopRequested_)
                break;
            if (request_ != Request::None) {
                requestOk_ = true;
                if (request_ == Request::Vanish) {
                    removeLinks();
                    closePty();
                    vanished_ = true;
                } else if (master_ < 0) {
                    requestOk_ = openPty(&requestError_);
                    if (requestOk_)
                        makeLinks();
                }
                request_ = Request::None;
                doneSeq_ = requestSeq_;
                cv_.notify_all();
            }
            const auto now = Clock::now();
            if (master_ >= 0) {
                short ev = 0;
                if (!faults_.stopReading)
                    ev |= POLLIN;
                if (writeBlocked_)
                    ev |= POLLOUT;
                if (ev) {
                    masterIdx = nfds;
                    fds[nfds++] = {master_, ev, 0};
                }
                if (!out_.empty() && !writeBlocked_) {
                    const Chunk &c = out_.front();
                    auto next = c.due;
                    if (pacing_) {
                        const auto start = std::max(next, paceFree_);
                        const Clock::time_point lastByte = start + std::chrono::duration_cast<Clock::duration>(
                                                               kCharTime * (c.bytes.size() - c.offset - 1));
                        next = std::min<Clock::time_point>(lastByte, start + kPieceInterval);
                    }
                    timeout = std::min(timeout, std::max<Clock::duration>(next - now, Clock::duration::zero()));
                }
                if (faults_.flood)
                    timeout = std::min(timeout, std::max<Clock::duration>(nextFlood_ - now, Clock::duration::zero()));
                if (!inWire_.isEmpty())
                    timeout = std::min(timeout, std::max<Clock::duration>(nextLineOnWire() - now, Clock::duration::zero()));
            }
        }
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(timeout).count();
        timespec ts{time_t(ns / 1000000000), long(ns % 1000000000)};
        const int rc = ::ppoll(fds, nfds_t(nfds), &ts, nullptr);
        if (rc < 0 && errno != EINTR)
            ::usleep(1000);
        if (fds[0].revents & POLLIN) {
            char drain[64];
            while (::read(wakeRead_, drain, sizeof drain) > 0) {
            }
        }
        std::lock_guard<std::mutex> lock(mutex_);
        const auto now = Clock::now();
        if (masterIdx >= 0 && master_ >= 0 && fds[masterIdx].fd == master_) {
            const short re = fds[masterIdx].revents;
            if (re & POLLOUT)
                writeBlocked_ = false;
            if ((re & POLLIN) && !faults_.stopReading) {
                const ssize_t n = ::read(master_, buf, sizeof buf);
                if (n > 0)
                    receive(buf, n, now);
            } else if (re & (POLLHUP | POLLERR)) {
                // Cannot happen while our slave descriptor is open; never spin on it.
                ::usleep(2000);
            }
        }
        pumpInput(now);
        autoTick(now);
        pumpFlood(now);
        pumpOutput(now);
    }
}

void SimServer::receive(const char *data, qint64 n, Clock::time_point now)
{
    if (!pacing_ && inWire_.isEmpty()) {
        feedInput(data, n, now);
        return;
    }
    if (inWire_.isEmpty() && inWireFree_ < now)
        inWireFree_ = now;   // idle line: the first byte starts now
    inWire_.append(data, int(n));
    pumpInput(now);
}

void SimServer::pumpInput(Clock::time_point now)
{
    if (inWire_.isEmpty())
        return;
    qsizetype crossed = inWire_.size();
    if (pacing_) {
        crossed = 0;
        while (crossed < inWire_.size() && inWireFree_ + kCharTime <= now) {
            inWireFree_ += kCharTime;
            ++crossed;
        }
    }
    if (crossed == 0)
        return;
    const QByteArray bytes = inWire_.left(crossed);
    inWire_.remove(0, crossed);
    feedInput(bytes.constData(), bytes.size(), now);
}

SimServer::Clock::time_point SimServer::nextLineOnWire() const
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
    return inWireFree_ + std::chrono::duration_cast<Clock::duration>(kCharTime * end);
}

void SimServer::autoTick(Clock::time_point now)
{
    if (autoTick_) {
        const double dt = std::chrono::duration<double>(now - lastTick_).count();
        if (dt > 0)
            state_.tick(dt);
    }
    lastTick_ = now;
}

void SimServer::feedInput(const char *data, qint64 n, Clock::time_point now)
{
    for (qint64 i = 0; i < n; ++i) {
        const char c = data[i];
        if (c == '\r' || c == '\n') {
            if (!inbuf_.isEmpty()) {
                const QByteArray line = inbuf_;
                inbuf_.clear();
                lineReceived(line, now);
            }
        } else {
            inbuf_.append(c);
            if (inbuf_.size() > kMaxLine)
                inbuf_.clear();   // an endless line without terminator is dropped
        }
    }
}

void SimServer::lineReceived(const QByteArray &line, Clock::time_point now)
{
    TranscriptEntry e;
    e.msecs = std::chrono::duration_cast<std::chrono::milliseconds>(now - started_).count();
    e.time = QDateTime::currentDateTime();
    e.line = line;
    transcript_ << e;
    lineCounts_[line] += 1;
    mnemonicCounts_[mnemonicOf(line)] += 1;
    if (transcriptFile_) {
        const QByteArray t = e.time.toString(QStringLiteral("hh:mm:ss.zzz")).toLatin1();
        std::fprintf(transcriptFile_, "%s %s\n", t.constData(), line.constData());
        std::fflush(transcriptFile_);
    }
    cv_.notify_all();

    if (faults_.silent)
        return;
    autoTick(now);   // counters and temperatures up to date for this line
    const auto reply = state_.handleLine(line);
    if (!reply)
        return;
    if (hasLate_) {
        emitReply(lateBody_, now);
        hasLate_ = false;
    }
    if (faults_.late) {
        lateBody_ = *reply;
        hasLate_ = true;
        return;
    }
    emitReply(*reply, now);
}

QByteArray SimServer::randomBytes(int minLen, int maxLen)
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

void SimServer::emitReply(const QByteArray &body, Clock::time_point now)
{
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
            default: f.slowMs = std::max(f.slowMs, std::uniform_int_distribution<int>(50, 400)(faultRng_)); break;
            }
        }
    }
    ++replies_;
    if (drop)
        return;

    QByteArray text;
    if (f.garbage == GarbageMode::Instead)
        text = randomBytes(6, 24);
    else if (f.garbage == GarbageMode::Before)
        text = randomBytes(4, 16) + body;
    else
        text = body;
    QByteArray terminator;
    if (!f.partial)
        terminator = (f.crlf || f.splitCrLf) ? QByteArray("\r\n") : QByteArray("\r");
    QByteArray tail = f.trailing ? randomBytes(3, 8) : QByteArray();

    std::vector<Chunk> chunks;
    auto due = now + std::chrono::milliseconds(std::max(0, f.slowMs));
    const QByteArray all = text + terminator + tail;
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
    int copies = f.doubleReply ? 2 : 1;
    if (copies == 2 && chunks.size() == 1) {
        chunks.front().bytes += all;
        copies = 1;
    }
    Clock::duration shift{};
    for (int c = 0; c < copies; ++c) {
        for (Chunk ch : chunks) {
            ch.due += shift;
            // Keep the queue in time order (a later slow reply never overtakes an earlier one).
            if (!out_.empty() && ch.due < out_.back().due)
                ch.due = out_.back().due;
            out_.push_back(ch);
        }
        shift = chunks.back().due - chunks.front().due + std::chrono::milliseconds(1);
    }
}

void SimServer::pumpOutput(Clock::time_point now)
{
    while (master_ >= 0 && !out_.empty() && !writeBlocked_) {
        Chunk &c = out_.front();
        if (c.due > now)
            break;
        int allowed = c.bytes.size() - c.offset;
        if (pacing_) {
            if (paceFree_ < c.due)
                paceFree_ = c.due;   // idle line: the reply's first byte starts when it is due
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
        const ssize_t w = ::write(master_, c.bytes.constData() + c.offset, size_t(allowed));
        if (w < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                writeBlocked_ = true;
            else
                out_.clear();   // the pty is broken; drop what waits
            break;
        }
        if (pacing_)
            paceFree_ += kCharTime * w;
        bytesOut_ += quint64(w);
        c.offset += int(w);
        if (c.offset < c.bytes.size())
            break;   // pacing or a short write: the rest goes later
        out_.pop_front();
    }
}

void SimServer::pumpFlood(Clock::time_point now)
{
    if (!faults_.flood || master_ < 0 || now < nextFlood_)
        return;
    nextFlood_ = now + kFloodInterval;
    QByteArray chunk;
    std::uniform_int_distribution<int> byte(0x20, 0x7e);
    for (int i = 0; i < kFloodChunk; ++i)
        chunk.append(char(byte(byteRng_)));
    chunk[0] = '\0';
    chunk[kFloodChunk / 2] = char(0xFF);
    const ssize_t w = ::write(master_, chunk.constData(), size_t(chunk.size()));
    if (w > 0)
        bytesOut_ += quint64(w);
}

// ---------------------------------------------------------------------------------------------
// Faults

#define SIM_SET_FAULT(stmt) \
    do { \
        { \
            std::lock_guard<std::mutex> lock(mutex_); \
            stmt; \
        } \
        wake(); \
    } while (0)

void SimServer::setFaults(const SimFaults &f)
{
    SIM_SET_FAULT(faults_ = f; faultRng_.seed(f.randomSeed); if (f.flood) nextFlood_ = Clock::now());
}

SimFaults SimServer::faults() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return faults_;
}

void SimServer::clearFaults()
{
    SIM_SET_FAULT(faults_ = SimFaults(); state_.setForcedStatus(0));
}

void SimServer::setSilent(bool on) { SIM_SET_FAULT(faults_.silent = on); }
void SimServer::setSlowReplies(int ms) { SIM_SET_FAULT(faults_.slowMs = std::max(0, ms)); }
void SimServer::setGarbage(GarbageMode mode) { SIM_SET_FAULT(faults_.garbage = mode); }
void SimServer::setPartialReply(bool on) { SIM_SET_FAULT(faults_.partial = on); }
void SimServer::setSplitCrLf(bool on, int gapMs) { SIM_SET_FAULT(faults_.splitCrLf = on; faults_.splitGapMs = gapMs); }
void SimServer::setByteWise(bool on, int gapMs) { SIM_SET_FAULT(faults_.byteWise = on; faults_.byteGapMs = gapMs); }
void SimServer::setCrLf(bool on) { SIM_SET_FAULT(faults_.crlf = on); }
void SimServer::setFlood(bool on) { SIM_SET_FAULT(faults_.flood = on; nextFlood_ = Clock::now()); }
void SimServer::setDoubleReply(bool on) { SIM_SET_FAULT(faults_.doubleReply = on); }
void SimServer::setTrailingBytes(bool on) { SIM_SET_FAULT(faults_.trailing = on); }
void SimServer::setLateReply(bool on) { SIM_SET_FAULT(faults_.late = on); }
void SimServer::setStopReading(bool on) { SIM_SET_FAULT(faults_.stopReading = on); }
void SimServer::setRandomFaults(double probability, quint32 seed)
{
    SIM_SET_FAULT(faults_.randomProbability = std::clamp(probability, 0.0, 1.0); faults_.randomSeed = seed;
                  faultRng_.seed(seed));
}
void SimServer::forceStatus(quint32 mask) { SIM_SET_FAULT(state_.setForcedStatus(mask)); }
quint32 SimServer::forcedStatus() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return state_.forcedStatus();
}
void SimServer::restart()
{
    SIM_SET_FAULT(state_.powerCycle(); inbuf_.clear(); inWire_.clear(); out_.clear(); hasLate_ = false);
}
void SimServer::setPacing(bool on) { SIM_SET_FAULT(pacing_ = on); }
bool SimServer::pacing() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return pacing_;
}
void SimServer::setAutoTick(bool on) { SIM_SET_FAULT(autoTick_ = on; lastTick_ = Clock::now()); }
void SimServer::tick(double seconds) { SIM_SET_FAULT(state_.tick(seconds)); }

#undef SIM_SET_FAULT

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
    return state_.handleLine(line).value_or(QByteArray());
}

// ---------------------------------------------------------------------------------------------
// Transcript

QByteArray SimServer::mnemonicOf(const QByteArray &line)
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

QList<TranscriptEntry> SimServer::transcript() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return transcript_;
}

QList<QByteArray> SimServer::lines() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    QList<QByteArray> out;
    out.reserve(transcript_.size());
    for (const TranscriptEntry &e : transcript_)
        out << e.line;
    return out;
}

void SimServer::clearTranscript()
{
    std::lock_guard<std::mutex> lock(mutex_);
    transcript_.clear();
    lineCounts_.clear();
    mnemonicCounts_.clear();
}

int SimServer::lineCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return int(transcript_.size());
}

int SimServer::count(const QByteArray &line) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lineCounts_.value(line);
}

int SimServer::countMnemonic(const QByteArray &path) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return mnemonicCounts_.value(path.toUpper());
}

bool SimServer::waitForLine(const QByteArray &line, int timeoutMs, int atLeast) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                        [&] { return lineCounts_.value(line) >= atLeast; });
}

bool SimServer::waitForLineCount(int n, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return transcript_.size() >= n; });
}

bool SimServer::setTranscriptFile(const QString &path, QString *error)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (transcriptFile_) {
        std::fclose(transcriptFile_);
        transcriptFile_ = nullptr;
    }
    if (path.isEmpty())
        return true;
    transcriptFile_ = std::fopen(QFile::encodeName(path).constData(), "w");
    if (!transcriptFile_) {
        if (error)
            *error = errnoText("fopen transcript");
        return false;
    }
    return true;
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
