#pragma once
// Stands in for the main window below the transactions: records the terminal lines and what a
// time-out asked of the window.
#include <QColor>
#include <QList>
#include <QString>
#include <functional>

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
    void ExitApp() override
    {
        ++exits;
        if (onExit)
            onExit();
    }
};
