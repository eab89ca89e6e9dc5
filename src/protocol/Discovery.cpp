/*
 * Sets the port up for a quick scan (baud, CR as the reply's end, no window events, no error
 * dialogs, the short scan response time), then opens each port number from PortNames::FirstPort to
 * LastPort in turn. On each open port it sends two setup lines and asks "ID"; any answer is handed
 * to parseIdn and acceptsModel. The first accepted port stays open and clearTerminal runs; every
 * other opened port is closed first.
 */
#include "protocol/Discovery.h"

#include <QThread>

#include "protocol/Communication.h"
#include "protocol/ResponseTimes.h"
#include "serial/DVComPort.h"
#include "serial/PortNames.h"

bool DeviceDiscovery::FindDevice(Communication &comm, const DiscoverySteps &steps, QList<int> *refusedPorts)
{
    TDVComPort &port = comm.port();
    port.SetBaud(Baud);
    port.SetEndOfResponse(QByteArray("\r"));
    port.setAllowEvents(false);
    port.setShowErrors(false);
    port.SetResponseTime(ResponseTimes::ScanMs);

    // The pauses must not run window events: the scan happens before the window is ready.
    const auto pause = [] { QThread::msleep(PauseMs); };

    for (int n = PortNames::FirstPort; n <= PortNames::LastPort; ++n) {
        port.SetPort(n);
        // Any port that fails to open is skipped, but only a permission refusal is recorded.
        if (!port.Open()) {
            if (refusedPorts && port.LastOpenFailure().access == SerialDevice::Access::NoPermission)
                *refusedPorts << n;
            continue;
        }

        pause();
        comm.SendCommand(QStringLiteral(";LC:SEC 4061739"));
        pause();
        comm.SendCommandReply(QStringLiteral("EC 0"));
        if (!comm.QueryText(QStringLiteral("ID")).isEmpty()) {
            const QString model = steps.parseIdn ? steps.parseIdn() : QString();
            // Without an acceptsModel step no port is ever accepted.
            if (steps.acceptsModel && steps.acceptsModel(model)) {
                if (steps.clearTerminal)
                    steps.clearTerminal();
                return true;
            }
        }
        port.Close();
    }
    return false;
}
