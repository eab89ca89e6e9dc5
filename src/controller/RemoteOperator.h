#pragma once
// What a program outside the panel may do to the laser: the operator's own steps on the
// main window's controls (so every guard, the queue, the terminal and the log apply), and
// read-outs of the state the panel already holds. Requests never talk to the port
// themselves; their lines join the command queue, and each request's lines carry a ticket
// under which their replies come back.
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>

#include "protocol/Communication.h"

class TMainForm;

class RemoteOperator : public QObject {
    Q_OBJECT
public:
    // How a step ended: its lines answered; one timed out; one could not be sent; one was
    // dropped unsent because a stop came first; the laser refused one ("ERR" or "?").
    enum class Outcome { Answered, TimedOut, NotSent, Stopped, Refused };
    enum class Refusal { None, UnknownSetting, NotOffered, ControlDisabled, BadValue, Locked, NotReadyToFire };

    // What a step left to wait for: ticket 0 means it queued nothing and is finished.
    struct Step {
        Refusal refusal = Refusal::None;
        quint64 ticket = 0;
        QVariant value{};   // what the control shows afterwards (set only)
        int lines = 0;      // lines it put on the way to the laser
    };

    explicit RemoteOperator(TMainForm &form, QObject *parent = nullptr);

    bool demoMode() const;
    // A closing request came; the laser is stopped and the program ends soon.
    bool closing() const;
    // The program is ending: the port and the files are closed.
    bool ended() const;
    // A poll, a task run or a read is in progress: requests wait until becameIdle.
    bool busy() const;
    // The busy spell is a poll or a task run, whose end raises becameIdle.
    bool idleWillBeSignalled() const;
    // True once a poll has run to its end.
    bool hasPolled() const { return m_lastPoll.isValid(); }

    QVariantMap identity() const;
    // The values of the last poll, as the window shows them for this model.
    QVariantMap status() const;
    QVariantMap settings() const;

    // The operator's change of the named control; value is a number, an item index or a bool,
    // brought to what the control can hold as typing it would. client numbers the requester,
    // whose lines take their turn in the queue beside the operator's and other clients'.
    Step set(const QString &name, const QVariant &value, quint64 client);
    // A line as typed into the command terminal.
    Step send(const QString &line, quint64 client);
    // The Stop button: "FL 0" goes out ahead of everything waiting.
    Step stop(quint64 client);
    Step enable(bool on, quint64 client);
    // single chooses "Single Shot" in the pulse-mode selector first.
    Step fire(bool single, quint64 client);

signals:
    void pollFinished();
    void faultReported(const QString &text);
    void wireLine(bool sent, const QString &time, const QString &line);
    // Every line of the ticket went out; line and reply are the last one's, outcome the worst.
    void stepDone(quint64 ticket, const QString &line, const QString &reply, RemoteOperator::Outcome outcome);
    void becameIdle();
    // The program restarts: the new instance takes the socket over.
    void restarting();

private:
    // repliesTell: a reply of "ERR" or "?" means the laser refused the step (a raw line's reply
    // is the client's to read).
    Step queued(quint64 client, bool repliesTell, const std::function<void()> &change, QVariant value = QVariant());
    void lineDone(quint64 ticket, const QString &line, const QString &reply, int lineEnd);
    void finish(quint64 ticket);

    TMainForm &m_form;
    quint64 m_nextTicket = 1;
    struct Waiting {
        int expected = -1;   // unknown while the step is queuing its lines
        int done = 0;
        bool repliesTell = false;
        Outcome worst = Outcome::Answered;
        QString line, reply;
    };
    QHash<quint64, Waiting> m_waiting;
    QDateTime m_lastPoll;
};
