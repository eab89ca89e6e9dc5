#pragma once
// TDVComPort: owns one serial port, opened by number with fixed line settings; writes lines
// and reads a reply until an end-of-response marker arrives or the response time runs out.
// Every operating-system call for serial I/O sits behind this component (SerialDevice).
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "serial/SerialDevice.h"

class TformPickPort;

enum THandshake { hsNone, hsHardware, hsAssertAll };
enum TParity { parNone, parEven, parOdd };

class TDVComPort : public QObject {
    Q_OBJECT
public:
    explicit TDVComPort(QObject *owner = nullptr);
    ~TDVComPort() override;

    // Urgent: a read for a line that goes out ahead of everything (the stop). It may run while
    // another read handles its time-out (in its box), and a time-out ends it without
    // OnTimeout or a box.
    enum class ReadMode { Normal, Urgent };

    bool Open();
    void Close();
    void Flush();
    QByteArray Read(ReadMode mode = ReadMode::Normal);
    // Takes every byte waiting without waiting for more (the caller's buffer grows to fit).
    void ReadRaw(QByteArray &buffer);
    bool Write(const QByteArray &sData);
    bool WriteRaw(const QByteArray &bData, quint32 bSize);
    // The "Select Serial Port" dialog; true when the operator confirmed a port.
    bool Pick();

    bool AllowEvents() const { return FAllowEvents; }
    void setAllowEvents(bool on) { FAllowEvents = on; }
    int Baud() const { return FBaudRate; }
    void SetBaud(int baud);
    QByteArray EndOfResponse() const { return FEndOfResponse; }
    QByteArray EndOfResponseRaw() const { return FEndOfResponseRaw; }
    void SetEndOfResponse(const QByteArray &marker);
    THandshake Handshaking() const { return FHandshake; }
    void SetHandshaking(THandshake mode);
    TParity Parity() const { return FParity; }
    void SetParity(TParity parity);
    int InCount();
    bool State() const;
    bool InUse() const { return FPortInUse; }
    // A read is waiting for its reply's bytes right now (window events run inside that wait).
    bool Waiting() const { return FWaiting; }
    quint32 ResponseTime() const { return FResponseTime; }
    void SetResponseTime(quint32 ms);
    bool Opened() const;
    int Port() const { return FPortNumber; }
    void SetPort(int n);
    bool ShowErrors() const { return FShowErrors; }
    void setShowErrors(bool on) { FShowErrors = on; }
    bool TimedOut() const { return FTimedOut; }
    // Why the last Open() failed; meaningless after one that succeeded.
    const SerialDevice::Failure &LastOpenFailure() const { return FLastOpenFailure; }
    QByteArray Version() const { return FVersion; }
    void SetVersion(const QByteArray &) {}

    // Called on a time-out while AllowEvents is set, before any error box.
    std::function<void(TDVComPort *sender)> OnTimeout;
    // Called as soon as a read's wait for bytes ends, however it ended, before its time-out
    // handling: the moment a line asked for during the wait may go out.
    std::function<void()> OnWaitEnded;

    // Upper bound on what one read keeps; a reply that never brings its marker ends as a
    // time-out instead of growing without limit.
    static constexpr int MaxReplyBytes = 64 * 1024;
    // A write to a peer that stops reading gives up after this long and returns false.
    static constexpr int WriteTimeoutMs = 2000;

    // A read that waits with AllowEvents set runs window events, which may Close() or re-open
    // this port or schedule its destruction; the read then ends at once as a time-out, without
    // OnTimeout or a box. Destroy the component with deleteLater(), never with delete from
    // inside one of its own reads.

private:
    enum class WaitEnd { Complete, TimedOut, Overflow, HungUp, ClosedUnder, Destroyed };
    WaitEnd waitForMarker(QByteArray &result, qint64 deadline, const QPointer<TDVComPort> &alive);
    bool writeBytes(const char *data, qint64 size);

    bool FAllowEvents = false;
    int FBaudRate = 9600;
    THandshake FHandshake = hsNone;
    TParity FParity = parNone;
    QByteArray FEndOfResponse;
    QByteArray FEndOfResponseRaw;
    std::unique_ptr<SerialDevice> FDevice; // the open port, or none when closed
    SerialDevice::Failure FLastOpenFailure;
    quint64 FCloseCount = 0; // lets a waiting read see a close-and-reopen under it
    bool FPortInUse = false;
    bool FWaiting = false;
    int FPortNumber = 1;
    int FDevicePort = 0;                   // the number last opened, 0 after a failed open
    QString FDevicePath;                   // and the device it was found at
    TformPickPort *FPickPortDlg = nullptr; // alive only while Pick runs
    quint32 FResponseTime = 1000;
    bool FShowErrors = true;
    bool FTimedOut = false;
    QByteArray FVersion = "2.0.2";
};
