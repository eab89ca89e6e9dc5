// The command queue and the task run that sends it between status polls.
#include "controller/DVKorvel.h"

#include <QTimer>

#include "controller/ControllerState.h"
#include "serial/DVComPort.h"

void TMainForm::QueuedCommandToPort(const QString &line, bool raw)
{
    ControllerState &cs = CS();
    if (cs.SuppressCommands || cs.Ending)
        return;
    cs.TaskQueue.append(QueuedLine{line, raw});
    cs.TaskQueued = true;
    TaskTimer->start();
}

void TMainForm::ProcessTasks()
{
    ControllerState &cs = CS();
    TaskTimer->stop();
    if (cs.Ending)
        return;
    // A drain never starts while a read waits (a direct exchange such as the energy-mode
    // read-back), since a refused exchange would lose its line.
    if (cs.StatusUpdateRunning || cs.TasksRunning || ComPort->InUse()) {
        TaskTimer->start();
        return;
    }
    cs.TasksRunning = true;

    if (cs.RestoreBinPending || cs.RefreshPending) {
        StatusTimer->stop();
        if (cs.RestoreBinPending)
            comm().SendCommandReply(QStringLiteral("RC ") + QString::number(cs.RestoreBinNumber));
        Initialize();
        cs.RestoreBinPending = false;
        cs.RefreshPending = false;
        startStatusTimer();
    }

    if (cs.LaserEnablePending && !cs.Ending) {
        UnlockLaser();
        cs.LaserEnablePending = false;
    }

    // Lines queued while the drain sends (by handlers run during its reads) join the end of
    // the queue and go out in the same drain; each keeps its own kind.
    while (cs.TaskQueued && !cs.Ending) {
        while (!cs.TaskQueue.isEmpty() && !cs.Ending) {
            const QueuedLine next = cs.TaskQueue.takeFirst();
            if (next.raw)
                comm().SendCommand(next.text);
            else
                comm().SendCommandReply(next.text);
        }
        cs.TerminalCommandPending = false;
        cs.TaskQueued = !cs.TaskQueue.isEmpty();
    }

    if (cs.Closing && !cs.Ending) {
        comm().SendCommandReply(QStringLiteral("FL 0"));
        ExitApp();
        return;
    }
    if (cs.Ending)
        return;
    cs.TasksRunning = false;
    TaskTimer->start();
}
