/*
 * Maps port numbers FirstPort..LastPort to device paths. With a port folder, set by setPortDir or
 * else taken from an environment variable, number n is the file COM<n> in that folder if it
 * exists. Without a folder, the system's serial ports are put in numbering order and numbered
 * consecutively from FirstPort. devicePath and devicePaths each call the other only in the branch
 * where the other does not call back, so they never recurse.
 */
#include "serial/PortNames.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSerialPortInfo>
#include <algorithm>

#include "serial/SerialDevice.h"

namespace PortNames {

namespace {

QString g_portDir;

bool isUsbAdapter(const QString &name)
{
    return name.startsWith(QLatin1String("ttyUSB")) || name.startsWith(QLatin1String("ttyACM"));
}

// "ttyS2" before "ttyS10": runs of digits compare by value.
bool naturalLess(const QString &a, const QString &b)
{
    // For example, "ttyS2" against "ttyS10" matches "ttyS", then compares the digit runs "2" and
    // "10". The shorter run is the smaller number, so the result is true. Runs equal in value,
    // such as "07" and "7", do not decide, and comparison goes on after them.
    int i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            int ie = i, je = j;
            while (ie < a.size() && a[ie].isDigit())
                ++ie;
            while (je < b.size() && b[je].isDigit())
                ++je;
            const QString da = a.mid(i, ie - i), db = b.mid(j, je - j);
            // Compare without leading zeros: longer means larger, else lexical.
            QString na = da, nb = db;
            while (na.size() > 1 && na.startsWith(QLatin1Char('0')))
                na.remove(0, 1);
            while (nb.size() > 1 && nb.startsWith(QLatin1Char('0')))
                nb.remove(0, 1);
            if (na.size() != nb.size())
                return na.size() < nb.size();
            if (na != nb)
                return na < nb;
            i = ie;
            j = je;
        } else {
            if (a[i] != b[j])
                return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    // When one name has run out, the one with less left over comes first, such as a prefix of the
    // other.
    return (a.size() - i) < (b.size() - j);
}

} // namespace

void setPortDir(const QString &dir)
{
    g_portDir = dir;
}

QString portDir()
{
    return g_portDir.isEmpty() ? qEnvironmentVariable("KORVEL_PORT_DIR") : g_portDir;
}

QString devicePath(int n)
{
    if (n < FirstPort || n > LastPort)
        return QString();
    const QString dir = portDir();
    if (!dir.isEmpty()) {
        const QString path = QDir(dir).filePath(QStringLiteral("COM%1").arg(n));
        // Only existence is checked; whether the file opens is left to the caller.
        return QFileInfo::exists(path) ? path : QString();
    }
    return devicePaths().value(n);
}

QMap<int, QString> devicePaths()
{
    QMap<int, QString> paths;
    if (!portDir().isEmpty()) {
        for (int n = FirstPort; n <= LastPort; ++n) {
            const QString path = devicePath(n);
            if (!path.isEmpty())
                paths.insert(n, path);
        }
        return paths;
    }
    QStringList names;
    QHash<QString, QString> locations;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        names << info.portName();
        locations.insert(info.portName(), info.systemLocation());
    }
    names = numberingOrder(names);
    // Ports beyond LastPort - FirstPort + 1 get no number.
    for (int i = 0; i < names.size() && FirstPort + i <= LastPort; ++i)
        paths.insert(FirstPort + i, locations.value(names.at(i)));
    return paths;
}

QString portDirProblem()
{
    const QString dir = portDir();
    if (dir.isEmpty())
        return QString();
    switch (SerialDevice::folder(dir)) {
    case SerialDevice::Folder::Usable: break;
    case SerialDevice::Folder::Missing:
        return QStringLiteral("the port folder %1 does not exist; no port will be found").arg(dir);
    case SerialDevice::Folder::NotAFolder:
        return QStringLiteral("the port folder %1 is not a folder; no port will be found").arg(dir);
    case SerialDevice::Folder::Unreadable:
        return QStringLiteral("the port folder %1 cannot be read by this user; no port will be found").arg(dir);
    }
    return QString();
}

QStringList numberingOrder(QStringList portNames)
{
    // For example, ttyS0, ttyUSB0 and ttyACM0 sort to ttyACM0, ttyUSB0, ttyS0: USB adapters come
    // first, then names are ordered by characters and digit values.
    std::sort(portNames.begin(), portNames.end(), [](const QString &a, const QString &b) {
        const bool ua = isUsbAdapter(a), ub = isUsbAdapter(b);
        if (ua != ub)
            return ua;
        return naturalLess(a, b);
    });
    return portNames;
}

} // namespace PortNames
