#pragma once
// One open serial device and the few operating-system services the port component needs.
// The platform file (SerialDevice_posix.cpp, later SerialDevice_win.cpp) holds every OS call.
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <memory>

class QObject;

class SerialDevice {
public:
    enum class Parity { None, Even, Odd };
    // None: DTR and RTS low, no flow control; Hardware: CTS/RTS flow control, DTR low;
    // AssertAll: DTR and RTS high, no flow control.
    enum class Handshake { None, Hardware, AssertAll };
    enum class WaitResult { Readable, TimedOut, HungUp };
    // Whether this user could open a device now.
    enum class Access { Ok, Busy, NoPermission, Failed };

    // What a failed open or probe found: the kind and the system's reason with the device,
    // for example "Permission denied (/dev/ttyUSB0)".
    struct Failure {
        Access access = Access::Failed;
        QString reason;
    };

    // Opens the device at path for reading and writing, exclusively: no second open of the same
    // device, from this process or another, succeeds while this one lives. Null on failure,
    // with its reason in failure when given.
    static std::unique_ptr<SerialDevice> open(const QString &path, Failure *failure = nullptr);
    // Opens and closes the device at once to learn whether this user can use it.
    static Access probe(const QString &path);

    // The USB adapter behind a device, read from the system's device tree below sysRoot;
    // every field stays empty for a device that is not on USB.
    // latencyTimerMs: how long the adapter holds a short reply before passing it on, where its
    // driver offers the setting (FTDI chips: 16 ms unless set); -1 where it does not.
    struct UsbDescription {
        QString vendorId, productId, maker, product, serial;
        int latencyTimerMs = -1;
    };
    static UsbDescription usbDescription(const QString &path, const QString &sysRoot = QStringLiteral("/sys"));
    // The name of the group that owns the device node behind path; empty when it cannot be read.
    static QString ownerGroup(const QString &path);
    // What the folder at path is to this process, with its effective user and groups: usable
    // when it may list it and open what is in it.
    enum class Folder { Usable, Missing, NotAFolder, Unreadable };
    static Folder folder(const QString &path);
    ~SerialDevice();
    SerialDevice(const SerialDevice &) = delete;
    SerialDevice &operator=(const SerialDevice &) = delete;

    // True when the device's line settings can be read (false for a file that is not a terminal).
    bool settingsReadable() const;
    // Raw 8-bit line, 1 stop bit, no parity checking on receive; false when not applied fully.
    bool configure(int baud, Parity parity, Handshake handshake);
    // Bytes received and not yet read; 0 on any error.
    int bytesWaiting() const;
    // Appends up to maxBytes of the bytes already waiting to out, never blocking for more.
    // False when the device has gone away (hung up or I/O error).
    bool readWaiting(QByteArray &out, int maxBytes);
    // Writes all bytes, giving up after timeoutMs if the line stays blocked; true when all went.
    bool write(const char *data, qint64 size, int timeoutMs);
    // Discards everything in both directions.
    void flush();
    // Sleeps in the OS until a byte is waiting, the device hangs up or timeoutMs runs out.
    WaitResult waitReadable(int timeoutMs);
    // While on, a byte waiting or a hang-up wakes this thread's event loop (the wait of
    // QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents) ends). Keep it off outside
    // a wait: a byte nobody reads would wake the loop again and again.
    void setEventWake(bool on);
    bool hungUp() const { return m_hungUp; }

private:
    explicit SerialDevice(qintptr handle);
    qintptr m_handle;
    bool m_hungUp = false;
    std::unique_ptr<QObject> m_eventWake; // made at the first wait, gone before the handle
};
