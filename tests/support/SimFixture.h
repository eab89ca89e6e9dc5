#pragma once
// Simulated lasers in a private port folder: each laser's pty is linked as DIR/COMn, so the
// panel (PortNames::setPortDir or KORVEL_PORT_DIR) finds it as port n. Tests and benchmarks
// start their lasers here and nowhere else.
//
//   SimFixture fx;
//   sim::SimServer &sim = fx.addLaser(3, config);   // started and linked as COM3
//   PortNames::setPortDir(fx.portDir());             // or fx.exportPortDir()
//
// Every laser is stopped (and its link removed) when the fixture goes.
#include "SimServer.h"

#include <QString>
#include <QTemporaryDir>
#include <map>
#include <memory>

class SimFixture {
public:
    SimFixture();
    ~SimFixture();
    SimFixture(const SimFixture &) = delete;
    SimFixture &operator=(const SimFixture &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString portDir() const { return m_dir.path(); }
    QString portPath(int port) const;
    // Sets KORVEL_PORT_DIR to the port folder for this process (and its children).
    void exportPortDir() const;

    // Starts a laser and links it as COM<port>; aborts the test program when that fails.
    // A second laser on the same port replaces the first.
    sim::SimServer &addLaser(int port, const sim::SimConfig &config = sim::SimConfig());
    // A port whose device never answers (a started laser with the silent fault).
    sim::SimServer &addSilentPort(int port);
    bool hasLaser(int port) const { return m_lasers.count(port) != 0; }
    sim::SimServer &laser(int port) { return *m_lasers.at(port); }
    const sim::SimServer &laser(int port) const { return *m_lasers.at(port); }
    void removeLaser(int port);

private:
    QTemporaryDir m_dir;
    std::map<int, std::unique_ptr<sim::SimServer>> m_lasers;
};
