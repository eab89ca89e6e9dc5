/*
 * Keeps one simulated laser server per port number, each linked into the temporary folder. Adding
 * a port first removes any laser already there, and any failure ends the test program through
 * qFatal. Every server is stopped in the destructor, before the map and the folder go.
 */
#include "SimFixture.h"

#include <QFile>
#include <QtGlobal>

SimFixture::SimFixture() = default;

SimFixture::~SimFixture()
{
    for (auto &kv : m_lasers)
        kv.second->stop();
}

QString SimFixture::portPath(int port) const
{
    return m_dir.filePath(QStringLiteral("COM%1").arg(port));
}

void SimFixture::exportPortDir() const
{
    // encodeName gives the folder in the local 8-bit file-name encoding, the form a child process
    // reads from its environment.
    qputenv("KORVEL_PORT_DIR", QFile::encodeName(portDir()));
}

sim::SimServer &SimFixture::addLaser(int port, const sim::SimConfig &config)
{
    // The old server stops first, so the new link is made where COMn is free.
    removeLaser(port);
    auto server = std::make_unique<sim::SimServer>(config);
    QString error;
    if (!m_dir.isValid())
        qFatal("SimFixture: no temporary port folder");
    if (!server->start(&error) || !server->link(portPath(port), &error))
        qFatal("SimFixture: simulated laser on COM%d: %s", port, qPrintable(error));
    sim::SimServer &ref = *server;
    // The reference taken before the move stays valid, because the map owns the server through a
    // pointer and the object does not move.
    m_lasers[port] = std::move(server);
    return ref;
}

sim::SimServer &SimFixture::addSilentPort(int port)
{
    sim::SimServer &s = addLaser(port);
    s.setSilent(true);
    return s;
}

void SimFixture::removeLaser(int port)
{
    auto it = m_lasers.find(port);
    if (it == m_lasers.end())
        return;
    it->second->stop();
    m_lasers.erase(it);
}
