#pragma once
// The simulator's end of the serial line: a pseudo-terminal whose slave side the panel opens,
// and the symlinks (such as DIR/COM3) that name it.
//
// A slave descriptor stays open here for as long as the pty exists, so the master never
// reports hang-up while the panel closes and re-opens the port; the slave is set raw (no
// echo) and 57600 8E1 at creation. It is never read and no lock is taken on the device, so
// the panel's termios, TIOCEXCL and flock are its own business. TIOCEXCL is a property of the
// tty, not of the descriptor, so it outlives the panel's close while the pty lives: a panel
// that sets it must clear it (TIOCNXCL) before closing, or a non-root re-open fails with EBUSY.
#include <QString>
#include <QStringList>

namespace sim {

class SimPty {
public:
    SimPty() = default;
    ~SimPty() { close(); }
    SimPty(const SimPty &) = delete;
    SimPty &operator=(const SimPty &) = delete;

    bool open(QString *error);
    void close();
    bool isOpen() const { return master_ >= 0; }
    int master() const { return master_; }
    // "/dev/pts/N"; empty while closed.
    QString slavePath() const { return slavePath_; }

    // Remembers path as one of the links and makes it now when the pty is open (parent folders
    // are made, an existing symlink there is replaced).
    bool addLink(const QString &path, QString *error);
    QStringList links() const { return links_; }
    void makeLinks();
    // Removes the links that still point at this pty; they are remembered for makeLinks().
    void removeLinks();
    void forgetLinks() { links_.clear(); }

private:
    int master_ = -1;
    int slave_ = -1;
    QString slavePath_;
    QStringList links_;
};

// "what: the system's reason", for the error texts of the simulator.
QString errnoText(const char *what);

} // namespace sim
