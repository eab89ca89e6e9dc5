#pragma once
// The scan for the laser: ports 1 to 100 in order, stopping at the first port where a laser
// of an accepted model answers. On success the port stays open on the laser.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class Communication;

struct DiscoverySteps {
    // The controller's identification: sends its own "ID" query, stores what it found and
    // returns the model text.
    std::function<QString()> parseIdn;
    // Empties the command terminal once a laser is found.
    std::function<void()> clearTerminal;
    // Whether the scan stops at a laser with this model text; the model table decides.
    std::function<bool(const QString &)> acceptsModel;
};

class DeviceDiscovery {
public:
    static constexpr int PauseMs = 100;
    static constexpr int Baud = 57600;

    // Applies the scan's port settings, then tries each port; true when a laser was found.
    // Ports whose device this user may not open are skipped and, when refusedPorts is given,
    // their numbers listed there.
    static bool FindDevice(Communication &comm, const DiscoverySteps &steps, QList<int> *refusedPorts = nullptr);
};
