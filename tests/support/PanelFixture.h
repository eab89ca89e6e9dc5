#pragma once
// A main window running against simulated lasers over real pseudo-terminals: a private port
// folder where each laser is COMn, the dialog seam answering from a script, and a clean
// controller state before and after.
#include <vector>

#include "SimFixture.h"
#include "app/CommandLine.h"
#include "base/Dialogs.h"
#include "ScriptedDialogs.h"

class TMainForm;

class PanelFixture {
public:
    PanelFixture();
    ~PanelFixture();
    PanelFixture(const PanelFixture &) = delete;
    PanelFixture &operator=(const PanelFixture &) = delete;

    // Starts a simulated laser and links it as COM<port>; laser(i) is the i-th one added.
    sim::SimServer &addLaser(int port, const sim::SimConfig &config = sim::SimConfig());
    sim::SimServer &laser(int index = 0) { return m_sims.laser(m_ports.at(index)); }
    QString portDir() const { return m_sims.portDir(); }

    // Options from a command line, with the status timer too slow to poll on its own, for tests
    // that run every poll themselves.
    static CommandLineOptions withoutTimedPolls(const QStringList &args = QStringList());

    // Creates the main window and runs its start-up (the scan, the load, the timers).
    TMainForm &start(const CommandLineOptions &options = CommandLineOptions());
    TMainForm &form() { return *m_form; }
    // The program as a restart leaves it: the old window is gone, state starts clean, and a
    // new window starts on the same port folder.
    TMainForm &restart(const CommandLineOptions &options = CommandLineOptions());
    bool started() const { return m_form != nullptr; }

    // Runs one status poll now, as the status timer would.
    void poll();
    // Runs task runs until the queue is empty and no job is pending (false on a time-out).
    bool drainTasks(int timeoutMs = 5000);
    // Lines the laser received since the last clear, without CR LF.
    QList<QByteArray> wire() const;
    void clearWire();

    Dialogs::ScriptedDialogProvider dialogs;
    int restarts = 0;

private:
    SimFixture m_sims;
    std::vector<int> m_ports; // in the order the lasers were added
    TMainForm *m_form = nullptr;
};
