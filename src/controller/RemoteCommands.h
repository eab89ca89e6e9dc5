#pragma once
// The commands a remote client may give the panel, one entry each: its name, its parameters
// with their types, its policy and its step. The registry applies the policy (the closing
// request, demo mode, the emission rule, each client's share of the queue), holds the commands
// whose lines go to the laser until the panel is between polls and task runs, and answers
// every call exactly once through answered(). A transport only turns its messages into calls
// and answers back into messages.
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QVariantMap>
#include <functional>

#include "controller/RemotePanel.h"

// The error codes a call can end with.
namespace RemoteError {
inline const QString ParseError = QStringLiteral("parse-error");
inline const QString UnknownMethod = QStringLiteral("unknown-method");
inline const QString UnknownSetting = QStringLiteral("unknown-setting");
inline const QString BadParams = QStringLiteral("bad-params");
inline const QString NoLaser = QStringLiteral("no-laser");
inline const QString Timeout = QStringLiteral("timeout");
inline const QString EmissionNotAllowed = QStringLiteral("emission-not-allowed");
inline const QString Busy = QStringLiteral("busy");
inline const QString ControlDisabled = QStringLiteral("control-disabled");
inline const QString Locked = QStringLiteral("locked");
inline const QString NotReady = QStringLiteral("not-ready");
inline const QString Closing = QStringLiteral("closing");
inline const QString Refused = QStringLiteral("refused");
inline const QString Stopped = QStringLiteral("stopped");
inline const QString NoSuchPrompt = QStringLiteral("no-such-prompt");
} // namespace RemoteError

// How a call ended: a result, or an error code with its message and, for some, more members.
struct RemoteAnswer {
    QString code;
    QString message;
    QVariantMap detail;
    QVariant result;

    bool isError() const { return !code.isEmpty(); }
    static RemoteAnswer ok(const QVariant &result) { return RemoteAnswer{QString(), QString(), {}, result}; }
    static RemoteAnswer error(const QString &code, const QString &message)
    {
        return RemoteAnswer{code, message, {}, {}};
    }
};

class RemoteCommands : public QObject {
    Q_OBJECT
public:
    // Lines of one client waiting to go to the laser, its held calls included; a call beyond
    // gets "busy" and queues nothing.
    static constexpr int MaxLinesPerClient = 64;

    enum class ParamType { Bool, Text, Value, TextList };
    struct Param {
        QString name;
        ParamType type;
        bool required;
    };
    struct Policy {
        // False: the command needs the laser, and demo mode refuses it.
        bool allowedInDemo = false;
        // Its lines join the command queue: it is held until the panel is idle and counts
        // against the client's share.
        bool waitsForIdle = false;
        // Taken after a closing request came (every command so far is refused then).
        bool allowedWhileClosing = false;
        // Whether these parameters would enable the laser or fire it; null: never.
        std::function<bool(const QVariantMap &)> startsEmission;
    };
    struct Call {
        quint64 id = 0;
        quint64 client = 0;
        QString method;
        QVariantMap params;
    };
    struct Command {
        QString name;
        QList<Param> params;
        // The message for a missing parameter or one of the wrong type.
        QString paramsProblem;
        Policy policy;
        // Checks beyond the types: the problem, empty when there is none.
        std::function<QString(const QVariantMap &)> check;
        // Runs the command; it answers through finish() or await().
        std::function<void(const Call &)> step;
    };

    RemoteCommands(RemotePanel &panel, bool allowEmission, QObject *parent = nullptr);

    const QList<Command> &commands() const { return m_commands; }
    const Command *command(const QString &name) const;
    static const QStringList &eventNames();

    // Takes a call; answered() tells its end, at once or later, exactly once.
    void take(const Call &call);
    // The calls still open, held ones and those waiting for the laser; each is forgotten and
    // its number returned (the panel is going: the transport tells their clients).
    QList<quint64> abandonAll();
    bool holdsCallsOf(quint64 client) const;
    // The client went away: its subscriptions end; its calls still run.
    void clientLeft(quint64 client);
    bool subscribed(quint64 client, const QString &event) const;

signals:
    void answered(quint64 call, const RemoteAnswer &answer);
    // An event for the clients subscribed to it.
    void published(const QString &event, const QVariantMap &body);

private:
    struct Waiting {
        Call call;
        bool withValue = false;
        QVariant value;
        int lines = 0;
    };

    void addCommands();
    QString paramsProblem(const Command &command, const QVariantMap &params) const;
    void serveHeld();
    void run(const Call &call);
    void finish(const Call &call, const RemoteAnswer &answer);
    // A step that queued lines waits for their end; one that queued none is finished. A set
    // reports the value its control shows.
    void await(const Call &call, const RemotePanel::Step &step, bool withValue = false);
    void stepDone(quint64 ticket, const QString &line, const QString &reply, RemotePanel::Outcome outcome);
    int linesWaiting(quint64 client) const;
    bool anyoneWants(const QString &event) const;
    void publish(const QString &event, const QVariantMap &body);

    RemotePanel &m_panel;
    const bool m_allowEmission;
    QList<Command> m_commands;
    QList<Call> m_held;
    QHash<quint64, Waiting> m_waiting;
    QHash<quint64, int> m_linesWaiting;
    QHash<quint64, QSet<QString>> m_subscriptions;
    // Retries held calls while a read in progress outside a poll or task run holds them.
    QTimer m_retry;
    bool m_serving = false;
};
