/*
 * Creates a pseudo-terminal pair and keeps both of its ends open. It sets the slave side raw at
 * 57600 baud, 8 data bits, even parity and one stop bit, and keeps symlinks that point at the
 * slave's device name. addLink() records a path and makes the link only while a slave path is
 * known; otherwise makeLinks() creates every recorded link later against the current slave.
 * removeLinks() deletes only links that still resolve to the current slave name, and close()
 * clears that name, so removeLinks() has to run before close().
 */
#include "SimPty.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

QString errnoText(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

bool SimPty::open(QString *error)
{
    // O_NOCTTY keeps the master from becoming the process's controlling terminal; non-blocking
    // mode is added after the slave is unlocked.
    const int m = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m < 0) {
        if (error)
            *error = errnoText("posix_openpt");
        return false;
    }
    char name[256];
    // The slave cannot be opened until grantpt and unlockpt succeed; ptsname_r writes its path,
    // such as "/dev/pts/N", into name.
    if (::grantpt(m) != 0 || ::unlockpt(m) != 0 || ::ptsname_r(m, name, sizeof name) != 0) {
        if (error)
            *error = errnoText("grantpt/unlockpt/ptsname");
        ::close(m);
        return false;
    }
    ::fcntl(m, F_SETFL, ::fcntl(m, F_GETFL) | O_NONBLOCK);
    const int s = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (s < 0) {
        if (error)
            *error = errnoText("open slave");
        ::close(m);
        return false;
    }
    // Clearing PARODD with PARENB set gives even parity, and clearing CSTOPB gives one stop bit;
    // VMIN and VTIME of 0 make reads on the slave return at once.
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
    return true;
}

void SimPty::close()
{
    if (master_ >= 0)
        ::close(master_);
    if (slave_ >= 0)
        ::close(slave_);
    master_ = slave_ = -1;
    slavePath_.clear();
}

bool SimPty::addLink(const QString &path, QString *error)
{
    const QString abs = QFileInfo(path).absoluteFilePath();
    QFileInfo fi(abs);
    // A regular file or folder at the path is refused, while an existing symlink is accepted and
    // replaced below.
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
    // The path is recorded only once, so makeLinks() and removeLinks() visit each link a single
    // time.
    if (!links_.contains(abs))
        links_ << abs;
    if (slavePath_.isEmpty())
        return true; // closed: made when the pty opens again
    const QByteArray p = QFile::encodeName(abs);
    ::unlink(p.constData());
    if (::symlink(slavePath_.toLocal8Bit().constData(), p.constData()) != 0) {
        if (error)
            *error = errnoText("symlink");
        return false;
    }
    return true;
}

void SimPty::makeLinks()
{
    const QByteArray target = slavePath_.toLocal8Bit();
    for (const QString &l : links_) {
        const QByteArray path = QFile::encodeName(l);
        QDir().mkpath(QFileInfo(l).absolutePath());
        ::unlink(path.constData()); // replaces an old link of ours or a stale one
        ::symlink(target.constData(), path.constData());
    }
}

void SimPty::removeLinks()
{
    for (const QString &l : links_) {
        const QByteArray path = QFile::encodeName(l);
        char buf[512];
        // readlink does not add a terminator, so only the n bytes it returns are compared.
        const ssize_t n = ::readlink(path.constData(), buf, sizeof buf - 1);
        if (n < 0)
            continue;
        // Only a link that still points at our slave goes (someone may have re-used the name).
        if (!slavePath_.isEmpty() && QByteArray(buf, int(n)) == slavePath_.toLocal8Bit())
            ::unlink(path.constData());
    }
}

} // namespace sim
