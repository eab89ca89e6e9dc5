// The simulated laser over a real pseudo-terminal, opened as the panel opens its port:
// O_RDWR|O_NOCTTY|O_NONBLOCK, 57600 8E1 raw, TIOCEXCL and flock. Checks the identity
// exchange, re-opening, the communication faults, vanish/reappear, the transcript and the
// korvel-sim program itself.
#include "SimControl.h"
#include "SimFixture.h"
#include "SimServer.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

using namespace sim;

namespace {

// The panel's way of opening a port.
int openPort(const QString &path)
{
    // O_NONBLOCK makes read and write return EAGAIN instead of waiting; the helpers below wait
    // with poll instead.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // The termios settings are raw mode at 57600 baud in both directions and 8 data bits with even
    // parity (PARENB without PARODD). CSTOPB is cleared for one stop bit, and CRTSCTS for no
    // hardware flow control. CLOCAL ignores the modem lines.
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::cfsetispeed(&t, B57600);
    ::cfsetospeed(&t, B57600);
    t.c_cflag &= ~tcflag_t(CSIZE | PARODD | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | PARENB | CLOCAL | CREAD;
    ::tcsetattr(fd, TCSANOW, &t);
    ::ioctl(fd, TIOCEXCL);
    ::flock(fd, LOCK_EX | LOCK_NB);
    ::tcflush(fd, TCIOFLUSH);
    return fd;
}

void closePort(int fd)
{
    // A negative descriptor is ignored, so a failed openPort result can be passed in directly.
    if (fd < 0)
        return;
    ::ioctl(fd, TIOCNXCL); // TIOCEXCL belongs to the tty and outlives the descriptor
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

bool writeLine(int fd, const QByteArray &line)
{
    const QByteArray bytes = line + "\r\n";
    // True only when the whole line plus CR LF went out in one write call.
    return ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
}

// Reads until a CR arrived or timeoutMs passed; counts the reads that brought bytes.
QByteArray readReply(int fd, int timeoutMs, int *reads = nullptr)
{
    QByteArray out;
    QElapsedTimer t;
    t.start();
    if (reads)
        *reads = 0;
    // The loop stops at the first CR anywhere in the buffer; bytes after it that came in the same
    // read stay in the result.
    while (!out.contains('\r')) {
        // Each poll waits only for the remaining time, e.g. after 300 ms of a 1000 ms limit it
        // waits at most 700 ms.
        const int left = timeoutMs - int(t.elapsed());
        if (left <= 0)
            break;
        pollfd p{fd, POLLIN, 0};
        // A timeout or an interrupted poll just loops back to recheck the time.
        if (::poll(&p, 1, left) <= 0)
            continue;
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL))
            break;
        char buf[256];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, int(n));
            if (reads)
                ++*reads;
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            break;
        }
    }
    return out;
}

// Everything that arrives within ms.
QByteArray readFor(int fd, int ms)
{
    QByteArray out;
    QElapsedTimer t;
    t.start();
    // readFor has no early exit: it always takes the full ms and collects everything, including
    // bytes after a CR. Read errors are ignored.
    while (t.elapsed() < ms) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10) > 0 && (p.revents & POLLIN)) {
            char buf[4096];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0)
                out.append(buf, int(n));
        }
    }
    return out;
}

QByteArray processLine(QProcess &p, int timeoutMs = 3000)
{
    QElapsedTimer t;
    t.start();
    // Waits in 50 ms steps until a whole line is available; an empty result means none came within
    // the timeout.
    while (!p.canReadLine() && t.elapsed() < timeoutMs)
        p.waitForReadyRead(50);
    return p.readLine().trimmed();
}

QByteArray transact(int fd, const QByteArray &line, int timeoutMs = 1000)
{
    ::tcflush(fd, TCIFLUSH);
    if (!writeLine(fd, line))
        return "<write failed>";
    return readReply(fd, timeoutMs);
}

} // namespace

class TestSimServer : public QObject {
    Q_OBJECT
private slots:
    void identityOverPty();
    void reopenEverySecond();
    void transcriptAndCounters();
    void transcriptFile();
    void silent();
    void slowReplies();
    void splitCrLf();
    void byteWise();
    void crlf();
    void garbage();
    void partialReply();
    void answerFault();
    void doubleAndTrailing();
    void lateReply();
    void floodIsBoundedWhenSwitchedOff();
    void stopReading();
    void restart();
    void forcedStatus();
    void vanishAndReappear();
    void pacing();
    void randomFaultsKeepServing();
    void countersRiseInRealTime();
    void program();
    void terminalForegroundAndBackground();
};

void TestSimServer::identityOverPty()
{
    SimFixture fx;
    SimServer &sim = fx.addLaser(3);
    QVERIFY(QFile::exists(fx.portPath(3)));
    QCOMPARE(QFile::symLinkTarget(fx.portPath(3)), sim.devicePath());
    const int fd = openPort(fx.portPath(3));
    QVERIFY(fd >= 0);
    // A command answers "OK", a query answers its value, and an unknown mnemonic answers "?".
    QCOMPARE(transact(fd, ";LC:SEC 4061739"), QByteArray("OK\r"));
    QCOMPARE(transact(fd, ";LA:EC 0"), QByteArray("OK\r"));
    QCOMPARE(transact(fd, ";LA:ID?"), QByteArray("DV,Korvel,1234,1.2.3-4.5.6.7\r"));
    QCOMPARE(transact(fd, ";LA:RR?"), QByteArray("10.0\r"));
    QCOMPARE(transact(fd, ";LA:NOPE?"), QByteArray("?\r"));
    closePort(fd);

    SimConfig c;
    c.model = "Vantor-100";
    c.serial = "77";
    SimServer &v = fx.addLaser(7, c);
    const int fd7 = openPort(fx.portPath(7));
    QVERIFY(fd7 >= 0);
    // Vantor-100 reports the configured serial and a version with no hyphenated part, and answers
    // "?" to TA.
    QCOMPARE(transact(fd7, ";LA:ID?"), QByteArray("DV,Vantor-100,77,2.10\r"));
    QCOMPARE(transact(fd7, ";LA:TA?"), QByteArray("?\r"));
    closePort(fd7);
    // Each laser has its own transcript, so only the one ID query sent to port 7 is counted here.
    QCOMPARE(v.count(";LA:ID?"), 1);
}

void TestSimServer::reopenEverySecond()
{
    SimFixture fx;
    fx.addLaser(1);
    // Eight open and close cycles, 20 ms apart; on failure the message shows why open failed.
    for (int i = 0; i < 8; ++i) {
        const int fd = openPort(fx.portPath(1));
        QVERIFY2(fd >= 0, qPrintable(QString::fromLocal8Bit(strerror(errno))));
        QCOMPARE(transact(fd, ";LA:SC?"), QByteArray("0\r"));
        closePort(fd);
        QTest::qWait(20);
    }
    // A reply that went out while no one had the port open waits in the line and is
    // removed by the panel's flush.
    const int fd = openPort(fx.portPath(1));
    // Only the final CR is checked, which shows the reply is complete.
    QCOMPARE(transact(fd, ";LA:SS?").right(1), QByteArray("\r"));
    closePort(fd);
}

void TestSimServer::transcriptAndCounters()
{
    SimFixture fx;
    SimServer &sim = fx.addLaser(2);
    const int fd = openPort(fx.portPath(2));
    for (int i = 0; i < 3; ++i)
        transact(fd, ";LA:SS?");
    transact(fd, ";LA:RR 20.0");
    // CR alone, LF alone and CR LF each end one line; empty lines are not recorded.
    const QByteArray mixed = ";LA:RR?\r;LA:PM?\n\r\n;LA:BC?\r\n";
    QCOMPARE(::write(fd, mixed.constData(), size_t(mixed.size())), ssize_t(mixed.size()));
    QVERIFY(sim.waitForLine(";LA:BC?", 2000));
    // The third argument is the number of occurrences awaited: three SS? arrive, and a fourth does
    // not appear within 50 ms.
    QVERIFY(sim.waitForLine(";LA:SS?", 100, 3));
    QVERIFY(!sim.waitForLine(";LA:SS?", 50, 4));
    QCOMPARE(sim.count(";LA:SS?"), 3);
    // countMnemonic counts both the set "RR 20.0" and the query "RR?", and it ignores letter case
    // ("ss" finds SS).
    QCOMPARE(sim.countMnemonic("RR"), 2);
    QCOMPARE(sim.countMnemonic("ss"), 3);
    const QList<QByteArray> lines = sim.lines();
    QCOMPARE(lines,
             (QList<QByteArray>{";LA:SS?", ";LA:SS?", ";LA:SS?", ";LA:RR 20.0", ";LA:RR?", ";LA:PM?", ";LA:BC?"}));
    const QList<TranscriptEntry> t = sim.transcript();
    // One entry per recorded line, in order, with times that never decrease.
    QCOMPARE(t.size(), 7);
    for (int i = 1; i < t.size(); ++i)
        QVERIFY(t[i].msecs >= t[i - 1].msecs);
    QVERIFY(t[0].time.isValid());
    sim.clearTranscript();
    QCOMPARE(sim.lineCount(), 0);
    QCOMPARE(sim.count(";LA:SS?"), 0);
    closePort(fd);
}

void TestSimServer::transcriptFile()
{
    QTemporaryDir dir;
    SimFixture fx;
    SimServer &sim = fx.addLaser(1);
    const QString file = dir.filePath("t.txt");
    QVERIFY(sim.setTranscriptFile(file));
    const int fd = openPort(fx.portPath(1));
    transact(fd, ";LA:ID?");
    transact(fd, ";LC:XL 0");
    closePort(fd);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly)); // flushed line by line, readable while running
    const QList<QByteArray> rows = f.readAll().split('\n');
    // Two recorded lines plus the empty piece after the final newline make three rows.
    QCOMPARE(rows.size(), 3);
    // Each row is a time as HH:MM:SS.mmm, a space and the line as sent.
    QVERIFY(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d ;LA:ID\\?$")
                .match(QString::fromLatin1(rows[0]))
                .hasMatch());
    QVERIFY(rows[1].endsWith(" ;LC:XL 0"));
}

void TestSimServer::silent()
{
    SimFixture fx;
    SimServer &sim = fx.addSilentPort(4);
    const int fd = openPort(fx.portPath(4));
    // The 300 ms wait runs out with nothing read.
    QCOMPARE(transact(fd, ";LA:ID?", 300), QByteArray());
    QCOMPARE(sim.count(";LA:ID?"), 1); // read and recorded
    sim.setSilent(false);
    QCOMPARE(transact(fd, ";LA:ID?"), QByteArray("DV,Korvel,1234,1.2.3-4.5.6.7\r"));
    closePort(fd);
}

void TestSimServer::slowReplies()
{
    SimFixture fx;
    SimServer &sim = fx.addLaser(1);
    sim.setSlowReplies(250);
    const int fd = openPort(fx.portPath(1));
    QElapsedTimer t;
    t.start();
    // The reply is delayed 250 ms; the check against 240 ms leaves some timer slack.
    QCOMPARE(transact(fd, ";LA:RR?", 100), QByteArray()); // a 100 ms wait misses it
    QCOMPARE(readReply(fd, 1000), QByteArray("10.0\r"));
    QVERIFY(t.elapsed() >= 240);
    sim.setSlowReplies(0);
    QCOMPARE(transact(fd, ";LA:RR?", 100), QByteArray("10.0\r"));
    closePort(fd);
}

void TestSimServer::splitCrLf()
{
    SimFixture fx;
    SimServer &sim = fx.addLaser(1);
    // The LF is held back after the CR; readFor's 300 ms collects it separately.
    sim.setSplitCrLf(true, 80);
    const int fd = openPort(fx.portPath(1));
    const QByteArray first = transact(fd, ";LA:RR?");
    QCOMPARE(first, QByteArray("10.0\r")); // the read ends at the CR, without the LF
    QCOMPARE(readFor(fd, 300), QByteArray("\n"));
    closePort(fd);
}

void TestSimServer::byteWise()
{
    SimFixture fx;
    SimServer &sim = fx.addLaser(1);
    // Gaps long enough that a reader held up on a loaded machine still sees most bytes alone.
    sim.setByteWise(true, 10);
    const int fd = openPort(fx.portPath(1));
    ::tcflush(fd, TCIFLUSH);
    writeLine(fd, ";LA:ID?");
    int reads = 0;
    const QByteArray r = readReply(fd, 2000, &reads);
    QCOMPARE(r, QByteArray("DV,Korvel,1234,1.2.3-4.5.6.7\r"));
    // The 29-byte ID reply must arrive in at least ten separate reads.
    QVERIFY2(reads >= 10, qPrintable(QString::number(reads))); // byte by byte, the CR alone last
    closePort(fd);
}

void TestSimServer::crlf()
{
    SimFixture fx;
    SimServer &sim = fx.addLaser(1);
    sim.setCrLf(true);
    const int fd = openPort(fx.portPath(1));
    ::tcflush(fd, TCIFLUSH);
    writeLine(fd, ";LA:RR?");
    // readFor is used because readReply may stop at the CR before the LF arrives.
    QCOMPARE(readFor(fd, 200), QByteArray("10.0\r\n"));
    closePort(fd);
}

void TestSimServer::garbage()
{
    SimFixture fx;
    SimServer &sim = fx.addLaser(1);
    const int fd = openPort(fx.portPath(1));
    sim.setGarbage(GarbageMode::Instead);
    const QByteArray g = transact(fd, ";LA:ID?");
    QVERIFY(g.endsWith('\r'));
    // Instead mode replaces the reply with noise containing NUL and 0xFF, but it still ends with a
    // CR.
    QVERIFY(g.contains('\0'));
    QVERIFY(g.contains(char(0xFF)));
    QVERIFY(!g.contains("Korvel"));
    sim.setGarbage(GarbageMode::Before);
    const QByteArray b = transact(fd, ";LA:ID?");
    QVERIFY(b.endsWith("DV,Korvel,1234,1.2.3-4.5.6.7\r"));
    // The real reply is 29 bytes, so more than 30 means at least two noise bytes came before it.
    QVERIFY(b.size() > 30);
    QVERIFY(b.contains('\0'));
    sim.setGarbage(GarbageMode::Off);
    QCOMPARE(transact(fd, ";LA:RR?"), QByteArray("10.0\r"));
    closePort(fd);
}

void TestSimServer::partialReply()
{
    SimFixture fx;
    SimServer &sim = fx.addLaser(1);
    sim.setPartialReply(true);
    const int fd = openPort(fx.portPath(1));
    // Without a CR, readReply keeps waiting until its full 300 ms are used up.
    QCOMPARE(transact(fd, ";LA:RR?", 300), QByteArray("10.0")); // no CR ever
    closePort(fd);
}

// A firmware that answers one query oddly or not at all, switched by the control grammar of
// korvel-sim's standard input; the laser's own answers to everything else stay.
void TestSimServer::answerFault()
{
    SimFixture fx;
    SimServer &sim = fx.addLaser(1);
    const int fd = openPort(fx.portPath(1));
    // Each fault answer binds one query to a replacement: literal text, "none" for no reply, or
    // "empty" for a bare CR.
    QVERIFY(applyControl(sim, "fault answer SS? abc").ok);
    QVERIFY(applyControl(sim, "fault answer FV? none").ok);
    QVERIFY(applyControl(sim, "fault answer RR:MAX? empty").ok);
    QCOMPARE(transact(fd, ";LA:SS?"), QByteArray("abc\r"));
    // The fault also matches the bare "SS?" without the ";LA:" prefix.
    QCOMPARE(transact(fd, "SS?"), QByteArray("abc\r"));
    QCOMPARE(transact(fd, ";LA:FV?", 300), QByteArray());
    QCOMPARE(sim.count(";LA:FV?"), 1);
    QCOMPARE(transact(fd, ";LA:RR:MAX?"), QByteArray("\r"));
    QCOMPARE(transact(fd, ";LA:RR?"), QByteArray("10.0\r"));
    QVERIFY(applyControl(sim, "fault answer RR? 99").ok);
    QCOMPARE(transact(fd, ";LA:RR?"), QByteArray("99\r"));
    // "off" after a query restores that one answer, while "fault off" clears them all; a fault
    // without a value is rejected.
    QVERIFY(applyControl(sim, "fault answer RR? off").ok);
    QCOMPARE(transact(fd, ";LA:RR?"), QByteArray("10.0\r"));
    QVERIFY(applyControl(sim, "fault off").ok);
    QVERIFY(sim.faults().answers.isEmpty());
    QVERIFY(!applyControl(sim, "fault answer SS?").ok);
    closePort(fd);
}

void TestSimServer::doubleAndTrailing()
{
    SimFixture fx;
    SimServer &sim = fx.addLaser(1);
    const int fd = openPort(fx.portPath(1));
    sim.setDoubleReply(true);
    ::tcflush(fd, TCIFLUSH);
    writeLine(fd, ";LA:RR?");
    // A double reply sends the same answer twice.
    QCOMPARE(readFor(fd, 200), QByteArray("10.0\r10.0\r"));
    sim.setDoubleReply(false);
    sim.setTrailingBytes(true);
    ::tcflush(fd, TCIFLUSH);
    writeLine(fd, ";LA:RR?");
    const QByteArray t = readFor(fd, 200);
    QVERIFY(t.startsWith("10.0\r"));
    QVERIFY(t.size() > 5);
    // Trailing bytes follow the CR without adding another CR.
    QCOMPARE(t.count('\r'), 1);
    closePort(fd);
}

void TestSimServer::lateReply()
{
    SimFixture fx;
    SimServer &sim = fx.addLaser(1);
    sim.setLateReply(true);
    const int fd = openPort(fx.portPath(1));
    QCOMPARE(transact(fd, ";LA:RR?", 200), QByteArray());
    // Each reply is held back until the next line arrives, so the RR answer comes in response to
    // PM.
    QCOMPARE(transact(fd, ";LA:PM?", 500), QByteArray("10.0\r")); // the answer to RR
    sim.setLateReply(false);
    // Switching the fault off sends nothing by itself; the reply still held for PM waits for the
    // next line.
    QCOMPARE(readFor(fd, 100), QByteArray());
    // The held reply goes first, then the new one.
    ::tcflush(fd, TCIFLUSH);
    writeLine(fd, ";LA:BC?");
    QCOMPARE(readFor(fd, 200), QByteArray("0\r10\r"));
    closePort(fd);
}

void TestSimServer::floodIsBoundedWhenSwitchedOff()
{
    SimFixture fx;
    SimServer &sim = fx.addLaser(1);
    const int fd = openPort(fx.portPath(1));
    sim.setFlood(true);
    const QByteArray burst = readFor(fd, 300);
    // More than 500 bytes in 300 ms with no CR among them.
    QVERIFY2(burst.size() > 500, qPrintable(QString::number(burst.size())));
    QVERIFY(!burst.contains('\r'));
    sim.setFlood(false);
    // The first 100 ms collects bytes already sent; the next 200 ms must bring nothing.
    readFor(fd, 100); // what was still in flight
    QCOMPARE(readFor(fd, 200), QByteArray());
    QCOMPARE(transact(fd, ";LA:RR?"), QByteArray("10.0\r"));
    closePort(fd);
}

void TestSimServer::stopReading()
{
    SimFixture fx;
    SimServer &sim = fx.addLaser(1);
    const int fd = openPort(fx.portPath(1));
    sim.setStopReading(true);
    const QByteArray junk(256, 'x'); // no line end: the simulator drops it once it reads again
    qint64 total = 0;
    bool blocked = false;
    // Up to 8192 writes of 256 bytes (2 MiB) until a non-blocking write returns EAGAIN, which
    // shows the line fills up while the simulator does not read; the total is shown on failure.
    for (int i = 0; i < 8192 && !blocked; ++i) {
        const ssize_t n = ::write(fd, junk.constData(), size_t(junk.size()));
        if (n < 0 && errno == EAGAIN)
            blocked = true;
        else if (n > 0)
            total += n;
    }
    QVERIFY2(blocked, qPrintable(QString::number(total)));
    sim.setStopReading(false);
    QTest::qWait(100);                    // the simulator drains the backlog
    QVERIFY(writeLine(fd, QByteArray())); // ends the junk line (it gets its "?")
    QTest::qWait(100);
    QCOMPARE(transact(fd, ";LA:RR?"), QByteArray("10.0\r"));
    closePort(fd);
}

void TestSimServer::restart()
{
    SimFixture fx;
    SimServer &sim = fx.addLaser(1);
    const int fd = openPort(fx.portPath(1));
    QCOMPARE(transact(fd, ";LA:RR 20.0"), QByteArray("OK\r"));
    QCOMPARE(transact(fd, ";LA:EN 1"), QByteArray("OK\r"));
    sim.restart();
    // Restart returns the settings to their defaults: a repetition rate of 10.0 and enable 0.
    QCOMPARE(transact(fd, ";LA:RR?"), QByteArray("10.0\r"));
    QCOMPARE(transact(fd, ";LA:EN?"), QByteArray("0\r"));
    closePort(fd);
}

void TestSimServer::forcedStatus()
{
    SimFixture fx;
    SimServer &sim = fx.addLaser(1);
    const int fd = openPort(fx.portPath(1));
    QCOMPARE(transact(fd, ";LA:EN 1"), QByteArray("OK\r"));
    sim.forceStatus(Status::PowerFail);
    const int ss = transact(fd, ";LA:SS?").trimmed().toInt();
    // The forced PowerFail sets bit 0x0200 and clears bit 0x0001 even though enable was accepted
    // just before, and a new enable is answered "ERR".
    QVERIFY(ss & 0x0200);
    QVERIFY(!(ss & 0x0001));
    QCOMPARE(transact(fd, ";LA:EN 1"), QByteArray("ERR\r"));
    // Forcing 0 removes the forced bits, so enabling works again.
    sim.forceStatus(0);
    QCOMPARE(transact(fd, ";LA:EN 1"), QByteArray("OK\r"));
    closePort(fd);
}

void TestSimServer::vanishAndReappear()
{
    SimFixture fx;
    SimServer &sim = fx.addLaser(3);
    const QString dev = sim.devicePath();
    const int fd = openPort(fx.portPath(3));
    QCOMPARE(transact(fd, ";LA:RR?"), QByteArray("10.0\r"));
    sim.vanish();
    QVERIFY(sim.vanished());
    QVERIFY(sim.devicePath().isEmpty());
    QVERIFY(!QFileInfo(fx.portPath(3)).exists());
    QVERIFY(!QFileInfo(fx.portPath(3)).isSymLink());
    QVERIFY(!QFile::exists(dev));
    // The open descriptor is dead: poll reports hang-up and reads fail or see the end.
    pollfd p{fd, POLLIN, 0};
    QVERIFY(::poll(&p, 1, 200) > 0);
    QVERIFY(p.revents & (POLLHUP | POLLERR));
    char c;
    QVERIFY(::read(fd, &c, 1) <= 0);
    // Once the device is gone the link no longer resolves, so opening it fails.
    QVERIFY(openPort(fx.portPath(3)) < 0);
    closePort(fd);

    // Reappearing creates a device again, and the link is checked against the current devicePath
    // rather than the old one.
    QVERIFY(sim.reappear());
    QVERIFY(!sim.vanished());
    QVERIFY(QFileInfo(fx.portPath(3)).isSymLink());
    QCOMPARE(QFile::symLinkTarget(fx.portPath(3)), sim.devicePath());
    const int fd2 = openPort(fx.portPath(3));
    QVERIFY(fd2 >= 0);
    QCOMPARE(transact(fd2, ";LA:RR?"), QByteArray("10.0\r"));
    closePort(fd2);
}

void TestSimServer::pacing()
{
    SimFixture fx;
    SimConfig c;
    // A 100-byte ID reply plus its CR makes 101 bytes.
    c.idReply = QByteArray(100, 'a');
    SimServer &sim = fx.addLaser(1, c);
    const int fd = openPort(fx.portPath(1));
    QElapsedTimer t;
    t.start();
    QCOMPARE(transact(fd, ";LA:ID?").size(), 101);
    const qint64 fast = t.elapsed();
    sim.setPacing(true);
    t.restart();
    int reads = 0;
    ::tcflush(fd, TCIFLUSH);
    writeLine(fd, ";LA:ID?");
    QCOMPARE(readReply(fd, 2000, &reads).size(), 101);
    const qint64 paced = t.elapsed();
    // 101 characters at 191 us: about 19 ms.
    QVERIFY2(paced >= 17, qPrintable(QString::number(paced)));
    QVERIFY2(paced < 500, qPrintable(QString::number(paced)));
    QVERIFY(reads > 1);
    Q_UNUSED(fast);

    // What the panel writes crosses the line as slowly: a line whose CR is the 99th character
    // is recorded and handled only when that byte is through, about 19 ms after the write.
    sim.clearTranscript();
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    // ";LA:" plus 94 'X' is 98 characters, so the CR is the 99th: 99 × 191 us ≈ 18.9 ms.
    QVERIFY(writeLine(fd, ";LA:" + QByteArray(94, 'X')));
    QVERIFY(sim.waitForLineCount(1, 2000));
    const qint64 handled = sim.transcript().first().time.toMSecsSinceEpoch() - before;
    QVERIFY2(handled >= 18, qPrintable(QString::number(handled)));
    QVERIFY(!readReply(fd, 2000).isEmpty());
    closePort(fd);
}

void TestSimServer::randomFaultsKeepServing()
{
    SimFixture fx;
    SimServer &sim = fx.addLaser(1);
    // A 0.5 fault rate with a fixed seed of 42.
    sim.setRandomFaults(0.5, 42);
    const int fd = openPort(fx.portPath(1));
    int good = 0;
    for (int i = 0; i < 40; ++i)
        if (transact(fd, ";LA:RR?", 150) == "10.0\r")
            ++good;
    // Some replies are good and some faulty, yet all 40 queries are recorded.
    QVERIFY(good > 5);
    QVERIFY(good < 40);
    QCOMPARE(sim.count(";LA:RR?"), 40);
    sim.setRandomFaults(0);
    QTest::qWait(600);
    QCOMPARE(transact(fd, ";LA:RR?"), QByteArray("10.0\r"));
    closePort(fd);
}

void TestSimServer::countersRiseInRealTime()
{
    SimFixture fx;
    SimConfig c;
    c.initialSettings = {"RR 100"};
    SimServer &sim = fx.addLaser(1, c);
    const int fd = openPort(fx.portPath(1));
    QCOMPARE(transact(fd, ";LA:EN 1"), QByteArray("OK\r"));
    QCOMPARE(transact(fd, ";LA:FL 1"), QByteArray("OK\r"));
    QTest::qWait(300);
    const int sc = transact(fd, ";LA:SC?").trimmed().toInt();
    // 300 ms at 100 Hz is about 30 shots; 20 to 60 allows for timer slack.
    QVERIFY2(sc >= 20 && sc <= 60, qPrintable(QString::number(sc)));
    QCOMPARE(transact(fd, ";LA:FL 0"), QByteArray("OK\r"));
    // Tests may stop real time and drive it themselves.
    sim.setAutoTick(false);
    QCOMPARE(transact(fd, ";LA:FL 1"), QByteArray("OK\r"));
    QTest::qWait(200);
    const quint32 before = sim.shotCount();
    QTest::qWait(200);
    QCOMPARE(sim.shotCount(), before);
    sim.tick(1.0);
    // With auto tick off the count stays frozen until tick(1.0) advances one second: one pulse at
    // once plus 100.
    QCOMPARE(sim.shotCount(), before + 101); // the first pulse at once, then 100 Hz
    closePort(fd);
}

void TestSimServer::program()
{
    const QString exe = qEnvironmentVariable("KORVEL_SIM");
    // The test is skipped unless KORVEL_SIM names an existing program.
    if (exe.isEmpty() || !QFile::exists(exe))
        QSKIP("KORVEL_SIM not set (run through ctest)");
    QTemporaryDir dir;
    const QString link = dir.filePath("ports/COM3");
    QProcess p;
    p.start(exe, {"--model", "Korvel", "--link", link, "--fault", "slow 10"});
    QVERIFY(p.waitForStarted());
    // The first line the program prints is the pseudo-terminal's device path, and the link must
    // point to it.
    const QString dev = QString::fromLocal8Bit(processLine(p));
    QVERIFY(dev.startsWith("/dev/"));
    QCOMPARE(QFile::symLinkTarget(link), dev);
    int fd = openPort(link);
    QVERIFY(fd >= 0);
    QCOMPARE(transact(fd, ";LA:ID?"), QByteArray("DV,Korvel,1234,1.2.3-4.5.6.7\r"));
    // Control on stdin.
    p.write("fault silent on\n");
    QCOMPARE(processLine(p), QByteArray("ok"));
    QCOMPARE(transact(fd, ";LA:ID?", 200), QByteArray());
    // Each control line is acknowledged with its own "ok" line, so two lines bring two answers.
    p.write("fault silent off\nstatus force 0x0080\n");
    QCOMPARE(processLine(p), QByteArray("ok"));
    QCOMPARE(processLine(p), QByteArray("ok"));
    QCOMPARE(transact(fd, ";LA:SS?").trimmed().toInt() & 0x0080, 0x0080);
    closePort(fd);
    // SIGTERM ends it and removes the link.
    p.terminate();
    QVERIFY(p.waitForFinished(3000));
    // Ending on SIGTERM counts as a normal exit with code 0.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(!QFileInfo(link).isSymLink());

    // "quit" on stdin ends it too; --help documents the stdin commands.
    QProcess q;
    q.start(exe, {"--model", "MiniKorvel", "--link", link});
    QVERIFY(processLine(q).startsWith("/dev/"));
    q.write("quit\n");
    QVERIFY(q.waitForFinished(3000));
    QCOMPARE(q.exitCode(), 0);
    QVERIFY(!QFileInfo(link).isSymLink());
    QProcess h;
    h.start(exe, {"--help"});
    QVERIFY(h.waitForFinished(3000));
    const QByteArray help = h.readAllStandardOutput();
    for (const char *word :
         {"--model", "--link", "--pace", "--transcript", "fault silent", "fault flood", "fault vanish", "status force"})
        QVERIFY2(help.contains(word), word);
}

// Started with "&" from a shell with job control, the simulator must keep serving when the
// terminal gets typed input, and in the foreground of a terminal it takes its commands there.
void TestSimServer::terminalForegroundAndBackground()
{
    const QString exe = qEnvironmentVariable("KORVEL_SIM");
    if (exe.isEmpty() || !QFile::exists(exe))
        QSKIP("KORVEL_SIM not set (run through ctest)");
    QTemporaryDir dir;
    const QString link = dir.filePath("ports/COM3");
    const auto onTerminal = [](QProcess &term, const QString &command) {
        term.setProcessChannelMode(QProcess::MergedChannels);
        // script runs the command on a new pseudo-terminal with its typescript sent to /dev/null.
        // -q keeps it quiet, -f flushes output, -e returns the child's exit code and -c names the
        // command.
        term.start("script", {"-qfec", command, "/dev/null"});
        return term.waitForStarted();
    };

    // In the foreground its commands come from the terminal.
    QProcess front;
    QVERIFY(onTerminal(front, QString("'%1' --link '%2'").arg(exe, link)));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(link).isSymLink(), 5000);
    front.write("fault silent on\n");
    QByteArray said;
    // The terminal turns LF into CR LF, so the acknowledgement appears as "\nok\r\n".
    QTRY_VERIFY2_WITH_TIMEOUT((said += front.readAll()).contains("\nok\r\n"), said.constData(), 5000);
    front.write("quit\n");
    QVERIFY(front.waitForFinished(5000));
    QCOMPARE(front.exitCode(), 0);

    // In the background a line typed for the shell must not stop it (SIGTTIN).
    QProcess back;
    QVERIFY(onTerminal(
        back, QString("bash --norc --noprofile -c \"set -m; '%1' --link '%2' & echo job=\\$!; wait\"").arg(exe, link)));
    QByteArray seen;
    QTRY_VERIFY_WITH_TIMEOUT((seen += back.readAll()).contains("\n/dev/") && QFileInfo(link).isSymLink(), 5000);
    const QRegularExpressionMatch job = QRegularExpression("job=(\\d+)").match(QString::fromLatin1(seen));
    QVERIFY2(job.hasMatch(), seen.constData());
    const pid_t pid = job.captured(1).toInt();
    // "show" typed on the terminal while the simulator is in the background; the test waits for
    // its "running in the background" output.
    back.write("show\n");
    QTRY_VERIFY_WITH_TIMEOUT((seen += back.readAll()).contains("running in the background"), 5000);
    QFile stat(QString("/proc/%1/stat").arg(pid));
    QVERIFY(stat.open(QIODevice::ReadOnly));
    // In /proc/<pid>/stat the state follows the parenthesized name, and "T" there would mean the
    // process was stopped.
    QVERIFY2(!stat.readAll().contains(") T "), "the simulator stopped for terminal input");
    const int fd = openPort(link);
    QVERIFY(fd >= 0);
    QCOMPARE(transact(fd, ";LA:ID?"), QByteArray("DV,Korvel,1234,1.2.3-4.5.6.7\r"));
    closePort(fd);
    ::kill(pid, SIGTERM);
    QVERIFY(back.waitForFinished(5000));
    QVERIFY(!QFileInfo(link).isSymLink());
}

// QTEST_GUILESS_MAIN uses a QCoreApplication, since no widgets are involved.
QTEST_GUILESS_MAIN(TestSimServer)
#include "tst_simserver.moc"
