// One query's round trip against the simulated laser: from the start of QueryText to its
// return, which includes the fixed 1 ms pause before every exchange.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <algorithm>
#include <vector>

#include "SimFixture.h"
#include "controller/ControllerState.h"
#include "protocol/Communication.h"
#include "serial/DVComPort.h"

// Sorts the samples and takes the one at index size/2, converted from ns to ms; for 300 samples
// that is index 150, the upper of the two middle values.
static double medianMs(std::vector<qint64> ns)
{
    std::sort(ns.begin(), ns.end());
    return ns[ns.size() / 2] / 1e6;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    SimFixture sims;
    sims.exportPortDir();
    QTextStream out(stdout);
    out << "| case | median round trip | above the 1 ms pause |\n|---|---|---|\n";
    // The unpaced pty runs first, then the same test with paced replies; each pass adds laser 1
    // and removes it at its end, so the next pass starts with a fresh one.
    for (bool paced : {false, true}) {
        sim::SimServer &laser = sims.addLaser(1);
        laser.setPacing(paced);
        TDVComPort port;
        port.SetBaud(57600);
        port.SetParity(parEven);
        port.SetEndOfResponse("\r");
        port.setShowErrors(false);
        port.SetResponseTime(1000);
        // Opens COM1, which resolves through the exported port folder to the simulated laser added
        // as 1.
        port.SetPort(1);
        port.Open();
        Communication comm(port);
        std::vector<qint64> samples;
        for (int i = 0; i < 300; ++i) {
            QElapsedTimer t;
            t.start();
            comm.QueryText(QStringLiteral("SS"));
            samples.push_back(t.nsecsElapsed());
        }
        const double ms = medianMs(samples);
        // The last column takes the fixed 1 ms pause off the median; a median of 1.250 ms shows
        // 0.250 ms.
        out << "| \"SS?\" " << (paced ? "paced at 57600 8E1" : "unpaced pty") << " | " << QString::number(ms, 'f', 3)
            << " ms | " << QString::number(ms - 1.0, 'f', 3) << " ms |\n";
        sims.removeLaser(1);
    }
    return 0;
}
