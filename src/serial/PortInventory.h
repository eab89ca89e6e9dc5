#pragma once
// Every port number that has a device, with its USB adapter and whether this user may open
// it: what "--list-ports" prints and what the scan tells when permissions keep it out.
#include <QList>
#include <QString>
#include <QStringList>

#include "serial/SerialDevice.h"

struct PortEntry {
    int number = 0;
    QString device;
    SerialDevice::UsbDescription usb;
    QString group; // the group that owns the device node
    SerialDevice::Access access = SerialDevice::Access::Failed;
};

namespace PortInventory {

// An adapter that holds replies longer than this is worth a warning: the poll's fifteen or so
// exchanges each wait for it.
constexpr int LatencyTimerWarnMs = 2;

// Ports in number order, each tried for access; sysRoot is where the system's device tree is read.
QList<PortEntry> list(const QString &sysRoot = QStringLiteral("/sys"));
// The given port numbers described as list() does, without trying them.
QList<PortEntry> describe(const QList<int> &numbers, const QString &sysRoot = QStringLiteral("/sys"));
// One line per entry in aligned columns under a heading, or a line saying there is no port;
// then the advice for refused devices and slow adapters.
QString table(const QList<PortEntry> &entries);
QString accessText(SerialDevice::Access access);
// What to do about devices this user may not open: join dialout where that group owns the
// device, else what would help instead. Empty when the list is.
QString noPermissionAdvice(const QList<PortEntry> &refused);
// One line per USB adapter whose latency timer is above LatencyTimerWarnMs; empty when none is.
QString latencyAdvice(const QList<PortEntry> &entries);

} // namespace PortInventory
