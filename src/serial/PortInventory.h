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
    SerialDevice::Access access = SerialDevice::Access::Failed;
};

namespace PortInventory {

// Ports in number order; sysRoot is where the system's device tree is read.
QList<PortEntry> list(const QString &sysRoot = QStringLiteral("/sys"));
// One line per entry in aligned columns under a heading, or a line saying there is no port.
QString table(const QList<PortEntry> &entries);
QString accessText(SerialDevice::Access access);
// What to do about devices this user may not open; empty when the list is.
QString noPermissionAdvice(const QStringList &devices);

} // namespace PortInventory
