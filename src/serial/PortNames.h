#pragma once
// The rule that maps the program's port numbers 1 to 100 onto this system's devices.
// With a port folder (command-line option --port-dir or KORVEL_PORT_DIR) port n is the file
// DIR/COMn; otherwise port n is the n-th serial device the system lists, USB adapters first.
#include <QMap>
#include <QString>
#include <QStringList>

namespace PortNames {

constexpr int FirstPort = 1;
constexpr int LastPort = 100;

// Set from the command line; an empty folder falls back to KORVEL_PORT_DIR, then to the list.
void setPortDir(const QString &dir);
QString portDir();
// The device path behind port n, or empty when there is none.
QString devicePath(int n);
// Every port number that has a device, with its path.
QMap<int, QString> devicePaths();
// Why the port folder in force cannot hold ports (it is missing, not a folder or unreadable); empty when
// it can or when there is none.
QString portDirProblem();
// The order in which the system's serial devices get numbers: USB adapters (ttyUSB*, ttyACM*)
// first, then the rest, each group by name with digit runs compared by value.
QStringList numberingOrder(QStringList portNames);

} // namespace PortNames
