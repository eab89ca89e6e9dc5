/*
 * Serves one pseudo-terminal on its own thread: serve reads what the port wrote, cuts it into
 * lines, records each line and answers it from the script table or from the simulator's laser
 * state. The mutex guards the table, the recorded lines and the laser state, so the test thread
 * may call script and lines while serve runs. The destructor stops and joins the thread before any
 * member is destroyed.
 */
#include "ScriptedLaser.h"

#include "SimLaserState.h"

ScriptedLaser::ScriptedLaser(const QString &portDir, int port, const sim::SimConfig &config)
    : m_peer(portDir, port), m_state(std::make_unique<sim::SimLaserState>(config))
{
    m_thread = std::thread([this] { serve(); });
}

ScriptedLaser::~ScriptedLaser()
{
    m_stop = true;
    m_thread.join();
}

void ScriptedLaser::script(const QByteArray &lineWithoutPrefix, std::optional<QByteArray> reply)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scripted.insert(lineWithoutPrefix, reply);
}

QList<QByteArray> ScriptedLaser::lines() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
}

void ScriptedLaser::serve()
{
    QByteArray pending;
    while (!m_stop) {
        // received waits at most 20 ms, so m_stop is checked about that often.
        pending += m_peer.received(20);
        for (;;) {
            // CR is the line end whenever the buffer holds one; LF counts only when no CR is
            // there. For "A\r\nB\r", the first cut gives "A", then the LF starts the next piece
            // "\nB" and is dropped below.
            const int end = pending.indexOf('\r') >= 0 ? pending.indexOf('\r') : pending.indexOf('\n');
            if (end < 0)
                break;
            QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            if (line.startsWith('\n'))
                line.remove(0, 1);
            // Empty pieces, such as the one between CR CR, are neither recorded nor answered.
            if (line.isEmpty())
                continue;
            std::optional<QByteArray> reply;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_lines.append(line);
                // Script keys carry no prefix, so ";LA:CFG?" and "CFG?" both match "CFG?"; the
                // laser state still gets the full line.
                const QByteArray bare = line.startsWith(";LA:") ? line.mid(4) : line;
                if (m_scripted.contains(bare))
                    reply = m_scripted.value(bare);
                else
                    reply = m_state->handleLine(line);
            }
            // The reply is sent outside the lock, so a blocked pty does not hold up script() or
            // lines(). nullopt sends nothing; a scripted empty reply still sends a lone CR.
            if (reply)
                m_peer.send(*reply + '\r');
        }
    }
}
