#pragma once
// A simulated laser whose reply to chosen queries is scripted: odd, empty or missing answers
// that the simulator itself never gives. Every other line is answered by the simulator's own
// laser state. It sits on a pseudo-terminal linked as DIR/COMn, like any laser of the tests.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "PtyPeer.h"
#include "SimConfig.h"

namespace sim { class SimLaserState; }

class ScriptedLaser {
public:
    ScriptedLaser(const QString &portDir, int port, const sim::SimConfig &config = sim::SimConfig());
    ~ScriptedLaser();
    ScriptedLaser(const ScriptedLaser &) = delete;
    ScriptedLaser &operator=(const ScriptedLaser &) = delete;

    bool isValid() const { return m_peer.isValid(); }
    // The reply to a line such as "CFG?" (prefix left out); std::nullopt: no reply at all.
    void script(const QByteArray &lineWithoutPrefix, std::optional<QByteArray> reply);
    // Lines received, without CR LF.
    QList<QByteArray> lines() const;

private:
    void serve();

    PtyPeer m_peer;
    std::unique_ptr<sim::SimLaserState> m_state;
    mutable std::mutex m_mutex;
    QHash<QByteArray, std::optional<QByteArray>> m_scripted;
    QList<QByteArray> m_lines;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
