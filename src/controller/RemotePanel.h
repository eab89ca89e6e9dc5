#pragma once
// What the control socket may ask of the panel: the operator's steps and read-outs of the
// state it holds. RemoteOperator is the panel's side; the socket server knows only this, so
// that it can be driven against a stand-in (the fuzz target does).
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

class RemotePanel : public QObject {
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
        QVariant value{}; // what the control shows afterwards (set only)
        int lines = 0;    // lines it put on the way to the laser
    };

    using QObject::QObject;

    // ISO 8601 with milliseconds and the local offset from UTC, the time of every event.
    static QString isoTime(const QDateTime &t)
    {
        const QDateTime local = t.toLocalTime();
        return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs);
    }

    virtual bool demoMode() const = 0;
    // A closing request came; the laser is stopped and the program ends soon.
    virtual bool closing() const = 0;
    // A poll, a task run or a read is in progress: requests for the queue wait until becameIdle.
    virtual bool busy() const = 0;
    // The busy spell is a poll or a task run, whose end raises becameIdle.
    virtual bool idleWillBeSignalled() const = 0;

    virtual QVariantMap identity() const = 0;
    // The values of the last poll, as the window shows them for this model.
    virtual QVariantMap status() const = 0;
    virtual QVariantMap settings() const = 0;

    // The operator's change of the named control; value is a number, an item index or a bool,
    // brought to what the control can hold as typing it would. client numbers the requester,
    // whose lines take their turn in the queue beside the operator's and other clients'.
    virtual Step set(const QString &name, const QVariant &value, quint64 client) = 0;
    // A line as typed into the command terminal.
    virtual Step send(const QString &line, quint64 client) = 0;
    // The Stop button: "FL 0" goes out ahead of everything waiting.
    virtual Step stop(quint64 client) = 0;
    virtual Step enable(bool on, quint64 client) = 0;
    // single chooses "Single Shot" in the pulse-mode selector first.
    virtual Step fire(bool single, quint64 client) = 0;

    // The boxes waiting for an answer, innermost last; a panel without boxes has none.
    virtual QVariantList prompts() const { return {}; }
    enum class PromptAnswer { Taken, NoSuchPrompt, NotOffered };
    // Closes the prompt as the operator pressing button would (typing text first, for an input).
    virtual PromptAnswer answerPrompt(quint64 prompt, const QString &button, const QString &text, quint64 client)
    {
        Q_UNUSED(prompt)
        Q_UNUSED(button)
        Q_UNUSED(text)
        Q_UNUSED(client)
        return PromptAnswer::NoSuchPrompt;
    }

signals:
    void pollFinished();
    void faultReported(const QString &text);
    // A prompt opened or closed: its description, state "open" or "closed", and on closing how
    // and by whom.
    void promptChanged(const QVariantMap &event);
    // time is UTC, taken cheaply: only a subscribed client's event needs it written out.
    void wireLine(bool sent, const QDateTime &time, const QString &line);
    // Every line of the ticket went out; line and reply are the last one's, outcome the worst.
    void stepDone(quint64 ticket, const QString &line, const QString &reply, RemotePanel::Outcome outcome);
    void becameIdle();
    // The program restarts: the new instance takes the socket over.
    void restarting();
};
