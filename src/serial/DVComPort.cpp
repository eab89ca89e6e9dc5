#include "serial/DVComPort.h"

#include "base/Dialogs.h"
#include "serial/PickPortDialog.h"
#include "serial/PortNames.h"
#include "serial/SerialDevice.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>
#include <chrono>
#include <limits>

namespace {

qint64 nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

SerialDevice::Parity deviceParity(TParity p)
{
    switch (p) {
    case parEven: return SerialDevice::Parity::Even;
    case parOdd: return SerialDevice::Parity::Odd;
    case parNone: break;
    }
    return SerialDevice::Parity::None;
}

SerialDevice::Handshake deviceHandshake(THandshake h)
{
    switch (h) {
    case hsHardware: return SerialDevice::Handshake::Hardware;
    case hsAssertAll: return SerialDevice::Handshake::AssertAll;
    case hsNone: break;
    }
    return SerialDevice::Handshake::None;
}

const char *const kInUseText = "Port is in use -- operation aborted";

// One "#code" of the marker: decimal digits only (leading zeros allowed), and a code that
// fits in one byte.
bool codeByte(const QByteArray &digits, char &out)
{
    if (digits.isEmpty())
        return false;
    int value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
        if (value > 255)
            return false;
    }
    out = char(value);
    return true;
}

} // namespace

TDVComPort::TDVComPort(QObject *owner) : QObject(owner) {}

TDVComPort::~TDVComPort()
{
    Close();
}

bool TDVComPort::Open()
{
    Close();
    for (;;) {
        // The poll re-opens the port every second; finding a number's device asks the system
        // for every serial device, which costs more than the poll itself. The device found last
        // is tried first and the number looked up again only when it cannot be opened.
        if (FDevicePort == FPortNumber)
            FDevice = SerialDevice::open(FDevicePath, &FLastOpenFailure);
        if (!FDevice) {
            FDevicePath = PortNames::devicePath(FPortNumber);
            FDevice = SerialDevice::open(FDevicePath, &FLastOpenFailure);
        }
        FDevicePort = FDevice ? FPortNumber : 0;
        if (FDevice || !FShowErrors)
            break;
        const QPointer<TDVComPort> alive(this);
        const Dialogs::Answer a =
            Dialogs::message(QStringLiteral("Error opening COM%1: ").arg(FPortNumber) + FLastOpenFailure.reason,
                             Dialogs::Buttons::AbortRetry, Dialogs::Icon::Warning);
        if (!alive)
            return false;
        // Every other answer, a box closed without one included, tries again.
        if (a == Dialogs::Answer::Abort || a == Dialogs::Answer::Withdrawn)
            break;
    }
    if (FDevice && FDevice->settingsReadable())
        FDevice->configure(FBaudRate, deviceParity(FParity), deviceHandshake(FHandshake));
    return Opened();
}

void TDVComPort::Close()
{
    if (FDevice)
        ++FCloseCount;
    FDevice.reset();
}

void TDVComPort::Flush()
{
    if (FDevice)
        FDevice->flush();
}

int TDVComPort::InCount()
{
    return FDevice ? FDevice->bytesWaiting() : 0;
}

bool TDVComPort::State() const
{
    return FDevice && FDevice->settingsReadable();
}

bool TDVComPort::Opened() const
{
    return FDevice != nullptr;
}

void TDVComPort::SetBaud(int baud)
{
    if (baud == FBaudRate)
        return;
    FBaudRate = baud;
    if (Opened())
        Open();
}

void TDVComPort::SetHandshaking(THandshake mode)
{
    if (mode == FHandshake)
        return;
    FHandshake = mode;
    if (Opened())
        Open();
}

void TDVComPort::SetParity(TParity parity)
{
    if (parity == FParity)
        return;
    FParity = parity;
    if (Opened())
        Open();
}

void TDVComPort::SetPort(int n)
{
    if (n == FPortNumber)
        return;
    FPortNumber = n;
    if (Opened())
        Open();
}

void TDVComPort::SetResponseTime(quint32 ms)
{
    FResponseTime = ms;
}

void TDVComPort::SetEndOfResponse(const QByteArray &marker)
{
    FEndOfResponse = marker;
    QByteArray raw, digits;
    bool inCode = false, ok = true;
    auto appendCode = [&]() {
        char c;
        if (codeByte(digits, c))
            raw.append(c);
        else
            ok = false;
        digits.clear();
    };
    for (char c : marker) {
        if (c == '#') {
            if (inCode)
                appendCode();
            inCode = true;
        } else if (inCode) {
            digits.append(c);
        } else {
            raw.append(c);
        }
    }
    if (!digits.isEmpty())
        appendCode();
    FEndOfResponseRaw = ok ? raw : marker;
}

QByteArray TDVComPort::Read(ReadMode mode)
{
    QByteArray result;
    const bool urgent = mode == ReadMode::Urgent;
    // An urgent read may come while another read handles its time-out, never during a wait.
    if (FWaiting || (FPortInUse && !urgent)) {
        if (FShowErrors && !urgent)
            Dialogs::message(QString::fromLatin1(kInUseText));
        return result;
    }
    const QPointer<TDVComPort> alive(this);
    if (!FDevice && !Open())
        return result;
    const bool outerInUse = FPortInUse;
    FPortInUse = true;

    if (FEndOfResponseRaw.isEmpty()) {
        if (!FDevice->readWaiting(result, MaxReplyBytes))
            Close();
        FPortInUse = outerInUse;
        return result;
    }

    qint64 deadline = nowMs() + FResponseTime;
    // An urgent read inside this one's time-out handling sets the flag for itself.
    bool timedOut = false;
    for (;;) {
        FTimedOut = false;
        FWaiting = true;
        const WaitEnd end = waitForMarker(result, deadline, alive);
        if (end == WaitEnd::Destroyed)
            return result;
        FWaiting = false;
        if (end != WaitEnd::ClosedUnder && OnWaitEnded) {
            const auto waitEnded = OnWaitEnded; // the handler may release this component
            waitEnded();
            if (!alive)
                return result;
        }
        timedOut = end != WaitEnd::Complete;
        FTimedOut = timedOut;
        if (end == WaitEnd::Complete)
            break;
        // Closed by a window event (the program's exit): nobody waits for this reply any more.
        if (end == WaitEnd::ClosedUnder || urgent)
            break;
        if (FAllowEvents && OnTimeout) {
            const auto handler = OnTimeout; // the handler may release this component
            handler(this);
            if (!alive)
                return result;
            if (!FDevice && end != WaitEnd::HungUp)
                break;
        }
        if (!FShowErrors)
            break;
        const Dialogs::Answer a = Dialogs::message(QStringLiteral("Timeout waiting for response."),
                                                   Dialogs::Buttons::AbortRetry, Dialogs::Icon::Warning);
        if (!alive)
            return result;
        // Only Retry waits again; a box closed without an answer ends the read.
        if (a != Dialogs::Answer::Retry)
            break;
        // A device that hung up gets one chance to come back before waiting again.
        if (!FDevice && !Open()) {
            if (!alive)
                return result;
            break;
        }
        deadline = nowMs() + FResponseTime;
    }
    FTimedOut = timedOut;
    FPortInUse = outerInUse;
    return result;
}

TDVComPort::WaitEnd TDVComPort::waitForMarker(QByteArray &result, qint64 deadline, const QPointer<TDVComPort> &alive)
{
    SerialDevice *const device = FDevice.get();
    const quint64 closeCount = FCloseCount;
    const QByteArray &marker = FEndOfResponseRaw;
    bool hungUp = false;
    for (;;) {
        const qsizetype before = result.size();
        if (!device->readWaiting(result, MaxReplyBytes - int(result.size())))
            hungUp = true;
        const qsizetype from = qMax<qsizetype>(0, before - marker.size() + 1);
        if (result.indexOf(marker, from) >= 0)
            return WaitEnd::Complete;
        // A vanished device would wake every poll at once; end now and free the handle.
        if (hungUp || device->hungUp()) {
            Close();
            return WaitEnd::HungUp;
        }
        if (result.size() >= MaxReplyBytes)
            return WaitEnd::Overflow;
        const qint64 left = deadline - nowMs();
        if (left <= 0)
            return WaitEnd::TimedOut;
        if (FAllowEvents) {
            // Sleeps in the event loop until a byte comes, a window event is due or the
            // deadline passes; window events run meanwhile.
            QTimer deadlineTimer;
            deadlineTimer.setSingleShot(true);
            deadlineTimer.setTimerType(Qt::PreciseTimer);
            deadlineTimer.start(int(qMin<qint64>(left, std::numeric_limits<int>::max())));
            device->setEventWake(true);
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (!alive)
                return WaitEnd::Destroyed;
            if (FCloseCount != closeCount)
                return WaitEnd::ClosedUnder;
            device->setEventWake(false);
            // Notes a hang-up, which wakes the loop like a byte but brings none.
            device->waitReadable(0);
        } else {
            device->waitReadable(int(left));
        }
    }
}

void TDVComPort::ReadRaw(QByteArray &buffer)
{
    if (FPortInUse) {
        if (FShowErrors)
            Dialogs::message(QString::fromLatin1(kInUseText));
        return;
    }
    if (!FDevice && !Open())
        return;
    FPortInUse = true;
    buffer.clear();
    const bool ok = FDevice->readWaiting(buffer, std::numeric_limits<int>::max());
    if (!ok)
        Close();
    FPortInUse = false;
    if (!ok)
        Dialogs::message(QStringLiteral("Raw read error."));
}

bool TDVComPort::writeBytes(const char *data, qint64 size)
{
    if (!FDevice && !Open())
        return false;
    const bool ok = FDevice->write(data, size, WriteTimeoutMs);
    if (FDevice->hungUp())
        Close();
    return ok;
}

bool TDVComPort::Write(const QByteArray &sData)
{
    return writeBytes(sData.constData(), sData.size());
}

bool TDVComPort::WriteRaw(const QByteArray &bData, quint32 bSize)
{
    // More bytes than the array holds would read past its end.
    if (qint64(bSize) > bData.size())
        return false;
    return writeBytes(bData.constData(), bSize);
}

bool TDVComPort::Pick()
{
    TformPickPort dialog;
    FPickPortDlg = &dialog;
    const bool keepShowErrors = FShowErrors;
    const int keepPort = FPortNumber;
    for (int n = PortNames::FirstPort; n <= PortNames::LastPort; ++n) {
        FPortNumber = n;
        FShowErrors = false;
        if (Open()) {
            const QString path = PortNames::devicePath(n);
            const QString device = QFileInfo(path).canonicalFilePath();
            dialog.addPort(n, device.isEmpty() ? path : device);
        }
    }
    // The scan's last success would otherwise stay open under a port number it does not have.
    Close();
    FShowErrors = keepShowErrors;
    FPortNumber = keepPort;
    dialog.selectPort(keepPort);

    const QPointer<TDVComPort> alive(this);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (!alive)
        return false;
    FPickPortDlg = nullptr;
    const int chosen = dialog.selectedPort();
    if (!accepted || chosen <= 0)
        return false;
    FPortNumber = chosen;
    return true;
}
