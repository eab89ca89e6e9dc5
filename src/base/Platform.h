#pragma once
// The few process services that differ between operating systems (serial I/O lives in
// src/serial): the physical state of the Shift keys, termination signals, the user name.
#include <QString>
#include <QStringList>
#include <functional>

class QWindow;

namespace Platform {

struct ShiftKeys {
    bool left = false;
    bool right = false;
};

// The physical state of the two Shift keys at this moment; both false where it cannot be read.
ShiftKeys shiftKeysHeld();

// Runs onRequest in the user-interface thread whenever the process is asked to end
// (SIGTERM, SIGINT, SIGHUP), so that the laser is stopped before the port closes.
void onTerminationRequest(std::function<void()> onRequest);

// Runs onRequest when the window manager asks this window to close while a box of the
// program is open: the toolkit drops such a request for a window behind a modal box. Call it
// once the window is shown.
void onCloseRequestBehindBox(QWindow *window, std::function<void()> onRequest);

// True when path names a Unix-domain socket (not following a symbolic link).
bool isLocalSocketFile(const QString &path);

// Whether a program listens on the Unix-domain socket at path: Listening also when its backlog
// is full (the connection would wait), Stale only when the system refuses outright because
// nobody listens, Unknown for any other failure (a caller must not take the path then).
enum class SocketListener { Listening, Stale, Unknown };
SocketListener probeLocalSocket(const QString &path);

// An advisory lock on the file at path, created (mode 0600) if missing, held until release()
// or the end of the process; a second holder is refused at once.
class FileLock {
public:
    enum class Result { Acquired, HeldElsewhere, Failed };
    FileLock() = default;
    ~FileLock() { release(); }
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    // problem says why when the lock was not taken.
    Result acquire(const QString &path, QString *problem);
    // Gives the lock up and removes its file.
    void release();
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
    QString m_path;
};

// The user id of the process at the other end of a connected Unix-domain socket, or -1.
qint64 peerUserId(qintptr socketDescriptor);
// This process's effective user id.
qint64 effectiveUserId();

// Runs the program file at path again in this process (same process id, so that a service
// manager keeps following it) with these arguments; returns only when that failed, saying why.
QString replaceProcess(const QString &path, const QStringList &arguments);

// The login name for file names ("USERNAME", else "USER"); empty when neither is set.
QString userName();

} // namespace Platform
