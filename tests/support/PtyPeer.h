#pragma once
// The far end of a serial line for tests: a pseudo-terminal whose slave side appears as
// DIR/COMn in a port folder, so TDVComPort opens it like any port, while the test writes
// the device's bytes on the master side and reads what the port sent.
#include <QByteArray>
#include <QString>
#include <atomic>
#include <termios.h>
#include <thread>
#include <vector>

class PtyPeer {
public:
    PtyPeer(const QString &portDir, int portNumber);
    ~PtyPeer();
    PtyPeer(const PtyPeer &) = delete;
    PtyPeer &operator=(const PtyPeer &) = delete;

    bool isValid() const { return m_master >= 0 && !m_slavePath.isEmpty(); }
    QString slavePath() const { return m_slavePath; }
    QString linkPath() const { return m_linkPath; }

    // Writes bytes as the device would; gives up when the line stays blocked for timeoutMs.
    bool send(const QByteArray &bytes, int timeoutMs = 2000);
    // The same from another thread after delayMs, so that it lands while the port waits.
    void sendLater(int delayMs, const QByteArray &bytes);
    // Keeps writing chunks without end-of-line until totalBytes went or the line blocks.
    void floodLater(int delayMs, int totalBytes);
    // Closes the master side, as if the adapter were pulled.
    void hangUp();
    void hangUpLater(int delayMs);

    // Everything the port has written so far, waiting up to waitMs for the first byte.
    QByteArray received(int waitMs = 1000);
    // Reads until at least count bytes came or waitMs passed.
    QByteArray receiveAtLeast(int count, int waitMs = 2000);

    // The line settings in force on the port side.
    termios lineSettings() const;
    void setLineSpeed(speed_t speed);

private:
    void joinThreads();

    std::atomic<int> m_master{-1};
    int m_slave = -1; // held open so the line keeps its state between the port's opens
    QString m_slavePath;
    QString m_linkPath;
    std::atomic<bool> m_stopping{false};
    std::vector<std::thread> m_threads;
};
