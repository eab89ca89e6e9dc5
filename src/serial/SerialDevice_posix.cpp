/*
 * Implements SerialDevice on POSIX systems with a plain file descriptor stored in the handle.
 * open() makes it non-blocking and exclusive through both flock and, on terminals, TIOCEXCL.
 * configure() sets up termios so reads never wait, which lets readWaiting() take just what
 * FIONREAD counts, while write() and waitReadable() do their waiting in poll(). m_hungUp is set by
 * read, write and wait once the device is gone. After that, every later read, write and wait fails
 * at once, and the destructor skips TIOCNXCL. The QSocketNotifier behind setEventWake() is
 * destroyed before the descriptor is closed.
 */
#include "serial/SerialDevice.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The handle holds the descriptor widened to qintptr; this narrows it back for the system calls.
int fdOf(qintptr h)
{
    return static_cast<int>(h);
}

// Only the listed rates are known. Any other value, for example 14400, returns false and leaves
// speed untouched, so configure() reports failure.
bool speedFor(int baud, speed_t &speed)
{
    static const struct {
        int baud;
        speed_t speed;
    } table[] = {
        {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
        {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
        {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
        {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
        {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
        {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
    };
    for (const auto &e : table)
        if (e.baud == baud) {
            speed = e.speed;
            return true;
        }
    return false;
}

// Errors that mean the device itself has gone. Any other error fails the one call but leaves the
// device usable.
bool goneError(int err)
{
    return err == EIO || err == ENXIO || err == ENODEV || err == EBADF;
}

} // namespace

std::unique_ptr<SerialDevice> SerialDevice::open(const QString &path, Failure *failure)
{
    // Maps errno to an Access kind and formats the reason as "strerror text (path)", or the bare
    // text when the path is empty.
    const auto fail = [&](int err) -> std::unique_ptr<SerialDevice> {
        if (failure) {
            failure->access = err == EACCES || err == EPERM        ? Access::NoPermission
                              : err == EBUSY || err == EWOULDBLOCK ? Access::Busy
                                                                   : Access::Failed;
            const QString text = QString::fromLocal8Bit(::strerror(err));
            failure->reason = path.isEmpty() ? text : QStringLiteral("%1 (%2)").arg(text, path);
        }
        return nullptr;
    };
    // An empty path is reported as ENODEV, which maps to Access::Failed.
    if (path.isEmpty())
        return fail(ENODEV);
    const QByteArray native = path.toLocal8Bit();
    int fd;
    // O_NONBLOCK keeps open from waiting on the modem lines and stays set for the device's life.
    // O_NOCTTY keeps the device from becoming this process's controlling terminal. O_CLOEXEC keeps
    // it out of child processes. The call is retried on EINTR.
    do {
        fd = ::open(native.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return fail(errno);
    // TIOCEXCL keeps other programs out, but root ignores it; the lock also covers root and
    // a second open from this very process.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is saved before close() can overwrite it. A held lock is reported as EBUSY, so the
        // reason text says busy.
        const int err = errno;
        ::close(fd);
        return fail(err == EWOULDBLOCK ? EBUSY : err);
    }
    // Only a terminal takes the exclusive flag; a plain file, such as one in a port folder, is
    // only locked.
    if (::isatty(fd))
        ::ioctl(fd, TIOCEXCL);
    return std::unique_ptr<SerialDevice>(new SerialDevice(fd));
}

SerialDevice::SerialDevice(qintptr handle) : m_handle(handle) {}

// The device that open() returns dies at the end of this expression, releasing the lock and the
// exclusive flag. On success, failure is never filled in.
SerialDevice::Access SerialDevice::probe(const QString &path)
{
    Failure failure;
    return open(path, &failure) ? Access::Ok : failure.access;
}

SerialDevice::UsbDescription SerialDevice::usbDescription(const QString &path, const QString &sysRoot)
{
    UsbDescription usb;
    // /dev/ttyUSB0 (or a link to it) is /sys/class/tty/ttyUSB0; its "device" link leads into the
    // device tree, where the USB device that carries the port is the first ancestor with ids.
    const QString name = QFileInfo(QFileInfo(path).canonicalFilePath()).fileName();
    if (name.isEmpty())
        return usb;
    QString dir = QFileInfo(QStringLiteral("%1/class/tty/%2/device").arg(sysRoot, name)).canonicalFilePath();
    // The walk below stops at the canonical sysRoot, so it never climbs out of the device tree.
    const QString top = QFileInfo(sysRoot).canonicalFilePath();
    const auto attribute = [](const QString &folder, const char *file) {
        QFile f(folder + QLatin1Char('/') + QLatin1String(file));
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        // At most 256 bytes are read, with whitespace trimmed. A file that cannot be opened reads
        // as empty.
        return QString::fromUtf8(f.read(256)).trimmed();
    };
    bool ok = false;
    // The latency file is looked for in the port's own device folder, before the walk. When it is
    // missing or not a number, the value stays -1.
    const int latency = attribute(dir, "latency_timer").toInt(&ok);
    if (ok)
        usb.latencyTimerMs = latency;
    // Each step moves to the parent folder. The walk ends when the path is empty, leaves sysRoot
    // or reaches it, or at the first folder with a non-empty idVendor. All five ids are taken from
    // that one folder.
    for (; !dir.isEmpty() && dir.startsWith(top) && dir != top; dir = QFileInfo(dir).path()) {
        const QString vendor = attribute(dir, "idVendor");
        if (vendor.isEmpty())
            continue;
        usb.vendorId = vendor;
        usb.productId = attribute(dir, "idProduct");
        usb.maker = attribute(dir, "manufacturer");
        usb.product = attribute(dir, "product");
        usb.serial = attribute(dir, "serial");
        break;
    }
    return usb;
}

// stat follows links, so the group is that of the device node itself. A gid with no group entry is
// returned as its number, not as empty.
QString SerialDevice::ownerGroup(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QString();
    const group *g = ::getgrgid(st.st_gid);
    return g ? QString::fromLocal8Bit(g->gr_name) : QString::number(st.st_gid);
}

// stat failing with EACCES (a folder above cannot be searched) gives Unreadable; any other stat
// failure gives Missing. AT_EACCESS checks against the effective user and groups. Read permission
// lets the folder be listed, and execute permission lets its entries be opened.
SerialDevice::Folder SerialDevice::folder(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        return errno == EACCES ? Folder::Unreadable : Folder::Missing;
    if (!S_ISDIR(st.st_mode))
        return Folder::NotAFolder;
    return ::faccessat(AT_FDCWD, name.constData(), R_OK | X_OK, AT_EACCESS) == 0 ? Folder::Usable : Folder::Unreadable;
}

SerialDevice::~SerialDevice()
{
    // The event loop must stop watching the descriptor before it is closed.
    m_eventWake.reset();
    // Only the event-wake notifier is dropped before this point; the descriptor is still open
    // here.
    const int fd = fdOf(m_handle);
    // The exclusive flag belongs to the terminal, not to this descriptor, so it must be
    // dropped or the next open of the device by an ordinary user fails.
    if (!m_hungUp && ::isatty(fd))
        ::ioctl(fd, TIOCNXCL);
    ::close(fd);
}

bool SerialDevice::settingsReadable() const
{
    termios tio;
    return ::tcgetattr(fdOf(m_handle), &tio) == 0;
}

// Starts from the current settings, so fields that are not touched here keep their values.
// cfmakeraw turns off echo, line editing and byte translation. The explicit clears then drop
// parity checking and software flow control.
bool SerialDevice::configure(int baud, Parity parity, Handshake handshake)
{
    const int fd = fdOf(m_handle);
    termios tio;
    if (::tcgetattr(fd, &tio) != 0)
        return false;
    ::cfmakeraw(&tio);
    tio.c_iflag &= ~(INPCK | IGNPAR | PARMRK | IXON | IXOFF | IXANY);
    tio.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
    // CLOCAL makes the line ignore carrier detect, and CREAD turns the receiver on.
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    if (parity != Parity::None)
        tio.c_cflag |= PARENB;
    if (parity == Parity::Odd)
        tio.c_cflag |= PARODD;
    if (handshake == Handshake::Hardware)
        tio.c_cflag |= CRTSCTS;
    // VMIN and VTIME at zero make read() return at once with whatever is there, which
    // readWaiting() relies on.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    speed_t speed;
    // tcsetattr comes before "&& ok" so it runs even for an unknown baud rate; the other settings
    // are still applied while the result reports failure.
    bool ok = speedFor(baud, speed) && ::cfsetspeed(&tio, speed) == 0;
    ok = ::tcsetattr(fd, TCSANOW, &tio) == 0 && ok;

    // Modem lines: a pseudo-terminal has none, so failures here are expected and harmless.
    int dtr = TIOCM_DTR, rts = TIOCM_RTS;
    // TIOCMBIC drops the given modem line and TIOCMBIS raises it. The results are ignored.
    switch (handshake) {
    case Handshake::None:
        ::ioctl(fd, TIOCMBIC, &dtr);
        ::ioctl(fd, TIOCMBIC, &rts);
        break;
    case Handshake::Hardware: ::ioctl(fd, TIOCMBIC, &dtr); break;
    case Handshake::AssertAll:
        ::ioctl(fd, TIOCMBIS, &dtr);
        ::ioctl(fd, TIOCMBIS, &rts);
        break;
    }
    return ok;
}

// A failed ioctl or a negative count both read as 0.
int SerialDevice::bytesWaiting() const
{
    int n = 0;
    if (::ioctl(fdOf(m_handle), FIONREAD, &n) != 0)
        return 0;
    return n > 0 ? n : 0;
}

// Reads only what FIONREAD counts, capped at maxBytes. When nothing is counted it returns true
// without touching the device, so a hang-up with no bytes waiting is found by waitReadable().
bool SerialDevice::readWaiting(QByteArray &out, int maxBytes)
{
    if (m_hungUp)
        return false;
    const int n = qMin(bytesWaiting(), maxBytes);
    if (n <= 0)
        return true;
    // The buffer grows by n before the read and is cut back to what arrived. For example, 10 bytes
    // held with n = 5 and 3 read leaves 13.
    const qsizetype old = out.size();
    out.resize(old + n);
    ssize_t got;
    do {
        got = ::read(fdOf(m_handle), out.data() + old, size_t(n));
    } while (got < 0 && errno == EINTR);
    // errno is saved before resize(), which may allocate.
    const int err = errno;
    out.resize(old + (got > 0 ? got : 0));
    // EAGAIN means counted bytes were not yet available; that is not a failure.
    if (got > 0 || (got < 0 && err == EAGAIN))
        return true;
    // A terminal that returns end-of-file while bytes were counted has hung up.
    m_hungUp = got == 0 || goneError(err);
    return !m_hungUp;
}

// The timeout covers the whole call, not each wait. With timeoutMs 500 and 320 ms gone, the next
// poll waits at most 180 ms. A size of 0 returns true at once.
bool SerialDevice::write(const char *data, qint64 size, int timeoutMs)
{
    if (m_hungUp)
        return false;
    const int fd = fdOf(m_handle);
    QElapsedTimer clock;
    clock.start();
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size_t(size - done));
        if (n > 0) {
            done += n;
            continue;
        }
        // A short write just advances done. Only EAGAIN or a write of zero bytes falls through to
        // the wait below.
        if (n < 0 && errno == EINTR)
            continue;
        // Marks the device hung up only for the errors goneError() accepts; any other error fails
        // this call alone.
        if (n < 0 && errno != EAGAIN) {
            m_hungUp = goneError(errno);
            return false;
        }
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            return false;
        pollfd p{fd, POLLOUT, 0};
        const int r = ::poll(&p, 1, int(left));
        // A poll interrupted by EINTR goes round the loop again and retries the write.
        if (r < 0 && errno != EINTR)
            return false;
        if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
            m_hungUp = true;
            return false;
        }
    }
    return true;
}

// TCIOFLUSH drops unread input and unsent output held by the driver. On a file that is not a
// terminal the call fails, and the failure is ignored.
void SerialDevice::flush()
{
    ::tcflush(fdOf(m_handle), TCIOFLUSH);
}

SerialDevice::WaitResult SerialDevice::waitReadable(int timeoutMs)
{
    if (m_hungUp)
        return WaitResult::HungUp;
    pollfd p{fdOf(m_handle), POLLIN, 0};
    // A negative timeout becomes 0, a single check, rather than poll's infinite wait.
    const int r = ::poll(&p, 1, qMax(timeoutMs, 0));
    if (r <= 0)
        return WaitResult::TimedOut; // EINTR included: the caller loops on its own deadline
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
        // Bytes that came before the hang-up are still taken by the next read.
        if (!(p.revents & POLLIN) || bytesWaiting() == 0)
            m_hungUp = true;
        return (p.revents & POLLIN) && !m_hungUp ? WaitResult::Readable : WaitResult::HungUp;
    }
    return WaitResult::Readable;
}

// The notifier is made at the first call with true; a call with false before that does nothing. It
// is tied to the thread that made it.
void SerialDevice::setEventWake(bool on)
{
    if (!m_eventWake) {
        if (!on)
            return;
        m_eventWake = std::make_unique<QSocketNotifier>(m_handle, QSocketNotifier::Read);
    }
    static_cast<QSocketNotifier *>(m_eventWake.get())->setEnabled(on);
}
