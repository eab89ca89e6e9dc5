/*
 * Implements the Platform services for POSIX systems. A termination signal becomes one byte on a
 * self-pipe, and a QSocketNotifier reads that byte in the event loop, so the callback runs outside
 * the signal handler. The X11 parts (the Shift key state and close requests behind a modal box)
 * are compiled only with KORVEL_HAVE_X11 and act only on the xcb platform. FileLock pairs flock
 * with an inode check, so a lock counts only while its file is still the one at its path. Socket
 * probing, peer credentials, exec and the user name complete the set.
 */
#include "base/Platform.h"

#include <QFile>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#ifdef KORVEL_HAVE_X11
#include <QAbstractNativeEventFilter>
#include <QWindow>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>
#endif

namespace Platform {

ShiftKeys shiftKeysHeld()
{
    ShiftKeys keys;
#ifdef KORVEL_HAVE_X11
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return keys;
    // Opens a separate display connection on each call and closes it before returning, so the key
    // state comes from the server at this moment rather than from events the toolkit has seen.
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return keys;
    // XQueryKeymap sets one bit per keycode across 32 bytes (256 keycodes); keycode 50, for
    // example, is byte 6, bit 2.
    char map[32] = {};
    XQueryKeymap(display, map);
    auto down = [&](KeySym sym) {
        // A keycode of 0 means no key on this keyboard carries the keysym, and that counts as not
        // held.
        const KeyCode code = XKeysymToKeycode(display, sym);
        return code != 0 && (map[code / 8] & (1 << (code % 8))) != 0;
    };
    keys.left = down(XK_Shift_L);
    keys.right = down(XK_Shift_R);
    XCloseDisplay(display);
#endif
    return keys;
}

namespace {
// Read end [0] and write end [1], shared by every call; they stay -1 until the first
// onTerminationRequest creates them.
int g_signalPipe[2] = {-1, -1};

void forwardSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe work here; the notifier picks the byte up in the event loop.
    [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}
} // namespace

void onTerminationRequest(std::function<void()> onRequest)
{
    // The pipe is made only once, and a later call reuses it.
    if (g_signalPipe[0] < 0) {
        if (::pipe(g_signalPipe) != 0)
            return;
        // Close-on-exec keeps the pipe out of a program started by replaceProcess, and the
        // non-blocking write end means the handler never stalls on a full pipe (a byte is already
        // waiting then).
        for (int fd : g_signalPipe)
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(g_signalPipe[1], F_SETFL, O_NONBLOCK);
    }
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [onRequest] {
        char buf[16];
        // Drains up to 16 pending bytes, so signals that arrive together can produce a single
        // onRequest call; bytes left over make the notifier fire again.
        [[maybe_unused]] ssize_t n = ::read(g_signalPipe[0], buf, sizeof buf);
        onRequest();
    });
    struct sigaction sa {};
    sa.sa_handler = forwardSignal;
    sigemptyset(&sa.sa_mask);
    // With SA_RESTART, system calls interrupted by one of these signals resume instead of failing
    // with EINTR.
    sa.sa_flags = SA_RESTART;
    // The handler replaces the default action, so the process no longer ends on these signals
    // unless onRequest ends it.
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &sa, nullptr);
}

#ifdef KORVEL_HAVE_X11
namespace {
// Sees the window manager's WM_DELETE_WINDOW message before the toolkit, which ignores it
// while a modal box blocks the window; the toolkit still handles the message as usual.
class CloseBehindBoxFilter : public QObject, public QAbstractNativeEventFilter {
public:
    CloseBehindBoxFilter(QWindow *window, xcb_atom_t protocols, xcb_atom_t deleteWindow,
                         std::function<void()> onRequest)
        : QObject(window), m_window(xcb_window_t(window->winId())), m_protocols(protocols), m_delete(deleteWindow),
          m_onRequest(std::move(onRequest))
    {
        qGuiApp->installNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        // The top bit of response_type marks an event sent by another client, as window manager
        // messages are; masking it compares the type alone.
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto *client = static_cast<const xcb_client_message_event_t *>(message);
        // Acts only on a format-32 WM_PROTOCOLS message for this window that names
        // WM_DELETE_WINDOW, and only while a modal window exists.
        if (client->format == 32 && client->window == m_window && client->type == m_protocols &&
            client->data.data32[0] == m_delete && QGuiApplication::modalWindow())
            m_onRequest();
        // Returning false lets the toolkit process every event as it would without the filter.
        return false;
    }

private:
    xcb_window_t m_window;
    xcb_atom_t m_protocols;
    xcb_atom_t m_delete;
    std::function<void()> m_onRequest;
};
} // namespace
#endif

void onCloseRequestBehindBox(QWindow *window, std::function<void()> onRequest)
{
#ifdef KORVEL_HAVE_X11
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !window)
        return;
    // Without an X11 display connection no filter is installed, and such close requests go
    // unnoticed.
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display *display = x11 ? x11->display() : nullptr;
    if (!display)
        return;
    // With False, XInternAtom creates the atom if it is missing; the server ids are compared with
    // the fields of xcb client messages.
    const xcb_atom_t protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const xcb_atom_t deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    // Owned by the window it watches, and removed from the application with it.
    new CloseBehindBoxFilter(window, protocols, deleteWindow, std::move(onRequest));
#else
    Q_UNUSED(window);
    Q_UNUSED(onRequest);
#endif
}

QString replaceProcess(const QString &path, const QStringList &arguments)
{
    // owned keeps the byte arrays alive while argv points into them; argv[0] is the path, and the
    // list ends with a null pointer as execv requires.
    const QByteArray program = QFile::encodeName(path);
    QList<QByteArray> owned{program};
    for (const QString &a : arguments)
        owned.append(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : owned)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.constData(), argv.data());
    // execv returns only on failure, and errno then says why.
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString userName()
{
    QString name = qEnvironmentVariable("USERNAME");
    if (name.isEmpty())
        name = qEnvironmentVariable("USER");
    return name;
}

bool isLocalSocketFile(const QString &path)
{
    struct stat st {};
    // lstat does not follow a symbolic link, so a link to a socket does not count.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISSOCK(st.st_mode);
}

SocketListener probeLocalSocket(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    // The name needs room for its terminating zero (already zeroed by address{}), so a name that
    // fills sun_path gives Unknown rather than being cut short.
    if (name.size() >= qsizetype(sizeof(address.sun_path)))
        return SocketListener::Unknown;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    // Non-blocking, so connecting to a slow listener returns at once with EAGAIN or EINPROGRESS
    // instead of waiting.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return SocketListener::Unknown;
    const int r = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address));
    // errno is saved before close, which could change it.
    const int error = r == 0 ? 0 : errno;
    ::close(fd);
    // A full backlog answers EAGAIN: somebody listens and is only slow to accept.
    if (r == 0 || error == EAGAIN || error == EINPROGRESS)
        return SocketListener::Listening;
    if (error == ECONNREFUSED)
        return SocketListener::Stale;
    return SocketListener::Unknown;
}

FileLock::Result FileLock::acquire(const QString &path, QString *problem)
{
    // Releasing first means one object holds at most one lock.
    release();
    const QByteArray name = QFile::encodeName(path);
    // If the file at path is replaced between open and flock, a second try runs on the new file; a
    // second mismatch gives Failed.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // O_NOFOLLOW refuses a symbolic link at path, and a missing file is created with mode
        // 0600.
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            *problem = QStringLiteral("cannot open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            return Result::Failed;
        }
        // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK instead of waiting.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK) {
                *problem = QStringLiteral("%1 is held by another program").arg(path);
                return Result::HeldElsewhere;
            }
            *problem = QStringLiteral("cannot lock %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
            return Result::Failed;
        }
        // The holder before may have removed the file between our open and our lock: the lock
        // counts only on the file that is still at path.
        struct stat held {
        }, atPath{};
        // The device and inode of the locked descriptor must match the file now at path; if the
        // earlier holder unlinked it, stat fails or names a different file, and the loop closes
        // and retries.
        if (::fstat(fd, &held) == 0 && ::stat(name.constData(), &atPath) == 0 && held.st_ino == atPath.st_ino &&
            held.st_dev == atPath.st_dev) {
            m_fd = fd;
            m_path = path;
            return Result::Acquired;
        }
        ::close(fd);
    }
    *problem = QStringLiteral("%1 keeps changing under the lock").arg(path);
    return Result::Failed;
}

void FileLock::release()
{
    if (m_fd < 0)
        return;
    // Removed while still held, so that nobody locks a file that is about to go.
    ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}

qint64 peerUserId(qintptr socketDescriptor)
{
    // SO_PEERCRED fills a ucred; a failure, such as a descriptor that is not a connected Unix
    // socket, gives -1.
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return -1;
    return credentials.uid;
}

qint64 effectiveUserId()
{
    return ::geteuid();
}

} // namespace Platform
