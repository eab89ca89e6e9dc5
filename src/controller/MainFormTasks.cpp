// The command queue and the task run that sends it between status polls.
#include "controller/MainForm.h"

#include <QTimer>
#include <utility>

#include "controller/ControllerState.h"
#include "protocol/LineRules.h"
#include "serial/DVComPort.h"

void TMainForm::QueuedCommandToPort(const QString &line, bool raw)
{
    ControllerState &cs = CS();
    if (cs.SuppressCommands || cs.Ending)
        return;
    cs.TaskQueue.append(QueuedLine{line, raw, m_queueTicket, m_queueSource});
    if (m_queueTicket)
        ++m_linesTicketed;
    cs.TaskQueued = true;
    scheduleTaskRun();
}

void TMainForm::ticketPendingJob()
{
    if (m_queueTicket == 0 || m_pendingJobTickets.contains(m_queueTicket))
        return;
    m_pendingJobTickets.append(m_queueTicket);
    ++m_linesTicketed;
}

int TMainForm::queueWithTicket(quint64 ticket, quint64 source, const std::function<void()> &change)
{
    m_queueTicket = ticket;
    m_queueSource = source;
    m_linesTicketed = 0;
    change();
    m_queueTicket = 0;
    m_queueSource = 0;
    return m_linesTicketed;
}

QueuedLine TMainForm::takeNextInTurn()
{
    QList<QueuedLine> &queue = CS().TaskQueue;
    // The source after the last one served, or the first again once every source had its turn.
    bool later = false, any = false;
    quint64 next = 0, first = 0;
    for (const QueuedLine &line : std::as_const(queue)) {
        if (!any || line.source < first)
            first = line.source;
        any = true;
        if (line.source > m_lastSourceServed && (!later || line.source < next)) {
            next = line.source;
            later = true;
        }
    }
    m_lastSourceServed = later ? next : first;
    for (qsizetype i = 0; i < queue.size(); ++i) {
        if (queue.at(i).source == m_lastSourceServed)
            return queue.takeAt(i);
    }
    return queue.takeFirst();
}

void TMainForm::exchangeTimedOut()
{
    // The client hears of its time-out now, not after the box the time-out opens.
    if (m_lineInFlight == 0 || m_lineInFlightTold)
        return;
    m_lineInFlightTold = true;
    emit queuedLineDone(m_lineInFlight, LineRules::maskSecret(comm().LastSentLine()), QString(),
                        int(LineEnd::TimedOut));
}

bool TMainForm::taskWorkPending() const
{
    const ControllerState &cs = CS();
    return cs.TaskQueued || !cs.TaskQueue.isEmpty() || cs.RestoreBinPending || cs.RefreshPending ||
           cs.LaserEnablePending || cs.Closing;
}

// The task timer runs only while there is work, so an idle panel is not woken. Nothing is left
// behind with the timer stopped: a run in progress, and a poll holding runs off, look for work
// again at their end; a read that holds runs off is retried every TaskTimerInterval.
void TMainForm::scheduleTaskRun()
{
    const ControllerState &cs = CS();
    if (cs.Ending || cs.TasksRunning || cs.StatusUpdateRunning || TaskTimer->isActive() || !taskWorkPending())
        return;
    // Started afresh the run comes at the next turn of the event loop, after the handler that
    // queued, so all its lines go in one drain; a running timer is not restarted, so a stream
    // of changes cannot hold the run off.
    TaskTimer->start(0);
}

void TMainForm::ProcessTasks()
{
    ControllerState &cs = CS();
    TaskTimer->stop();
    if (cs.Ending)
        return;
    // The poll starts the run at its end.
    if (cs.StatusUpdateRunning)
        return;
    // A drain never starts while a read waits (a direct exchange such as the energy-mode
    // read-back), since a refused exchange would lose its line.
    if (cs.TasksRunning || ComPort->InUse()) {
        TaskTimer->start(TaskTimerInterval);
        return;
    }
    cs.TasksRunning = true;

    if (cs.RestoreBinPending || cs.RefreshPending) {
        StatusTimer->stop();
        QString line, reply;
        Communication::Exchange outcome = Communication::Exchange::Answered;
        if (cs.RestoreBinPending) {
            const QString restore = QStringLiteral("RC ") + QString::number(cs.RestoreBinNumber);
            reply = comm().SendCommandReply(restore);
            outcome = comm().LastExchange();
            line = outcome == Communication::Exchange::NotSent ? restore : comm().LastSentLine();
        }
        Initialize();
        cs.RestoreBinPending = false;
        cs.RefreshPending = false;
        startStatusTimer();
        // A request that asked for the job learns its end like one whose lines were queued.
        for (const quint64 ticket : std::exchange(m_pendingJobTickets, {}))
            emit queuedLineDone(ticket, line, reply, int(outcome));
    }

    if (cs.LaserEnablePending && !cs.Ending) {
        UnlockLaser();
        cs.LaserEnablePending = false;
    }

    // Lines queued while the drain sends (by handlers run during its reads) join the end of
    // the queue and go out in the same drain; each keeps its own kind.
    while (cs.TaskQueued && !cs.Ending) {
        while (!cs.TaskQueue.isEmpty() && !cs.Ending) {
            const QueuedLine next = takeNextInTurn();
            m_lineInFlight = next.ticket;
            m_lineInFlightTold = false;
            const QString reply = next.raw ? comm().SendCommand(next.text) : comm().SendCommandReply(next.text);
            if (next.ticket && !m_lineInFlightTold) {
                const Communication::Exchange outcome = comm().LastExchange();
                const QString sent = LineRules::maskSecret(
                    outcome == Communication::Exchange::NotSent ? next.text : comm().LastSentLine());
                emit queuedLineDone(next.ticket, sent, reply, int(outcome));
            }
            m_lineInFlight = 0;
        }
        cs.TerminalCommandPending = false;
        cs.TaskQueued = !cs.TaskQueue.isEmpty();
    }

    if (cs.Closing && !cs.Ending) {
        // The stop is the last line the laser gets; the closing request sent one ahead of the
        // queue already, which stays the last when nothing went out after it.
        if (!m_closingStopSent || comm().LinesWritten() != m_linesAtClosingStop)
            comm().SendCommandReply(QStringLiteral("FL 0"));
        ExitApp();
        return;
    }
    if (cs.Ending)
        return;
    cs.TasksRunning = false;
    scheduleTaskRun();
    if (!cs.StatusUpdateRunning)
        emit becameIdle();
}
