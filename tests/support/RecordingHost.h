#pragma once
// Stands in for the main window below the transactions: records the terminal lines and what a
// time-out asked of the window.
#include <QColor>
#include <QList>
#include <QString>
#include <functional>

#include "controller/ControllerState.h"
#include "protocol/Communication.h"

class RecordingHost : public CommunicationHost {
public:
    struct Line {
        QString text;
        QColor colour;
    };
    QList<Line> terminal;
    int statusStops = 0, statusStarts = 0, restarts = 0, exits = 0;
    std::function<void()> onExit;

    void appendTerminalLine(const QString &text, const QColor &colour) override { terminal.append({text, colour}); }
    void stopStatusTimer() override { ++statusStops; }
    void startStatusTimer() override { ++statusStarts; }
    void RestartApp() override { ++restarts; }
    // The program's state as the main window would report it.
    LinkGate gate() const override
    {
        const ControllerState &cs = CS();
        return LinkGate{cs.Ending, cs.DemoMode, cs.Closing, cs.SuppressCommands};
    }
    TextLogFile *commLog() override { return CS().CommLogEnabled && !CS().Ending ? &CS().CommLogFile : nullptr; }
    void ExitApp() override
    {
        ++exits;
        if (onExit)
            onExit();
    }
};
