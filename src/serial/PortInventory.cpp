/*
 * Turns port numbers into PortEntry records (device path, USB description, owning group) and
 * renders them as a plain-text report with advice. list takes its numbers from PortNames in
 * ascending order, since they are map keys, and then probes each device for access. describe does
 * not probe, so its entries keep access Failed, which is shown as "cannot open". table passes the
 * refused entries to noPermissionAdvice and all entries to latencyAdvice.
 */
#include "serial/PortInventory.h"

#include <QFileInfo>

#include <algorithm>

#include "serial/PortNames.h"

namespace PortInventory {

QList<PortEntry> describe(const QList<int> &numbers, const QString &sysRoot)
{
    QList<PortEntry> entries;
    for (const int n : numbers) {
        PortEntry e;
        e.number = n;
        // A number with no device gets an empty path here, yet it still becomes an entry.
        e.device = PortNames::devicePath(n);
        e.usb = SerialDevice::usbDescription(e.device, sysRoot);
        e.group = SerialDevice::ownerGroup(e.device);
        entries << e;
    }
    return entries;
}

QList<PortEntry> list(const QString &sysRoot)
{
    QList<PortEntry> entries = describe(PortNames::devicePaths().keys(), sysRoot);
    for (PortEntry &e : entries)
        e.access = SerialDevice::probe(e.device);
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
    // Failed, and any value outside the enum, fall through to this text.
    return QStringLiteral("cannot open");
}

QString table(const QList<PortEntry> &entries)
{
    if (entries.isEmpty())
        return QStringLiteral("No serial port found.\n");
    QList<QStringList> rows;
    rows << QStringList{"port", "device", "usb id", "maker", "product", "serial", "latency", "access"};
    QList<PortEntry> refused;
    for (const PortEntry &e : entries) {
        // The id and latency cells stay empty when the adapter reports no vendor id or a negative
        // latency.
        const QString id = e.usb.vendorId.isEmpty() ? QString() : e.usb.vendorId + QLatin1Char(':') + e.usb.productId;
        const QString latency =
            e.usb.latencyTimerMs < 0 ? QString() : QStringLiteral("%1 ms").arg(e.usb.latencyTimerMs);
        rows << QStringList{QStringLiteral("COM%1").arg(e.number),
                            e.device,
                            id,
                            e.usb.maker,
                            e.usb.product,
                            e.usb.serial,
                            latency,
                            accessText(e.access)};
        if (e.access == SerialDevice::Access::NoPermission)
            refused << e;
    }
    // Each column is as wide as its longest cell, heading included. Every cell but the last is
    // padded two past that width, so lines carry no trailing spaces. For example, port cells
    // "port", "COM1" and "COM12" give width 5, and each is padded to 7.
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
    out += latencyAdvice(entries);
    return out;
}

namespace {

// Installed with the package; it also sets the adapter's latency timer.
const char *const UdevRuleExample = "/usr/share/doc/korvel-panel/examples/99-korvel.rules";

QString portLabel(const PortEntry &e)
{
    return QStringLiteral("%1 (COM%2)").arg(e.device).arg(e.number);
}

QString labels(const QList<PortEntry> &entries)
{
    QStringList names;
    for (const PortEntry &e : entries)
        names << portLabel(e);
    return names.join(QStringLiteral(", "));
}

} // namespace

QString noPermissionAdvice(const QList<PortEntry> &refused)
{
    QList<PortEntry> dialout, other;
    // Devices owned by dialout share one sentence. Every other device gets its own paragraph
    // naming its group, or "(unknown)" when the group is empty. An empty list gives no parts and
    // an empty string.
    for (const PortEntry &e : refused)
        (e.group == QLatin1String("dialout") ? dialout : other) << e;
    QStringList parts;
    if (!dialout.isEmpty())
        parts << QStringLiteral("This user may not open %1.\n\rAdd the user to the dialout group "
                                "(sudo usermod -aG dialout $USER) and log in again.")
                     .arg(labels(dialout));
    for (const PortEntry &e : other)
        parts << QStringLiteral("This user may not open %1, which belongs to the group %2.\n\rThe dialout "
                                "group would not help: ask the administrator for access, for example a "
                                "udev rule like %3.")
                     .arg(portLabel(e), e.group.isEmpty() ? QStringLiteral("(unknown)") : e.group,
                          QLatin1String(UdevRuleExample));
    return parts.join(QStringLiteral("\n\r"));
}

QString latencyAdvice(const QList<PortEntry> &entries)
{
    QString out;
    for (const PortEntry &e : entries) {
        // Adapters at or below the threshold get no line, and so do those with no reading (a
        // negative value).
        if (e.usb.latencyTimerMs <= LatencyTimerWarnMs)
            continue;
        // Resolving links gives the device node's own name for the sysfs path; for example, a link
        // to /dev/ttyUSB0 gives ttyUSB0. When resolving fails, the given path's file name is used.
        const QString node = QFileInfo(e.device).canonicalFilePath();
        const QString tty = QFileInfo(node.isEmpty() ? e.device : node).fileName();
        out += QStringLiteral("%1: the adapter holds each reply up to %2 ms (its latency timer), which slows "
                              "every exchange; set it to 1 ms: echo 1 | sudo tee "
                              "/sys/class/tty/%3/device/latency_timer (for good: %4)\n")
                   .arg(portLabel(e))
                   .arg(e.usb.latencyTimerMs)
                   .arg(tty, QLatin1String(UdevRuleExample));
    }
    return out;
}

} // namespace PortInventory
