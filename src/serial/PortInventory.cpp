#include "serial/PortInventory.h"

#include <algorithm>

#include "serial/PortNames.h"

namespace PortInventory {

QList<PortEntry> list(const QString &sysRoot)
{
    QList<PortEntry> entries;
    const QMap<int, QString> devices = PortNames::devicePaths();
    for (auto it = devices.cbegin(); it != devices.cend(); ++it) {
        PortEntry e;
        e.number = it.key();
        e.device = it.value();
        e.usb = SerialDevice::usbDescription(e.device, sysRoot);
        e.access = SerialDevice::probe(e.device);
        entries << e;
    }
    return entries;
}

QString accessText(SerialDevice::Access access)
{
    switch (access) {
    case SerialDevice::Access::Ok: return QStringLiteral("ok");
    case SerialDevice::Access::Busy: return QStringLiteral("busy");
    case SerialDevice::Access::NoPermission: return QStringLiteral("no permission");
    case SerialDevice::Access::Failed: break;
    }
    return QStringLiteral("cannot open");
}

QString table(const QList<PortEntry> &entries)
{
    if (entries.isEmpty())
        return QStringLiteral("No serial port found.\n");
    QList<QStringList> rows;
    rows << QStringList{"port", "device", "usb id", "maker", "product", "serial", "access"};
    QStringList refused;
    for (const PortEntry &e : entries) {
        const QString id = e.usb.vendorId.isEmpty() ? QString() : e.usb.vendorId + QLatin1Char(':') + e.usb.productId;
        rows << QStringList{QStringLiteral("COM%1").arg(e.number),
                            e.device,
                            id,
                            e.usb.maker,
                            e.usb.product,
                            e.usb.serial,
                            accessText(e.access)};
        if (e.access == SerialDevice::Access::NoPermission)
            refused << e.device;
    }
    QList<int> widths(rows.first().size(), 0);
    for (const QStringList &row : rows)
        for (int c = 0; c < row.size(); ++c)
            widths[c] = std::max<int>(widths[c], row.at(c).size());
    QString out;
    for (const QStringList &row : rows) {
        QString line;
        for (int c = 0; c < row.size(); ++c)
            line += c + 1 < row.size() ? row.at(c).leftJustified(widths[c] + 2) : row.at(c);
        out += line + QLatin1Char('\n');
    }
    if (!refused.isEmpty())
        out += noPermissionAdvice(refused).replace(QLatin1Char('\r'), QString()) + QLatin1Char('\n');
    return out;
}

QString noPermissionAdvice(const QStringList &devices)
{
    if (devices.isEmpty())
        return QString();
    return QStringLiteral("This user may not open %1.\n\rAdd the user to the dialout group "
                          "(sudo usermod -aG dialout $USER) and log in again.")
        .arg(devices.join(QStringLiteral(", ")));
}

} // namespace PortInventory
