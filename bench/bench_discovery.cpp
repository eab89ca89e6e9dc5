// Time of a full scan of ports 1 to 100 that finds nothing, with k silent ports that open,
// against the k x 0.5 s that the scan is allowed; a flooding port is measured alongside.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <vector>

#include "SimFixture.h"
#include "controller/ControllerState.h"
#include "controller/Identification.h"
#include "protocol/Communication.h"
#include "protocol/Discovery.h"
#include "serial/DVComPort.h"
#include "serial/PortNames.h"

namespace {

struct Row {
    QString devices;
    int openable = 0;
    double medianMs = 0;
    double allowedMs = 0;
};

double scanMs(int silent, bool flood)
{
    SimFixture sims;
    PortNames::setPortDir(sims.portDir());
    const int count = silent + (flood ? 1 : 0);
    for (int i = 0; i < count; ++i) {
        // Spread over the range so that every part of the scan is crossed.
        sim::SimServer &s = sims.addSilentPort(10 + i * 30);
        if (flood && i == count - 1)
            s.setFlood(true);
    }

    CS().reset();
    TDVComPort port;
    Communication comm(port);
    DiscoverySteps steps;
    steps.parseIdn = [&comm] {
        DeviceIdentification::ParseIDN(comm);
        return CS().DeviceModel;
    };
    steps.acceptsModel = isAcceptedModel;
    QElapsedTimer t;
    t.start();
    const bool found = DeviceDiscovery::FindDevice(comm, steps);
    const double ms = t.nsecsElapsed() / 1e6;
    if (found)
        qFatal("a scan over silent ports found a laser");
    PortNames::setPortDir(QString());
    return ms;
}

Row measure(int silent, bool flood, int runs)
{
    std::vector<double> times;
    for (int r = 0; r < runs; ++r)
        times.push_back(scanMs(silent, flood));
    std::sort(times.begin(), times.end());
    Row row;
    row.openable = silent + (flood ? 1 : 0);
    row.devices = flood ? QString("%1 silent + 1 flooding").arg(silent) : QString("%1 silent").arg(silent);
    row.medianMs = times[times.size() / 2];
    // A silent port may cost 500 ms; one that answers "ID" (the flood does) up to 600 ms.
    row.allowedMs = silent * 500.0 + (flood ? 600.0 : 0.0);
    return row;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = 3;
    std::vector<Row> rows;
    for (int k : {0, 1, 3})
        rows.push_back(measure(k, false, runs));
    rows.push_back(measure(1, true, runs));

    QTextStream out(stdout);
    out << "Scan of ports 1 to 100 finding nothing (median of " << runs << " runs)\n";
    out << QString("%1 %2 %3 %4\n").arg("devices", -24).arg("scan ms", 10).arg("allowed ms", 11).arg("ratio", 7);
    for (const Row &r : rows) {
        const QString ratio = r.allowedMs > 0 ? QString::number(r.medianMs / r.allowedMs, 'f', 2) : QString("-");
        out << QString("%1 %2 %3 %4\n")
                   .arg(r.devices, -24)
                   .arg(r.medianMs, 10, 'f', 1)
                   .arg(r.allowedMs, 11, 'f', 0)
                   .arg(ratio, 7);
    }
    return 0;
}
