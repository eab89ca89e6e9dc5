/*
 * Integration tests for TDVComPort and its port-picking dialog, run against pseudo-terminal peers
 * that PtyPeer links into a temporary folder, which PortNames is pointed at. init gives every test
 * a fresh folder, a peer on port 3 and a fresh scripted dialog provider that answers boxes from a
 * queue and records each one asked; cleanup undoes these in reverse order. Each test drives a port
 * through open, write and read, then checks the peer's line settings and received bytes, the boxes
 * recorded and the port's flags. Pick runs its dialog modally, so whenDialogShows acts on the
 * dialog from a polling timer.
 */
#include "PtyPeer.h"
#include "base/Dialogs.h"
#include "serial/DVComPort.h"
#include "serial/PickPortDialog.h"
#include "serial/PortNames.h"
#include "ScriptedDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using Dialogs::Answer;

namespace {

// Port number of every test's default peer; the "COM3" in expected box texts and pick lists comes
// from it.
const int kPort = 3;

// A port set up the way the main window stores it, with the reply marker CR.
void setUpLikeTheWindow(TDVComPort &port)
{
    port.SetBaud(57600);
    port.SetParity(parEven);
    port.SetHandshaking(hsNone);
    port.SetPort(kPort);
    port.SetEndOfResponse("\r");
    // Error boxes start off, so tests that expect boxes turn them back on themselves.
    port.setShowErrors(false);
}

speed_t outputSpeed(const PtyPeer &peer)
{
    // Reads the termios the peer currently sees, so settings changed behind the port's back show
    // up here.
    const termios tio = peer.lineSettings();
    return cfgetospeed(&tio);
}

// Runs action on the modal dialog once it is shown.
void whenDialogShows(std::function<void(TformPickPort *)> action)
{
    // The timer has no parent and deletes itself once the dialog is found. Pick does not return to
    // the test until the dialog closes, so the action has to run from the event loop the dialog
    // spins, checked every 10 ms.
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, action] {
        if (auto *dlg = qobject_cast<TformPickPort *>(QApplication::activeModalWidget())) {
            // Stopping before the action keeps it to one run, even if the action spins events
            // while clicking the dialog shut.
            poll->stop();
            poll->deleteLater();
            action(dlg);
        }
    });
    poll->start(10);
}

} // namespace

class TestDVComPort : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void portNumbersMapToTheFolder();
    void openAppliesLineSettings();
    void reopenReappliesSettings();
    void settersReopenOnlyOnChange();
    void settersOnClosedPortOnlyStore();
    void openIsExclusive();
    void openFailureAsksAbortRetry();
    void missingPortFailsQuietly();

    void writeSendsAllBytes();
    void writeRawChecksSize();
    void blockedWriteGivesUp();

    void emptyMarkerReturnsWaitingBytes();
    void readRawTakesWaitingBytes();
    void readCompletesAcrossPasses_data();
    void readCompletesAcrossPasses();
    void readKeepsBytesAfterMarker();
    void timeoutRaisesOnTimeoutOnlyWithEvents_data();
    void timeoutRaisesOnTimeoutOnlyWithEvents();
    void timeoutBoxRetryWaitsAgain();
    void timeoutBoxAbortEnds();
    void readWhileInUseIsRefused();
    void floodWithoutMarkerIsCapped();
    void hangUpEndsReadAtOnce();
    void closeFromEventHandlerEndsRead_data();
    void closeFromEventHandlerEndsRead();
    void releaseFromTimeoutHandlerEndsRead();

    void pickListsOpenablePorts();
    void pick_data();
    void pick();

private:
    // Owned and recreated per test; the peers' links live inside it.
    QTemporaryDir *m_dir = nullptr;
    PtyPeer *m_peer = nullptr;
    // Reassigned in init, which clears queued answers, onAsked and the recorded boxes left by the
    // previous test.
    Dialogs::ScriptedDialogProvider m_dialogs;
};

void TestDVComPort::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    // Set before the peer is made, so PortNames resolves port numbers inside this test's folder.
    PortNames::setPortDir(m_dir->path());
    m_peer = new PtyPeer(m_dir->path(), kPort);
    QVERIFY(m_peer->isValid());
    // A fresh provider replaces the previous test's one, with its queued answers and recorded
    // boxes gone.
    m_dialogs = Dialogs::ScriptedDialogProvider();
    Dialogs::install(&m_dialogs);
}

void TestDVComPort::cleanup()
{
    // The provider is uninstalled first; the peer is deleted before the folder that holds its
    // link.
    Dialogs::install(nullptr);
    delete m_peer;
    m_peer = nullptr;
    PortNames::setPortDir(QString());
    delete m_dir;
    m_dir = nullptr;
}

void TestDVComPort::portNumbersMapToTheFolder()
{
    QCOMPARE(PortNames::devicePath(kPort), m_peer->linkPath());
    // A number with no link in the folder maps to an empty path.
    QVERIFY(PortNames::devicePath(kPort + 1).isEmpty());
    // Links named COM0 and COM101 exist, yet both numbers still map to nothing, so these two
    // numbers are never looked up.
    QFile::link(m_peer->slavePath(), m_dir->filePath("COM0"));
    QFile::link(m_peer->slavePath(), m_dir->filePath("COM101"));
    QVERIFY(PortNames::devicePath(0).isEmpty());
    QVERIFY(PortNames::devicePath(101).isEmpty());
}

void TestDVComPort::openAppliesLineSettings()
{
    TDVComPort port;
    setUpLikeTheWindow(port);
    QVERIFY(!port.Opened());
    QVERIFY(!port.State());
    QVERIFY(port.Open());
    QVERIFY(port.Opened());
    QVERIFY(port.State());
    const termios tio = m_peer->lineSettings();
    // Both directions must carry the 57600 set through SetBaud.
    QCOMPARE(cfgetospeed(&tio), speed_t(B57600));
    QCOMPARE(cfgetispeed(&tio), speed_t(B57600));
    QCOMPARE(tio.c_cflag & CSIZE, tcflag_t(CS8));
    // A pseudo-terminal always reports PARENB clear; PARODD shows the parity asked for.
    QVERIFY(!(tio.c_cflag & PARODD));
    // One stop bit, no hardware flow control for hsNone, and raw input without line editing or
    // echo.
    QVERIFY(!(tio.c_cflag & CSTOPB));
    QVERIFY(!(tio.c_cflag & CRTSCTS));
    QVERIFY(!(tio.c_lflag & (ICANON | ECHO)));
    port.Close();
    QVERIFY(!port.Opened());
    QVERIFY(!port.State());
    // Closing leaves no bytes counted as waiting.
    QCOMPARE(port.InCount(), 0);
}

void TestDVComPort::reopenReappliesSettings()
{
    TDVComPort port;
    setUpLikeTheWindow(port);
    QVERIFY(port.Open());
    // The speed is changed under the open port; a second Open on an already open port must apply
    // 57600 again.
    m_peer->setLineSpeed(B9600);
    QVERIFY(port.Open());
    QVERIFY(port.Opened());
    const termios tio = m_peer->lineSettings();
    QCOMPARE(cfgetospeed(&tio), speed_t(B57600));
    // The port still writes after the repeated Open.
    QVERIFY(port.Write("x"));
    QCOMPARE(m_peer->received(), QByteArray("x"));
}

void TestDVComPort::settersReopenOnlyOnChange()
{
    TDVComPort port;
    setUpLikeTheWindow(port);
    QVERIFY(port.Open());

    // An equal value must not re-open: the speed changed behind the port's back stays.
    m_peer->setLineSpeed(B9600);
    port.SetBaud(57600);
    port.SetParity(parEven);
    port.SetHandshaking(hsNone);
    port.SetPort(kPort);
    QCOMPARE(outputSpeed(*m_peer), speed_t(B9600));

    // A new value applies at once to the open port, which stays open.
    port.SetBaud(115200);
    QVERIFY(port.Opened());
    QCOMPARE(outputSpeed(*m_peer), speed_t(B115200));
    port.SetParity(parOdd);
    QVERIFY(m_peer->lineSettings().c_cflag & PARODD);
    port.SetHandshaking(hsHardware);
    QVERIFY(m_peer->lineSettings().c_cflag & CRTSCTS);
    port.SetParity(parEven);
    QVERIFY(!(m_peer->lineSettings().c_cflag & PARODD));

    // A second peer on port 7; SetPort moves the open port there, so the write reaches it and
    // nothing reaches the old peer.
    PtyPeer other(m_dir->path(), 7);
    port.SetPort(7);
    QVERIFY(port.Opened());
    QVERIFY(port.Write("to seven"));
    QCOMPARE(other.received(), QByteArray("to seven"));
    QVERIFY(m_peer->received(50).isEmpty());
}

void TestDVComPort::settersOnClosedPortOnlyStore()
{
    TDVComPort port;
    setUpLikeTheWindow(port);
    port.SetPort(kPort);
    // On a closed port the setters only store their values: port 8 has no peer and is never
    // opened.
    port.SetPort(8);
    port.SetBaud(19200);
    QVERIFY(!port.Opened());
    QCOMPARE(port.Port(), 8);
    QCOMPARE(port.Baud(), 19200);
    QVERIFY(m_dialogs.asked.isEmpty());
}

void TestDVComPort::openIsExclusive()
{
    TDVComPort first, second;
    setUpLikeTheWindow(first);
    setUpLikeTheWindow(second);
    QVERIFY(first.Open());
    // A second component in the same process is refused the port the first one holds, and its
    // Write fails too.
    QVERIFY(!second.Open());
    QVERIFY(!second.Write("x"));
    first.Close();
    QVERIFY(second.Open());
    second.Close();

    // Another program holding the device keeps the port out, even for root.
    const int fd = ::open(m_peer->linkPath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(fd >= 0);
    // The outside holder takes an exclusive flock, and Open fails while that lock is held.
    QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    QVERIFY(!first.Open());
    ::close(fd);
    QVERIFY(first.Open());
}

void TestDVComPort::openFailureAsksAbortRetry()
{
    TDVComPort holder, port;
    setUpLikeTheWindow(holder);
    setUpLikeTheWindow(port);
    QVERIFY(holder.Open());
    port.setShowErrors(true);
    // Trace: Retry gives a second box, Closed gives a third, Abort ends it, so three boxes;
    // closing the box does not end the attempts.
    m_dialogs.answers = {Answer::Retry, Answer::Closed, Answer::Abort};
    QVERIFY(!port.Open());
    // The box keeps its text and adds the system's reason after the colon.
    QCOMPARE(m_dialogs.count("Error opening COM3: Device or resource busy (" + m_peer->linkPath() + ")"), 3);
    QCOMPARE(m_dialogs.asked.first().buttons, Dialogs::Buttons::AbortRetry);

    // Retry after the other side let go succeeds.
    m_dialogs.asked.clear();
    m_dialogs.answers = {Answer::Retry};
    // onAsked runs when the box comes up, so the holder lets go before the queued Retry is acted
    // on, and one box is enough.
    m_dialogs.onAsked = [&](const Dialogs::ScriptedDialogProvider::Asked &) { holder.Close(); };
    QVERIFY(port.Open());
    QCOMPARE(m_dialogs.asked.size(), 1);

    // The program's closing request while the box waits ends the attempts.
    port.Close();
    QVERIFY(holder.Open());
    m_dialogs.asked.clear();
    m_dialogs.answers = {Answer::Retry};
    // Withdrawing every box while it waits ends the attempts, even though Retry is still queued.
    m_dialogs.onAsked = [](const Dialogs::ScriptedDialogProvider::Asked &) { Dialogs::withdrawAll(); };
    QVERIFY(!port.Open());
    QCOMPARE(m_dialogs.asked.size(), 1);
}

void TestDVComPort::missingPortFailsQuietly()
{
    TDVComPort port;
    setUpLikeTheWindow(port);
    // Port 42 has no link: opening, writing and reading all fail without a box.
    port.SetPort(42);
    QVERIFY(!port.Open());
    QVERIFY(!port.Write("x"));
    QVERIFY(port.Read().isEmpty());
    QVERIFY(m_dialogs.asked.isEmpty());
}

void TestDVComPort::writeSendsAllBytes()
{
    TDVComPort port;
    setUpLikeTheWindow(port);
    QVERIFY(port.Write(";LA:RR 10.0\r\n")); // opens the closed port by itself
    QVERIFY(port.Opened());
    QCOMPARE(m_peer->received(), QByteArray(";LA:RR 10.0\r\n"));
    // The length is given, since the data starts with a zero byte; zero and high bytes must arrive
    // unchanged.
    const QByteArray eightBit("\x00\xE9\xFF", 3);
    QVERIFY(port.Write(eightBit));
    QCOMPARE(m_peer->received(), eightBit);
}

void TestDVComPort::writeRawChecksSize()
{
    TDVComPort port;
    setUpLikeTheWindow(port);
    // Only the count given is sent, not the whole buffer.
    QVERIFY(port.WriteRaw("abcdef", 3));
    QCOMPARE(m_peer->received(), QByteArray("abc"));
    // A count beyond the data's size is refused, and nothing is sent.
    QVERIFY(!port.WriteRaw("ab", 3));
    QVERIFY(m_peer->received(50).isEmpty());
}

void TestDVComPort::blockedWriteGivesUp()
{
    TDVComPort port;
    setUpLikeTheWindow(port);
    QVERIFY(port.Open());
    // The peer never reads, so the line fills up and the write must give up, not hang.
    QVERIFY(!port.Write(QByteArray(4 * 1024 * 1024, 'w')));
    // A write that gives up leaves the port open.
    QVERIFY(port.Opened());
}

void TestDVComPort::emptyMarkerReturnsWaitingBytes()
{
    TDVComPort port;
    setUpLikeTheWindow(port);
    // With an empty marker Read does not wait: an empty result at once, despite the 60 s response
    // time.
    port.SetEndOfResponse("");
    port.SetResponseTime(60000);
    QVERIFY(port.Open());
    QVERIFY(port.Read().isEmpty());
    QVERIFY(m_peer->send("abc"));
    // QTRY_COMPARE waits until the three bytes have reached the port's input.
    QTRY_COMPARE(port.InCount(), 3);
    QCOMPARE(port.Read(), QByteArray("abc"));
    QCOMPARE(port.InCount(), 0);
    QVERIFY(!port.InUse());
}

void TestDVComPort::readRawTakesWaitingBytes()
{
    TDVComPort port;
    setUpLikeTheWindow(port);
    QVERIFY(port.Open());
    QVERIFY(m_peer->send("raw\r"));
    QTRY_COMPARE(port.InCount(), 4);
    // ReadRaw replaces the buffer's old contents instead of appending, and keeps the CR.
    QByteArray buffer("old contents");
    port.ReadRaw(buffer);
    QCOMPARE(buffer, QByteArray("raw\r"));
    QVERIFY(!port.InUse());
    QVERIFY(m_dialogs.asked.isEmpty());
}

void TestDVComPort::readCompletesAcrossPasses_data()
{
    QTest::addColumn<bool>("allowEvents");
    QTest::addColumn<QByteArray>("marker");
    QTest::newRow("CR, no events") << false << QByteArray("\r");
    QTest::newRow("CR, events") << true << QByteArray("\r");
    // The marker given as the text "#13#10" stands for CR LF here: the read must run past the CR
    // and wait for the LF sent 100 ms later.
    QTest::newRow("CR LF split between its bytes") << true << QByteArray("#13#10");
}

void TestDVComPort::readCompletesAcrossPasses()
{
    QFETCH(bool, allowEvents);
    QFETCH(QByteArray, marker);
    TDVComPort port;
    setUpLikeTheWindow(port);
    port.setAllowEvents(allowEvents);
    port.SetEndOfResponse(marker);
    port.SetResponseTime(10000);
    QVERIFY(port.Open());
    m_peer->send("12.5\r");
    m_peer->sendLater(100, "\n");
    // Trace: with marker CR the read ends with "12.5\r"; with CR LF it ends when the late LF
    // arrives, giving "12.5\r\n".
    const QByteArray reply = port.Read();
    QVERIFY(!port.TimedOut());
    QCOMPARE(reply, marker == "\r" ? QByteArray("12.5\r") : QByteArray("12.5\r\n"));
    if (marker == "\r") {
        // The CR ended the first read; the late LF alone never brings the marker.
        port.SetResponseTime(300);
        // The LF alone is returned after the 300 ms runs out, with TimedOut set.
        QCOMPARE(port.Read(), QByteArray("\n"));
        QVERIFY(port.TimedOut());
    }
}

void TestDVComPort::readKeepsBytesAfterMarker()
{
    TDVComPort port;
    setUpLikeTheWindow(port);
    QVERIFY(port.Open());
    QVERIFY(m_peer->send("OK\r\n"));
    QTRY_COMPARE(port.InCount(), 4);
    // The LF after the CR is already waiting, so the read returns all four bytes, not only up to
    // the marker.
    QCOMPARE(port.Read(), QByteArray("OK\r\n"));
    QVERIFY(!port.TimedOut());
}

void TestDVComPort::timeoutRaisesOnTimeoutOnlyWithEvents_data()
{
    QTest::addColumn<bool>("allowEvents");
    QTest::newRow("events allowed") << true;
    QTest::newRow("events not allowed") << false;
}

void TestDVComPort::timeoutRaisesOnTimeoutOnlyWithEvents()
{
    QFETCH(bool, allowEvents);
    TDVComPort port;
    setUpLikeTheWindow(port);
    port.setAllowEvents(allowEvents);
    port.SetResponseTime(150);
    QList<TDVComPort *> senders;
    bool inUseDuringHandler = false;
    // The handler records its sender and whether the port still counts as in use while the handler
    // runs.
    port.OnTimeout = [&](TDVComPort *sender) {
        senders.append(sender);
        inUseDuringHandler = sender->InUse();
    };
    QVERIFY(port.Open());
    QVERIFY(m_peer->send("partial"));
    const QByteArray reply = port.Read();
    // On a time-out the partial reply is still returned; InUse is clear once Read ends.
    QCOMPARE(reply, QByteArray("partial"));
    QVERIFY(port.TimedOut());
    QVERIFY(!port.InUse());
    // OnTimeout runs only when events are allowed, once, with the port as sender, and while the
    // port is still in use.
    QCOMPARE(senders, allowEvents ? QList<TDVComPort *>{&port} : QList<TDVComPort *>{});
    QCOMPARE(inUseDuringHandler, allowEvents);
    QVERIFY(m_dialogs.asked.isEmpty());
}

void TestDVComPort::timeoutBoxRetryWaitsAgain()
{
    TDVComPort port;
    setUpLikeTheWindow(port);
    port.setShowErrors(true);
    port.setAllowEvents(true);
    port.SetResponseTime(100);
    int timeouts = 0;
    port.OnTimeout = [&](TDVComPort *) { ++timeouts; };
    m_dialogs.answers = {Answer::Retry};
    // onAsked raises the response time and schedules the rest of the reply, so the Retry finds it.
    m_dialogs.onAsked = [&](const Dialogs::ScriptedDialogProvider::Asked &) {
        port.SetResponseTime(10000); // the retry waits long enough for the late reply
        m_peer->sendLater(30, "LATE\r");
    };
    QVERIFY(port.Open());
    QVERIFY(m_peer->send("part-"));
    // The bytes from before the time-out are kept, and the retry appends the late ones to them.
    QCOMPARE(port.Read(), QByteArray("part-LATE\r"));
    QVERIFY(!port.TimedOut());
    // OnTimeout ran once for the first time-out, alongside the box.
    QCOMPARE(timeouts, 1);
    QCOMPARE(m_dialogs.count("Timeout waiting for response."), 1);
    QCOMPARE(m_dialogs.asked.first().buttons, Dialogs::Buttons::AbortRetry);
}

void TestDVComPort::timeoutBoxAbortEnds()
{
    TDVComPort port;
    setUpLikeTheWindow(port);
    port.setShowErrors(true);
    port.SetResponseTime(50);
    m_dialogs.answers = {Answer::Retry, Answer::Abort};
    QVERIFY(port.Open());
    // Trace: Retry waits another 50 ms and times out again, then Abort ends the read empty, after
    // two boxes.
    QCOMPARE(port.Read(), QByteArray());
    QVERIFY(port.TimedOut());
    QVERIFY(!port.InUse());
    QCOMPARE(m_dialogs.count("Timeout waiting for response."), 2);
}

void TestDVComPort::readWhileInUseIsRefused()
{
    TDVComPort port;
    setUpLikeTheWindow(port);
    port.setShowErrors(true);
    port.setAllowEvents(true);
    port.SetResponseTime(10000);
    QVERIFY(port.Open());
    QByteArray nested = "untouched", raw = "untouched";
    bool ran = false;
    QVERIFY(m_peer->send("first"));
    // The timer fires inside the outer Read's event processing, so both nested calls meet a port
    // in use.
    QTimer::singleShot(50, [&] {
        nested = port.Read();
        port.ReadRaw(raw);
        ran = true;
        m_peer->send("\r");
    });
    // The outer read completes once the timer sends the CR.
    QCOMPARE(port.Read(), QByteArray("first\r"));
    QVERIFY(ran);
    // The nested Read returns empty and ReadRaw leaves its buffer alone; each refusal shows one
    // box.
    QVERIFY(nested.isEmpty());
    QCOMPARE(raw, QByteArray("untouched"));
    QCOMPARE(m_dialogs.count("Port is in use -- operation aborted"), 2);

    // Without ShowErrors the refusal is silent.
    m_dialogs.asked.clear();
    // Without ShowErrors the refusal is silent.
    port.setShowErrors(false);
    QTimer::singleShot(50, [&] {
        nested = port.Read();
        m_peer->send("\r");
    });
    QCOMPARE(port.Read(), QByteArray("\r"));
    QVERIFY(m_dialogs.asked.isEmpty());
}

void TestDVComPort::floodWithoutMarkerIsCapped()
{
    TDVComPort port;
    setUpLikeTheWindow(port);
    port.setAllowEvents(true);
    port.SetResponseTime(60000);
    QVERIFY(port.Open());
    // Four times the cap arrives with no CR; the read stops at exactly MaxReplyBytes and counts as
    // timed out.
    m_peer->floodLater(20, 4 * TDVComPort::MaxReplyBytes);
    QElapsedTimer clock;
    clock.start();
    const QByteArray reply = port.Read();
    QCOMPARE(reply.size(), TDVComPort::MaxReplyBytes);
    QVERIFY(port.TimedOut());
    QVERIFY2(clock.elapsed() < 30000, "the flood must end the read, not the response time");
}

void TestDVComPort::hangUpEndsReadAtOnce()
{
    TDVComPort port;
    setUpLikeTheWindow(port);
    port.SetResponseTime(60000);
    int timeouts = 0;
    port.OnTimeout = [&](TDVComPort *) { ++timeouts; };
    QVERIFY(port.Open());
    QVERIFY(m_peer->send("last words"));
    m_peer->hangUpLater(50);
    QElapsedTimer clock;
    clock.start();
    // The bytes sent before the hang-up are returned; the port closes and TimedOut is set well
    // before 60 s.
    QCOMPARE(port.Read(), QByteArray("last words"));
    QVERIFY(port.TimedOut());
    QVERIFY(!port.Opened());
    QVERIFY(clock.elapsed() < 30000);
    QCOMPARE(timeouts, 0); // events were not allowed

    // With events allowed the owner hears of it like of any time-out.
    PtyPeer second(m_dir->path(), 4);
    // A fresh peer on port 4, since the first one has hung up.
    port.SetPort(4);
    port.setAllowEvents(true);
    QVERIFY(port.Open());
    second.hangUpLater(50);
    QCOMPARE(port.Read(), QByteArray());
    QVERIFY(!port.Opened());
    QCOMPARE(timeouts, 1);
}

void TestDVComPort::closeFromEventHandlerEndsRead_data()
{
    QTest::addColumn<bool>("reopen");
    QTest::newRow("closed (the program's exit)") << false;
    QTest::newRow("closed and opened again") << true;
}

void TestDVComPort::closeFromEventHandlerEndsRead()
{
    QFETCH(bool, reopen);
    TDVComPort port;
    setUpLikeTheWindow(port);
    port.setAllowEvents(true);
    port.setShowErrors(true);
    port.SetResponseTime(60000);
    int timeouts = 0;
    port.OnTimeout = [&](TDVComPort *) { ++timeouts; };
    QVERIFY(port.Open());
    // Close or Open from an event handler during the read; either must end the read empty, without
    // OnTimeout and without a box.
    QTimer::singleShot(50, [&] { reopen ? (void)port.Open() : port.Close(); });
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(port.Read(), QByteArray());
    QVERIFY(clock.elapsed() < 30000);
    QCOMPARE(port.Opened(), reopen);
    QVERIFY(!port.InUse());
    QVERIFY(port.TimedOut());
    QCOMPARE(timeouts, 0);
    QVERIFY(m_dialogs.asked.isEmpty()); // nobody is left to answer a time-out box
}

void TestDVComPort::releaseFromTimeoutHandlerEndsRead()
{
    // The program's restart releases the port from inside the time-out handler.
    QPointer<TDVComPort> port = new TDVComPort;
    setUpLikeTheWindow(*port);
    port->setAllowEvents(true);
    port->setShowErrors(true);
    port->SetResponseTime(50);
    // The handler closes its own port and schedules its deletion while Read is still on the stack.
    port->OnTimeout = [](TDVComPort *sender) {
        sender->Close();
        sender->deleteLater();
    };
    QVERIFY(port->Open());
    QVERIFY(port->Read().isEmpty());
    QVERIFY(m_dialogs.asked.isEmpty());
    // The object is deleted only after Read has returned, once the event loop runs.
    QTRY_VERIFY(port.isNull());

    // Even a plain delete from an event handler must not make the read touch freed memory.
    QPointer<TDVComPort> doomed = new TDVComPort;
    setUpLikeTheWindow(*doomed);
    doomed->setAllowEvents(true);
    doomed->SetResponseTime(60000);
    QVERIFY(doomed->Open());
    TDVComPort *raw = doomed;
    // The port is deleted outright while its Read waits; Read must still return empty.
    QTimer::singleShot(50, [raw] { delete raw; });
    QVERIFY(raw->Read().isEmpty());
    QVERIFY(doomed.isNull());
}

void TestDVComPort::pickListsOpenablePorts()
{
    // Peers on 7, 12 and 20 besides the default 3; 20 is then locked like another program would
    // hold it.
    PtyPeer p7(m_dir->path(), 7), p12(m_dir->path(), 12), held(m_dir->path(), 20);
    const int fd = ::open(held.linkPath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);

    TDVComPort port;
    setUpLikeTheWindow(port);
    port.setShowErrors(true);
    port.SetPort(12);
    QStringList entries;
    QString title;
    bool okHasFocus = false;
    int selected = -2;
    whenDialogShows([&](TformPickPort *dlg) {
        title = dlg->windowTitle();
        okHasFocus = dlg->focusWidget() == dlg->OKBtn;
        for (int i = 0; i < dlg->listPorts->count(); ++i)
            entries << dlg->listPorts->itemText(i).section(' ', 0, 0);
        selected = dlg->listPorts->currentIndex();
        // Saves a picture of the dialog next to the test binary.
        dlg->grab().save(QDir(QCoreApplication::applicationDirPath()).filePath("pickport.png"));
        dlg->CancelBtn->click();
    });
    QVERIFY(!port.Pick());
    ::close(fd);
    QCOMPARE(title, QString("Select Serial Port"));
    QVERIFY(okHasFocus);
    // The locked port 20 is left out; the remembered port 12 is preselected, at index 2.
    QCOMPARE(entries, QStringList({"COM3", "COM7", "COM12"}));
    QCOMPARE(selected, 2);
    // No box is shown even with ShowErrors on, and the scan leaves the port closed.
    QVERIFY(m_dialogs.asked.isEmpty()); // the scan never shows open errors
    QVERIFY(!port.Opened());
}

void TestDVComPort::pick_data()
{
    QTest::addColumn<int>("remembered");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("port");
    QTest::newRow("OK keeps remembered port") << 7 << "ok" << true << 7;
    QTest::newRow("Enter is OK") << 7 << "enter" << true << 7;
    QTest::newRow("choose another then OK") << 7 << "choose COM3 ok" << true << kPort;
    // A remembered port with no peer: OK returns false and the number stays 55.
    QTest::newRow("remembered port absent, OK") << 55 << "ok" << false << 55;
    QTest::newRow("Cancel") << 7 << "cancel" << false << 7;
    QTest::newRow("Esc") << 7 << "esc" << false << 7;
    QTest::newRow("choose then Cancel") << 7 << "choose COM3 cancel" << false << 7;
}

void TestDVComPort::pick()
{
    QFETCH(int, remembered);
    QFETCH(QString, action);
    QFETCH(bool, result);
    QFETCH(int, port);
    PtyPeer p7(m_dir->path(), 7);
    TDVComPort com;
    setUpLikeTheWindow(com);
    com.SetPort(remembered);
    com.setShowErrors(true);
    whenDialogShows([&](TformPickPort *dlg) {
        if (action.startsWith("choose")) {
            // The match is on the start of the text, since entries carry more after the port name.
            dlg->listPorts->setCurrentIndex(dlg->listPorts->findText("COM3", Qt::MatchStartsWith));
        }
        // "ok" and "choose COM3 ok" both end in a click on OK; any other action is a Cancel click.
        if (action.endsWith("ok"))
            QTest::mouseClick(dlg->OKBtn, Qt::LeftButton);
        else if (action == "enter")
            QTest::keyClick(dlg, Qt::Key_Return);
        else if (action == "esc")
            QTest::keyClick(dlg, Qt::Key_Escape);
        else
            QTest::mouseClick(dlg->CancelBtn, Qt::LeftButton);
    });
    QCOMPARE(com.Pick(), result);
    QCOMPARE(com.Port(), port);
    // Pick leaves ShowErrors as it was, leaves the port closed and shows no box.
    QVERIFY(com.ShowErrors());
    QVERIFY(!com.Opened());
    QVERIFY(m_dialogs.asked.isEmpty());
}

// QTEST_MAIN provides the application object that the dialog's widgets need.
QTEST_MAIN(TestDVComPort)
#include "tst_dvcomport.moc"
