#pragma once
// The text control interface of the simulator: one command per line, the same grammar on
// korvel-sim's stdin, in its --fault options and for tests (controlHelp() lists it).
#include <QByteArray>
#include <QString>

namespace sim {

class SimServer;

struct ControlResult {
    bool ok = true;
    QString message;   // what to print (may be empty)
    bool quit = false; // "quit" / "exit"
};

ControlResult applyControl(SimServer &server, const QByteArray &line);
QString controlHelp();

} // namespace sim
