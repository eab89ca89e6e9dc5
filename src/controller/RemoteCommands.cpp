/*
 * Applies each remote client's command to the panel and answers every call through answered().
 * take() refuses in this order: on a closing request, an unknown method, bad parameters, emission
 * without permission, then demo mode. A command that needs no queue runs its step at once. A
 * queued one is held in m_held until serveHeld() finds the panel idle. A step ends with finish(),
 * or it enters m_waiting under its ticket through await(); stepDone() then turns the panel's
 * outcome into the answer. The constructor also passes the panel's signals on as events to clients
 * that subscribed to them.
 */
#include "controller/RemoteCommands.h"

#include <QDateTime>

#include "protocol/LineRules.h"

namespace {
// The short retry is for a busy panel that will not signal its idleness, and for calls left after
// a drain stopped.
const int RetryMs = 5;
// When becameIdle will come, the timer is only a fallback, so it waits longer.
const int SafetyRetryMs = 250;

// The message of the no-laser refusal that take() gives in demo mode.
QString noLaser()
{
    return QStringLiteral("the panel runs in demo mode, without a laser");
}

// Used by take() and run() alike, so a call held before a closing request still gets this answer.
RemoteAnswer closing()
{
    return RemoteAnswer::error(RemoteError::Closing, QStringLiteral("the panel is closing"));
}

// "poll, fault and line": the events a client may choose, as a refusal names them.
QString eventChoices()
{
    // Joins every name but the last with commas and puts "and" before the last. With the four
    // event names, this gives "poll, fault, line and prompt". takeLast() needs a non-empty list,
    // which the fixed list always is.
    QStringList names = RemoteCommands::eventNames();
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// Value accepts any present value except null. TextList checks only that the value is a list;
// subscribe's own check tests its elements.
bool isType(const QVariant &v, RemoteCommands::ParamType type)
{
    switch (type) {
    case RemoteCommands::ParamType::Bool: return v.typeId() == QMetaType::Bool;
    case RemoteCommands::ParamType::Text: return v.typeId() == QMetaType::QString;
    case RemoteCommands::ParamType::Value: return v.isValid() && v.typeId() != QMetaType::Nullptr;
    case RemoteCommands::ParamType::TextList: return v.typeId() == QMetaType::QVariantList;
    }
    return false;
}
} // namespace

// addCommands() fills the registry before any call can arrive. Both the single-shot timer and the
// panel's idle signal drain the held calls.
RemoteCommands::RemoteCommands(RemotePanel &panel, bool allowEmission, QObject *parent)
    : QObject(parent), m_panel(panel), m_allowEmission(allowEmission)
{
    addCommands();
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &RemoteCommands::serveHeld);
    connect(&panel, &RemotePanel::becameIdle, this, &RemoteCommands::serveHeld);
    connect(&panel, &RemotePanel::stepDone, this, &RemoteCommands::stepDone);
    // Testing for subscribers first avoids building the status when no client wants the poll
    // event; publish() tests again.
    connect(&panel, &RemotePanel::pollFinished, this, [this] {
        if (anyoneWants(QStringLiteral("poll")))
            publish(QStringLiteral("poll"), m_panel.status());
    });
    connect(&panel, &RemotePanel::faultReported, this, [this](const QString &text) {
        publish(QStringLiteral("fault"), QVariantMap{{QStringLiteral("text"), text}});
    });
    connect(&panel, &RemotePanel::promptChanged, this,
            [this](const QVariantMap &event) { publish(QStringLiteral("prompt"), event); });
    // The line event's map, with its time, direction and text, is built only when some client
    // wants it.
    connect(&panel, &RemotePanel::wireLine, this, [this](bool sent, const QDateTime &time, const QString &line) {
        if (anyoneWants(QStringLiteral("line")))
            publish(QStringLiteral("line"), QVariantMap{{QStringLiteral("time"), RemotePanel::isoTime(time)},
                                                        {QStringLiteral("direction"),
                                                         sent ? QStringLiteral("sent") : QStringLiteral("received")},
                                                        {QStringLiteral("line"), line}});
    });
}

// The order here is the order that eventChoices() names the events in.
const QStringList &RemoteCommands::eventNames()
{
    static const QStringList names = {QStringLiteral("poll"), QStringLiteral("fault"), QStringLiteral("line"),
                                      QStringLiteral("prompt")};
    return names;
}

void RemoteCommands::addCommands()
{
    using P = ParamType;
    // Policy fields in order: allowed in demo, waits for idle, allowed while closing, emission
    // test. A readOut command works in demo mode and runs at once. An ofTheLaser command needs the
    // laser but is not queued.
    const Policy readOut{true, false, false, nullptr};
    const Policy ofTheLaser{false, false, false, nullptr};
    // Queued commands are held until idle, count against the client's share and are refused in
    // demo mode. None of the three policies allows a command after a closing request.
    const auto queued = [](std::function<bool(const QVariantMap &)> emission) {
        return Policy{false, true, false, std::move(emission)};
    };

    // Each entry holds, in order: name, parameters, message for a missing or mistyped parameter,
    // policy, extra check, and step.
    m_commands = {
        {QStringLiteral("identity"),
         {},
         QString(),
         readOut,
         nullptr,
         [this](const Call &c) { finish(c, RemoteAnswer::ok(m_panel.identity())); }},
        {QStringLiteral("settings"),
         {},
         QString(),
         readOut,
         nullptr,
         [this](const Call &c) { finish(c, RemoteAnswer::ok(m_panel.settings())); }},
        {QStringLiteral("status"),
         {},
         QString(),
         ofTheLaser,
         nullptr,
         [this](const Call &c) { finish(c, RemoteAnswer::ok(m_panel.status())); }},
        {QStringLiteral("subscribe"),
         {{QStringLiteral("events"), P::TextList, true}},
         QStringLiteral("subscribe needs a list of events"),
         readOut,
         [](const QVariantMap &params) {
             // Each element must be a string that names an event. An empty list passes, and the
             // client is then subscribed to nothing.
             for (const QVariant &e : params.value(QStringLiteral("events")).toList()) {
                 if (e.typeId() != QMetaType::QString || !eventNames().contains(e.toString()))
                     return QStringLiteral("events are %1").arg(eventChoices());
             }
             return QString();
         },
         [this](const Call &c) {
             // The set drops duplicates, and insert() replaces the client's earlier subscription
             // rather than adding to it. The answer lists the chosen names sorted.
             QSet<QString> chosen;
             for (const QVariant &e : c.params.value(QStringLiteral("events")).toList())
                 chosen.insert(e.toString());
             m_subscriptions.insert(c.client, chosen);
             QStringList names(chosen.begin(), chosen.end());
             names.sort();
             finish(c, RemoteAnswer::ok(QVariantMap{{QStringLiteral("events"), names}}));
         }},
        {QStringLiteral("prompts"),
         {},
         QString(),
         readOut,
         nullptr,
         [this](const Call &c) { finish(c, RemoteAnswer::ok(m_panel.prompts())); }},
        // At once: the step that raised the box waits inside it, and so may everything the
        // client asked before. No box's button enables or fires the laser, so no answer needs
        // the emission rule (a box whose button did would name it in startsEmission).
        {QStringLiteral("answer"),
         {{QStringLiteral("prompt"), P::Value, true},
          {QStringLiteral("button"), P::Text, true},
          {QStringLiteral("text"), P::Text, false}},
         QStringLiteral("answer needs a prompt number, a button and, for an input, its text"),
         readOut,
         [](const QVariantMap &params) {
             const QVariant id = params.value(QStringLiteral("prompt"));
             bool whole = false;
             const qulonglong n = id.toULongLong(&whole);
             if (id.typeId() == QMetaType::QString || id.typeId() == QMetaType::Bool || !whole || n == 0 ||
                 double(n) != id.toDouble())
                 return QStringLiteral("prompt is the number of an open prompt");
             return QString();
         },
         [this](const Call &c) {
             const quint64 id = c.params.value(QStringLiteral("prompt")).toULongLong();
             const QString button = c.params.value(QStringLiteral("button")).toString();
             // Each of the three outcomes of answerPrompt() has its own answer.
             switch (m_panel.answerPrompt(id, button, c.params.value(QStringLiteral("text")).toString(), c.client)) {
             case RemotePanel::PromptAnswer::Taken:
                 return finish(c, RemoteAnswer::ok(
                                      QVariantMap{{QStringLiteral("prompt"), id}, {QStringLiteral("button"), button}}));
             case RemotePanel::PromptAnswer::NoSuchPrompt:
                 return finish(
                     c, RemoteAnswer::error(RemoteError::NoSuchPrompt, QStringLiteral("no prompt %1 is open").arg(id)));
             case RemotePanel::PromptAnswer::NotOffered:
                 return finish(c,
                               RemoteAnswer::error(RemoteError::BadParams,
                                                   QStringLiteral("prompt %1 has no button %2").arg(id).arg(button)));
             }
         }},
        // At once, whatever the panel is doing: the stop goes out ahead of every queued line.
        {QStringLiteral("stop"),
         {},
         QString(),
         ofTheLaser,
         nullptr,
         [this](const Call &c) { await(c, m_panel.stop(c.client)); }},
        {QStringLiteral("set"),
         {{QStringLiteral("name"), P::Text, true}, {QStringLiteral("value"), P::Value, true}},
         QStringLiteral("set needs a name and a value"),
         queued(nullptr),
         nullptr,
         [this](const Call &c) {
             // Refusals carry no ticket and end the call at once. An accepted set waits with
             // withValue, so its answer also carries the value the control shows.
             const QString name = c.params.value(QStringLiteral("name")).toString();
             const RemotePanel::Step step = m_panel.set(name, c.params.value(QStringLiteral("value")), c.client);
             switch (step.refusal) {
             case RemotePanel::Refusal::None: return await(c, step, true);
             case RemotePanel::Refusal::UnknownSetting:
                 return finish(c, RemoteAnswer::error(RemoteError::UnknownSetting,
                                                      QStringLiteral("no setting is called %1").arg(name)));
             case RemotePanel::Refusal::NotOffered:
                 return finish(c, RemoteAnswer::error(RemoteError::UnknownSetting,
                                                      QStringLiteral("this laser does not offer %1").arg(name)));
             case RemotePanel::Refusal::ControlDisabled:
                 return finish(c, RemoteAnswer::error(RemoteError::ControlDisabled,
                                                      QStringLiteral("the window does not take %1 now").arg(name)));
             // Every other refusal means the value does not fit the setting's control.
             default:
                 return finish(
                     c, RemoteAnswer::error(
                            RemoteError::BadParams,
                            QStringLiteral(
                                "%1 takes a number, an item index within the list or true/false as its control does")
                                .arg(name)));
             }
         }},
        {QStringLiteral("send"),
         {{QStringLiteral("line"), P::Text, true}},
         QStringLiteral("send needs a line"),
         queued([](const QVariantMap &params) {
             // A raw line counts as emission only when LineRules says it would enable or fire the
             // laser; problemWith() rejects a malformed line before that.
             return LineRules::startsEmission(params.value(QStringLiteral("line")).toString());
         }),
         [](const QVariantMap &params) {
             return LineRules::problemWith(params.value(QStringLiteral("line")).toString());
         },
         [this](const Call &c) {
             await(c, m_panel.send(c.params.value(QStringLiteral("line")).toString(), c.client));
         }},
        // Switching the laser off is always allowed, as stopping is.
        {QStringLiteral("enable"),
         {{QStringLiteral("on"), P::Bool, true}},
         QStringLiteral("enable needs on: true or false"),
         queued([](const QVariantMap &params) { return params.value(QStringLiteral("on")).toBool(); }),
         nullptr,
         [this](const Call &c) {
             // Only on: true counts as emission, so switching off passes without the emission
             // permission.
             const RemotePanel::Step step = m_panel.enable(c.params.value(QStringLiteral("on")).toBool(), c.client);
             if (step.refusal == RemotePanel::Refusal::Locked)
                 return finish(
                     c, RemoteAnswer::error(
                            RemoteError::Locked,
                            QStringLiteral("the laser is locked; the panel asks the operator for its password")));
             await(c, step);
         }},
        {QStringLiteral("fire"),
         {{QStringLiteral("single"), P::Bool, false}},
         QStringLiteral("single is true or false"),
         queued([](const QVariantMap &) { return true; }),
         nullptr,
         [this](const Call &c) {
             // Firing always counts as emission, whether single or not.
             const RemotePanel::Step step = m_panel.fire(c.params.value(QStringLiteral("single")).toBool(), c.client);
             if (step.refusal == RemotePanel::Refusal::NotReadyToFire)
                 return finish(c, RemoteAnswer::error(RemoteError::NotReady,
                                                      QStringLiteral("the laser does not report \"Ok to Fire\"")));
             if (step.refusal == RemotePanel::Refusal::ControlDisabled)
                 return finish(c,
                               RemoteAnswer::error(
                                   RemoteError::ControlDisabled,
                                   QStringLiteral("the pulse mode cannot be chosen with the external diode trigger")));
             await(c, step);
         }},
    };
}

// A linear search by exact name; a null result means the method is unknown.
const RemoteCommands::Command *RemoteCommands::command(const QString &name) const
{
    for (const Command &c : m_commands) {
        if (c.name == name)
            return &c;
    }
    return nullptr;
}

// An optional parameter that is absent is skipped. A required one that is absent is an invalid
// QVariant, which fails every type. Parameters that are not listed are ignored. The command's own
// check runs only after all types pass, so it may rely on them.
QString RemoteCommands::paramsProblem(const Command &command, const QVariantMap &params) const
{
    for (const Param &p : command.params) {
        const QVariant v = params.value(p.name);
        if (!v.isValid() && !p.required)
            continue;
        if (!isType(v, p.type))
            return command.paramsProblem;
    }
    return command.check ? command.check(params) : QString();
}

// A closing request refuses every call first, even one with an unknown method, because no policy
// allows calls while closing.
void RemoteCommands::take(const Call &call)
{
    const Command *command = this->command(call.method);
    if (m_panel.closing() && !(command && command->policy.allowedWhileClosing))
        return finish(call, closing());
    if (!command)
        return finish(call, RemoteAnswer::error(RemoteError::UnknownMethod,
                                                QStringLiteral("no method is called %1").arg(call.method)));
    // What can be told from the call alone is told at once.
    const QString problem = paramsProblem(*command, call.params);
    if (!problem.isEmpty())
        return finish(call, RemoteAnswer::error(RemoteError::BadParams, problem));
    if (command->policy.startsEmission && command->policy.startsEmission(call.params) && !m_allowEmission)
        return finish(call,
                      RemoteAnswer::error(RemoteError::EmissionNotAllowed,
                                          QStringLiteral("the panel was started without --control-allow-emission")));
    if (!command->policy.allowedInDemo && m_panel.demoMode())
        return finish(call, RemoteAnswer::error(RemoteError::NoLaser, noLaser()));
    if (!command->policy.waitsForIdle)
        return command->step(call);
    // Each held call counts as one line, and each waiting step counts its queued lines. For
    // example, 63 lines waiting plus one held call reaches 64, so the next call gets busy.
    if (linesWaiting(call.client) >= MaxLinesPerClient)
        return finish(call,
                      RemoteAnswer::error(
                          RemoteError::Busy,
                          QStringLiteral("%1 lines of this client wait for the laser already").arg(MaxLinesPerClient)));
    // If the panel is idle, serveHeld() may run this call before take() returns.
    m_held.append(call);
    serveHeld();
}

// Held calls run only between polls and task runs (window events, the transport's among them,
// run inside those), so that nothing a client asks changes a control inside a poll.
void RemoteCommands::serveHeld()
{
    // m_serving stops a nested drain. A step may trigger becameIdle or stepDone, and without the
    // guard a later held call could run inside an earlier one's step.
    if (m_serving || m_held.isEmpty())
        return;
    if (m_panel.busy()) {
        // The end of a poll or a task run says so; a read of its own is looked at again soon.
        if (!m_retry.isActive())
            m_retry.start(m_panel.idleWillBeSignalled() ? SafetyRetryMs : RetryMs);
        return;
    }
    m_serving = true;
    // The drain stops as soon as a step makes the panel busy; calls that remain keep their order.
    while (!m_held.isEmpty() && !m_panel.busy())
        run(m_held.takeFirst());
    m_serving = false;
    if (!m_held.isEmpty())
        m_retry.start(RetryMs);
}

// The closing check is repeated because a closing request may arrive while the call is held.
// command() cannot be null here, since take() holds only known methods.
void RemoteCommands::run(const Call &call)
{
    const Command *command = this->command(call.method);
    if (m_panel.closing() && !command->policy.allowedWhileClosing)
        return finish(call, closing());
    command->step(call);
}

// Every path that ends a call ends here, so answered() carries both immediate and late answers.
void RemoteCommands::finish(const Call &call, const RemoteAnswer &answer)
{
    emit answered(call.id, answer);
}

// Ticket 0 means the step queued nothing, so the call is answered at once with null line and
// reply. Otherwise the call counts against the client's share until stepDone() arrives.
void RemoteCommands::await(const Call &call, const RemotePanel::Step &step, bool withValue)
{
    if (step.ticket == 0) {
        QVariantMap done{{QStringLiteral("line"), QVariant::fromValue(nullptr)},
                         {QStringLiteral("reply"), QVariant::fromValue(nullptr)}};
        if (withValue)
            done.insert(QStringLiteral("value"), step.value);
        return finish(call, RemoteAnswer::ok(done));
    }
    m_waiting.insert(step.ticket, Waiting{call, withValue, step.value, step.lines});
    m_linesWaiting[call.client] += step.lines;
}

// An unknown ticket is ignored, as it is for steps that abandonAll() already dropped.
void RemoteCommands::stepDone(quint64 ticket, const QString &line, const QString &reply, RemotePanel::Outcome outcome)
{
    const auto it = m_waiting.find(ticket);
    if (it == m_waiting.end())
        return;
    const Waiting w = *it;
    m_waiting.erase(it);
    m_linesWaiting[w.call.client] -= w.lines;
    switch (outcome) {
    case RemotePanel::Outcome::TimedOut:
        finish(w.call,
               RemoteAnswer::error(RemoteError::Timeout, QStringLiteral("the laser did not answer %1").arg(line)));
        break;
    case RemotePanel::Outcome::NotSent:
        finish(w.call, RemoteAnswer::error(RemoteError::NoLaser, QStringLiteral("%1 could not be sent").arg(line)));
        break;
    case RemotePanel::Outcome::Stopped:
        finish(w.call,
               RemoteAnswer::error(RemoteError::Stopped,
                                   QStringLiteral("a stop came before %1 went out; it was not sent").arg(line)));
        break;
    // Only a refusal gives the line and reply as separate members of the error, besides its
    // message.
    case RemotePanel::Outcome::Refused: {
        RemoteAnswer refused =
            RemoteAnswer::error(RemoteError::Refused, QStringLiteral("the laser answered %1 to %2").arg(reply, line));
        refused.detail = {{QStringLiteral("line"), line}, {QStringLiteral("reply"), reply}};
        finish(w.call, refused);
        break;
    }
    case RemotePanel::Outcome::Answered: {
        QVariantMap done{{QStringLiteral("line"), line}, {QStringLiteral("reply"), reply}};
        if (w.withValue)
            done.insert(QStringLiteral("value"), w.value);
        finish(w.call, RemoteAnswer::ok(done));
        break;
    }
    }
    // Room in this client's share of the queue: held calls may go on.
    serveHeld();
}

// For a client with no waiting steps, value() gives 0, and held calls are added one each.
int RemoteCommands::linesWaiting(quint64 client) const
{
    int n = m_linesWaiting.value(client);
    for (const Call &c : m_held)
        n += c.client == client ? 1 : 0;
    return n;
}

// Waiting calls are listed before held ones. None of them gets an answered() signal, and
// subscriptions stay.
QList<quint64> RemoteCommands::abandonAll()
{
    QList<quint64> calls;
    for (const Waiting &w : std::as_const(m_waiting))
        calls.append(w.call.id);
    for (const Call &c : std::as_const(m_held))
        calls.append(c.id);
    m_waiting.clear();
    m_held.clear();
    m_linesWaiting.clear();
    return calls;
}

// Only held calls are counted; calls that wait for the laser are not.
bool RemoteCommands::holdsCallsOf(quint64 client) const
{
    for (const Call &c : m_held) {
        if (c.client == client)
            return true;
    }
    return false;
}

// The client's line count stays until its waiting steps end in stepDone().
void RemoteCommands::clientLeft(quint64 client)
{
    m_subscriptions.remove(client);
}

// A client without a subscription gets an empty set, so the answer is false.
bool RemoteCommands::subscribed(quint64 client, const QString &event) const
{
    return m_subscriptions.value(client).contains(event);
}

// Scans every client's set, and stops at the first that holds the event.
bool RemoteCommands::anyoneWants(const QString &event) const
{
    for (const QSet<QString> &events : m_subscriptions) {
        if (events.contains(event))
            return true;
    }
    return false;
}

// The event is emitted once, not once per client; the receiver chooses the clients through
// subscribed().
void RemoteCommands::publish(const QString &event, const QVariantMap &body)
{
    if (anyoneWants(event))
        emit published(event, body);
}
