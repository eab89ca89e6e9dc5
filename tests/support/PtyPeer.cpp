/*
 * Opens a pseudo-terminal pair, puts the slave side in raw mode and links it as COMn in the port
 * folder; send, received and the hang-up functions all work on the master descriptor. Delayed
 * actions run on threads that the destructor joins after it sets m_stopping. m_master is atomic,
 * so once one thread hangs up, a send or read on another thread sees -1. If a set-up step fails,
 * isValid stays false because the master is missing or the slave path is empty.
 */
#include "PtyPeer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

PtyPeer::PtyPeer(const QString &portDir, int portNumber)
{
    // The master is non-blocking, so send and received never stall in read or write; they wait in
    // poll instead.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0)
        return;
    // grantpt and unlockpt must succeed before the slave named by ptsname can be opened; on
    // failure the master is closed and m_master stays -1.
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        ::close(master);
        return;
    }
    m_master = master;
    m_slavePath = QString::fromLocal8Bit(::ptsname(master));
    m_slave = ::open(m_slavePath.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_slave >= 0) {
        // A serial line does not echo; a fresh pseudo-terminal would until the port opens.
        termios tio;
        ::tcgetattr(m_slave, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(m_slave, TCSANOW, &tio);
    }
    m_linkPath = QDir(portDir).filePath(QStringLiteral("COM%1").arg(portNumber));
    // Any existing COMn is removed first, because QFile::link does not overwrite an existing file.
    QFile::remove(m_linkPath);
    // A failed link clears the slave path, and that is what makes isValid false.
    if (!QFile::link(m_slavePath, m_linkPath))
        m_slavePath.clear();
}

PtyPeer::~PtyPeer()
{
    // Set before joining so that floods and pending sends stop at their next check rather than
    // running out their data.
    m_stopping = true;
    joinThreads();
    QFile::remove(m_linkPath);
    if (m_slave >= 0)
        ::close(m_slave);
    // The master closes only after every thread has finished, so no thread writes to a closed
    // descriptor.
    hangUp();
}

void PtyPeer::joinThreads()
{
    for (std::thread &t : m_threads)
        if (t.joinable())
            t.join();
    m_threads.clear();
}

bool PtyPeer::send(const QByteArray &bytes, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    qsizetype done = 0;
    while (done < bytes.size()) {
        // Read again each round because hangUp may set it to -1 from another thread.
        const int fd = m_master;
        if (fd < 0 || m_stopping)
            return false;
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        // EAGAIN (pty buffer full) and EINTR are retried after poll waits up to 20 ms for room;
        // any other error fails at once.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        // The limit counts from the start of the whole send, not from the last progress.
        if (clock.elapsed() > timeoutMs)
            return false;
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 20);
    }
    return true;
}

void PtyPeer::sendLater(int delayMs, const QByteArray &bytes)
{
    // The bytes are captured by value, so the caller's array may go away; the thread is joined
    // only in the destructor.
    m_threads.emplace_back([this, delayMs, bytes] {
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        send(bytes);
    });
}

void PtyPeer::floodLater(int delayMs, int totalBytes)
{
    m_threads.emplace_back([this, delayMs, totalBytes] {
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        const QByteArray chunk(1024, 'x');
        // The count rounds up to whole chunks: totalBytes 3000 sends three 1024-byte chunks, 3072
        // bytes. Each chunk gets 500 ms before the flood gives up.
        for (int sent = 0; sent < totalBytes && !m_stopping; sent += chunk.size())
            if (!send(chunk, 500))
                return;
    });
}

void PtyPeer::hangUp()
{
    // exchange lets only one caller get the descriptor, so it is closed once even when hangUp and
    // hangUpLater race.
    const int fd = m_master.exchange(-1);
    if (fd >= 0)
        ::close(fd);
}

void PtyPeer::hangUpLater(int delayMs)
{
    m_threads.emplace_back([this, delayMs] {
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        hangUp();
    });
}

QByteArray PtyPeer::received(int waitMs)
{
    QByteArray out;
    const int fd = m_master;
    if (fd < 0)
        return out;
    pollfd p{fd, POLLIN, 0};
    // Only the first byte is waited for; after that the loop drains whatever is there until read
    // returns 0 or fails with EAGAIN on the non-blocking master.
    if (::poll(&p, 1, waitMs) <= 0)
        return out;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, n);
    }
    return out;
}

QByteArray PtyPeer::receiveAtLeast(int count, int waitMs)
{
    QElapsedTimer clock;
    clock.start();
    QByteArray out;
    while (out.size() < count && clock.elapsed() < waitMs)
        out += received(int(qMax<qint64>(1, waitMs - clock.elapsed())));
    return out;
}

termios PtyPeer::lineSettings() const
{
    // Read from the slave, since that is the side the port configures.
    termios tio{};
    ::tcgetattr(m_slave, &tio);
    return tio;
}

void PtyPeer::setLineSpeed(speed_t speed)
{
    termios tio = lineSettings();
    ::cfsetspeed(&tio, speed);
    ::tcsetattr(m_slave, TCSANOW, &tio);
}
