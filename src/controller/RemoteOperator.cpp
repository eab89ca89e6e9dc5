/*
 * Serves the control socket's requests by working the main window's own controls and reading the
 * controller state the window keeps. Each step that changes something goes through queued(), which
 * hands a change to the window under a fresh ticket. The window reports each line of that ticket
 * back through lineDone(), which tallies them in m_waiting until the count that queued() learned
 * is reached. finish() then emits stepDone with the last line, its reply and the worst outcome.
 * Prompt board events, poll ends, faults, wire traffic, idle and restart notices are passed on as
 * the panel's own signals.
 */
#include "controller/RemoteOperator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <cmath>

#include "base/PromptBoard.h"
#include "base/TextLogFile.h"
#include "controller/ControllerState.h"
#include "controller/MainForm.h"
#include "controller/ModelProfile.h"
#include "controller/OperatingSettings.h"
#include "controller/StatusWord.h"
#include "serial/DVComPort.h"
#include "ui/PlusSpinEdit.h"

namespace {

// Only the four numeric QVariant types count, so a string such as "5" or a bool is not a number
// here.
bool isNumber(const QVariant &v)
{
    const int t = v.typeId();
    return t == QMetaType::Double || t == QMetaType::LongLong || t == QMetaType::Int || t == QMetaType::ULongLong;
}

// A finite number with no fraction: 3.0 passes, while 3.5, NaN and infinity do not.
bool isWholeNumber(const QVariant &v)
{
    return isNumber(v) && std::isfinite(v.toDouble()) && std::floor(v.toDouble()) == v.toDouble();
}

// The map a client sees for one prompt, used both for prompt events and for prompts().
QVariantMap describe(const Dialogs::Prompt &p)
{
    // Indexed by the icon's enum value; an index past the list yields an empty string from
    // QStringList::value.
    static const QStringList icons = {QStringLiteral("information"), QStringLiteral("warning"),
                                      QStringLiteral("error")};
    return {
        {QStringLiteral("id"), p.id},
        {QStringLiteral("kind"),
         p.kind == Dialogs::Prompt::Kind::Input ? QStringLiteral("input") : QStringLiteral("message")},
        {QStringLiteral("title"), p.title},
        {QStringLiteral("text"), p.text},
        {QStringLiteral("icon"), icons.value(int(p.icon))},
        {QStringLiteral("buttons"), p.buttons},
        {QStringLiteral("masked"), p.masked},
        {QStringLiteral("raised"), RemotePanel::isoTime(p.raised)},
    };
}

// The laser's word for a command it did not take.
bool refusedBy(const QString &reply)
{
    // An exact "ERR", or any reply that contains a question mark, counts as refused.
    return reply == QLatin1String("ERR") || reply.contains(QLatin1Char('?'));
}

} // namespace

RemoteOperator::RemoteOperator(TMainForm &form, Dialogs::PromptBoard *board, QObject *parent)
    : RemotePanel(parent), m_form(form), m_board(board)
{
    if (m_board) {
        // Each event carries the prompt's full description plus its state, so a client can read it
        // without any earlier event.
        connect(m_board, &Dialogs::PromptBoard::opened, this, [this](const Dialogs::Prompt &p) {
            QVariantMap event = describe(p);
            event.insert(QStringLiteral("state"), QStringLiteral("open"));
            emit promptChanged(event);
        });
        connect(m_board, &Dialogs::PromptBoard::closed, this,
                [this](const Dialogs::Prompt &p, const QString &how, Dialogs::ClosedBy by) {
                    QVariantMap event = describe(p);
                    event.insert(QStringLiteral("state"), QStringLiteral("closed"));
                    event.insert(QStringLiteral("how"), how);
                    event.insert(QStringLiteral("by"), by == Dialogs::ClosedBy::Client ? QStringLiteral("client")
                                                                                       : QStringLiteral("operator"));
                    emit promptChanged(event);
                });
    }
    // This stamp becomes the "time" that status() reports; until the first poll ends it stays
    // invalid and "time" is null.
    connect(&form, &TMainForm::pollFinished, this, [this] {
        // Written out in local time only when a client asks for it.
        m_lastPoll = QDateTime::currentDateTimeUtc();
        emit pollFinished();
    });
    connect(&form, &TMainForm::faultReported, this, &RemoteOperator::faultReported);
    connect(&form, &TMainForm::wireLine, this,
            [this](bool sent, const QString &line) { emit wireLine(sent, QDateTime::currentDateTimeUtc(), line); });
    // Direct, so lineDone runs inside the window's emit; a line that ends while queued() is still
    // inside queueWithTicket is counted before queued() reads the tally.
    connect(&form, &TMainForm::queuedLineDone, this, &RemoteOperator::lineDone, Qt::DirectConnection);
    connect(&form, &TMainForm::becameIdle, this, &RemoteOperator::becameIdle);
    connect(&form, &TMainForm::restarting, this, &RemoteOperator::restarting);
}

bool RemoteOperator::demoMode() const
{
    return CS().DemoMode;
}

bool RemoteOperator::closing() const
{
    // Either flag means the program is on its way out.
    return CS().Closing || CS().Ending;
}

bool RemoteOperator::busy() const
{
    const ControllerState &cs = CS();
    // Once the program ends nothing runs any more, and a request is only told so.
    if (cs.Ending)
        return false;
    // Start-up reads the laser outside any poll, and its boxes wait outside one too.
    return !m_form.started() || cs.StatusUpdateRunning || cs.TasksRunning ||
           (m_form.ComPort && m_form.ComPort->InUse());
}

// Same as busy() without the port check: only these spells end in becameIdle, so busy() being true
// while this is false means no becameIdle is due.
bool RemoteOperator::idleWillBeSignalled() const
{
    return !m_form.started() || CS().StatusUpdateRunning || CS().TasksRunning;
}

QVariantMap RemoteOperator::identity() const
{
    const ControllerState &cs = CS();
    // port is null in demo mode, and also when the window has no port object.
    return {
        {QStringLiteral("model"), cs.DeviceModel},
        {QStringLiteral("company"), cs.DeviceCompany},
        {QStringLiteral("serialNumber"), cs.DeviceSerial},
        {QStringLiteral("firmware"), cs.FirmwareVersion},
        {QStringLiteral("fpga"), cs.FpgaVersion},
        {QStringLiteral("port"), cs.DemoMode || !m_form.ComPort ? QVariant() : QVariant(m_form.ComPort->Port())},
        {QStringLiteral("demo"), cs.DemoMode},
    };
}

QVariantMap RemoteOperator::status() const
{
    const ControllerState &cs = CS();
    const ModelProfile &profile = profileFor(cs);
    QVariantMap s{
        {QStringLiteral("time"), m_lastPoll.isValid() ? QVariant(isoTime(m_lastPoll)) : QVariant()},
        {QStringLiteral("shotCount"), cs.ShotCount},
        {QStringLiteral("userCount"), cs.UserCount},
        {QStringLiteral("bankVoltage"), cs.BankVoltage},
        {QStringLiteral("bankVTarget"), cs.BankVoltageTarget},
        {QStringLiteral("fetVoltage"), cs.FetVoltage},
        {QStringLiteral("fetVDrop"), cs.FetDropVoltage},
        {QStringLiteral("fetVDrain"), cs.FetDrainVoltage},
        {QStringLiteral("fetVSource"), cs.FetSourceVoltage},
        {QStringLiteral("fetTemp"), cs.FetTemp},
        {QStringLiteral("targetCurrent"), cs.DiodeCurrent},
        {QStringLiteral("measuredCurrent"), cs.MeasuredDiodeCurrent},
        {QStringLiteral("statusWord"), cs.StatusFlags},
    };
    // Each model lists the temperature queries it polls; TA and TR both fill diodeTemp, so with
    // both listed the later one wins, and resTemp appears only for TB.
    for (const QString &query : profile.diodeTemperatureQueries) {
        if (query == QLatin1String("TA"))
            s.insert(QStringLiteral("diodeTemp"), cs.DiodeTemp);
        else if (query == QLatin1String("TB"))
            s.insert(QStringLiteral("resTemp"), cs.ResonatorTemp);
        else if (query == QLatin1String("TR"))
            s.insert(QStringLiteral("diodeTemp"), cs.DiodeTempTR);
    }
    // A heater absent from this laser leaves out both of its keys: with heaters 0 and 2 present,
    // heater1Temp and heater1Target are missing.
    const struct {
        bool present;
        double temp;
        double target;
    } heaters[] = {
        {cs.Heater0Present, cs.Heater0Temp, cs.Heater0Target},
        {cs.Heater1Present, cs.Heater1Temp, cs.Heater1Target},
        {cs.Heater2Present, cs.Heater2Temp, cs.Heater2Target},
    };
    for (int n = 0; n < 3; ++n) {
        if (!heaters[n].present)
            continue;
        s.insert(QStringLiteral("heater%1Temp").arg(n), heaters[n].temp);
        s.insert(QStringLiteral("heater%1Target").arg(n), heaters[n].target);
    }
    // Captions repeat on the small models ("Unused"); a repeat carries its bit number.
    QVariantMap bits;
    // With "Unused" at bits 5 and 6, bit 5 keeps "Unused" and bit 6 becomes "Unused 6"; each value
    // is bit n of StatusFlags, so 0x0802 gives true for bits 1 and 11.
    for (int n = 0; n < StatusTileCount; ++n) {
        QString caption = profile.tileCaption(n, cs.EnhancedEnergyAvailable);
        if (bits.contains(caption))
            caption += QStringLiteral(" %1").arg(n);
        bits.insert(caption, bool((cs.StatusFlags >> n) & 1));
    }
    s.insert(QStringLiteral("bits"), bits);
    return s;
}

QVariantMap RemoteOperator::settings() const
{
    const ControllerState &cs = CS();
    QVariantMap s;
    // Settings without a remote name are kept from clients; Max and Min keys appear only for
    // settings that have a maximum member, read from the state like the value.
    for (const OperatingSetting &setting : operatingSettings()) {
        const QString name = QLatin1String(setting.remoteName);
        if (name.isEmpty())
            continue;
        s.insert(name, setting.stateValue(cs));
        if (setting.maximum) {
            s.insert(QStringLiteral("Max") + name, cs.*setting.maximum);
            s.insert(QStringLiteral("Min") + name, cs.*setting.minimum);
        }
    }
    const struct {
        bool present;
        double target;
    } heaters[] = {{cs.Heater0Present, cs.Heater0Target},
                   {cs.Heater1Present, cs.Heater1Target},
                   {cs.Heater2Present, cs.Heater2Target}};
    // These keys are capitalised ("Heater0Target"), unlike the "heater0Target" that status()
    // writes.
    for (int n = 0; n < 3; ++n) {
        if (heaters[n].present)
            s.insert(QStringLiteral("Heater%1Target").arg(n), heaters[n].target);
    }
    return s;
}

RemoteOperator::Step RemoteOperator::queued(quint64 client, bool repliesTell, const std::function<void()> &change,
                                            QVariant value)
{
    // Tickets start at 1 and only grow, which keeps 0 free to mean "nothing queued".
    const quint64 ticket = m_nextTicket++;
    Step step;
    step.value = std::move(value);
    // A stop goes out inside change() when the line is free: the step is known before that.
    m_waiting.insert(ticket, Waiting{-1, 0, repliesTell, Outcome::Answered, QString(), QString()});
    step.lines = m_form.queueWithTicket(ticket, client, change);
    // Looked up again, because other tickets may have finished and been erased while the window
    // queued the lines.
    auto it = m_waiting.find(ticket);
    // A change that queued nothing leaves no entry behind and returns ticket 0.
    if (step.lines == 0) {
        m_waiting.erase(it);
        return step;
    }
    step.ticket = ticket;
    // Lines already counted stay counted: with 2 lines queued and 2 already done, the step is
    // finished below.
    it->expected = step.lines;
    // Its caller learns of the ticket only from this return: the end is told on the next turn.
    if (it->done >= it->expected)
        QMetaObject::invokeMethod(
            this, [this, ticket] { finish(ticket); }, Qt::QueuedConnection);
    return step;
}

RemoteOperator::Step RemoteOperator::set(const QString &name, const QVariant &value, quint64 client)
{
    // The changes below run inside queued(); they name the window through a reference of their
    // own, since GCC's vptr check mistakes the implicitly captured this of a [&] lambda.
    TMainForm &form = m_form;
    const OperatingSetting *setting = operatingSetting(name);
    if (!setting)
        return Step{Refusal::UnknownSetting};
    const OperatingSetting &s = *setting;
    // What the model's window shows, not a widget's flag: a group the layout never hides
    // would let a setting through that this laser does not have.
    if (!profileFor(CS()).showsSetting(s.shown, CS()))
        return Step{Refusal::NotOffered};
    // A disabled control is one the operator could not change either.
    QWidget *control = form.settingControl(s);
    if (!control->isEnabled())
        return Step{Refusal::ControlDisabled};
    switch (s.kind) {
    case SettingKind::Decimal:
    case SettingKind::Whole: {
        // Decimal takes any number, while Whole needs one with no fraction: 4.0 passes both, and
        // 4.5 passes only Decimal.
        if (s.kind == SettingKind::Decimal ? !isNumber(value) : !isWholeNumber(value))
            return Step{Refusal::BadValue};
        auto *spin = static_cast<TPlusSpinEdit *>(control);
        // held is computed before queuing; step.value below then reports what the control actually
        // shows.
        const double held = spin->ValueItCanHold(value.toDouble());
        Step step = queued(client, true, [&] {
            const double before = spin->Value();
            spin->setValue(held);
            // The same value again raises no change, yet the script wants its line sent:
            // the laser may hold another value since a raw line changed it.
            if (spin->Value() == before)
                form.runSettingHandler(s);
        });
        // Read after the change, as an int for Whole settings, so the client learns the value the
        // control took.
        step.value = s.kind == SettingKind::Whole ? QVariant(spin->IntValue()) : QVariant(spin->Value());
        return step;
    }
    case SettingKind::Selector: {
        auto *selector = static_cast<QComboBox *>(control);
        // Compared as a number before it becomes an int, which 2^32 or 1e300 would not survive.
        if (!isWholeNumber(value) || value.toDouble() < 0 || value.toDouble() >= selector->count())
            return Step{Refusal::BadValue};
        // The bounds were checked on the double, so this cast cannot overflow: with 3 items, 2
        // passes, while 3 and -1 were refused.
        const int index = int(value.toDouble());
        return queued(
            client, true,
            [&] {
                // As the operator's choice: the selector shows it, then its handler runs.
                selector->setCurrentIndex(index);
                form.runSettingHandler(s);
            },
            index);
    }
    case SettingKind::Box: {
        // Only a real bool is accepted; 1 or "true" is BadValue.
        if (value.typeId() != QMetaType::Bool)
            return Step{Refusal::BadValue};
        auto *box = static_cast<QCheckBox *>(control);
        const bool on = value.toBool();
        return queued(
            client, true,
            [&] {
                // setChecked with the state the box already has raises no toggle, so in that case
                // the handler is run directly to get the line sent anyway.
                if (box->isChecked() != on)
                    box->setChecked(on);
                else
                    form.runSettingHandler(s);
            },
            on);
    }
    }
    return Step{Refusal::UnknownSetting};
}

RemoteOperator::Step RemoteOperator::send(const QString &line, quint64 client)
{
    // As typed into the terminal, without joining the operator's history of typed lines.
    TMainForm &form = m_form;
    return queued(client, false, [&] {
        CS().TerminalCommandPending = true;
        form.QueuedCommandToPort(line, true);
    });
}

RemoteOperator::Step RemoteOperator::stop(quint64 client)
{
    return queued(client, true, [this] {
        m_form.LaserFire(false);
        CS().SkipFireStateUpdate = true;
    });
}

RemoteOperator::Step RemoteOperator::enable(bool on, quint64 client)
{
    // cs is read after queued() returns, so LaserEnablePending reflects what the change did.
    const ControllerState &cs = CS();
    Step step = queued(client, true, [this, on] {
        QCheckBox *box = m_form.LaserEnableBtn;
        if (box->isChecked() != on)
            box->setChecked(on);
        else
            m_form.LaserEnableBtnClick();
    });
    // A locked laser: the panel asks the operator for the password instead.
    if (on && step.ticket == 0 && cs.LaserEnablePending)
        step.refusal = Refusal::Locked;
    return step;
}

RemoteOperator::Step RemoteOperator::fire(bool single, quint64 client)
{
    // The Fire button is usable only while the last status word says "Ok to Fire".
    if (!m_form.FireStopbtn->isEnabled())
        return Step{Refusal::NotReadyToFire};
    // The operator cannot choose a single shot while the selector is disabled either.
    if (single && !m_form.SystemModeSel->isEnabled())
        return Step{Refusal::ControlDisabled};
    return queued(client, true, [this, single] {
        ControllerState &cs = CS();
        // Index 1 of the pulse-mode selector is the single-shot choice; its handler runs before
        // the press, so the mode change comes first.
        if (single && m_form.SystemModeSel->currentIndex() != 1) {
            m_form.SystemModeSel->setCurrentIndex(1);
            m_form.SystemModeSelChange();
        }
        // Firing already: the press would stop it, which is not what was asked.
        if (cs.FireRequested || cs.Firing)
            m_form.LaserFire(true);
        else
            m_form.FireStopbtnClick();
        // Set on both paths, after the fire request.
        cs.SkipFireStateUpdate = true;
    });
}

QVariantList RemoteOperator::prompts() const
{
    QVariantList list;
    // Without a board the list is empty.
    if (m_board)
        for (const Dialogs::Prompt &p : m_board->open())
            list.append(describe(p));
    return list;
}

RemotePanel::PromptAnswer RemoteOperator::answerPrompt(quint64 prompt, const QString &button, const QString &text,
                                                       quint64 client)
{
    // Any client may answer any open prompt.
    Q_UNUSED(client)
    if (!m_board)
        return PromptAnswer::NoSuchPrompt;
    Dialogs::Prompt asked;
    QString chosen;
    switch (m_board->answer(prompt, button, text, &asked, &chosen)) {
    case Dialogs::PromptBoard::AnswerResult::NoSuchPrompt: return PromptAnswer::NoSuchPrompt;
    case Dialogs::PromptBoard::AnswerResult::NotOffered: return PromptAnswer::NotOffered;
    case Dialogs::PromptBoard::AnswerResult::Taken: break;
    }
    // Only an answer the board took reaches the log.
    logAnswer(asked, chosen, text);
    return PromptAnswer::Taken;
}

void RemoteOperator::logAnswer(const Dialogs::Prompt &prompt, const QString &button, const QString &text)
{
    // Without a comm log nothing is written.
    TextLogFile *log = m_form.commLog();
    if (!log)
        return;
    // An unmasked input titled "Name", with text "Enter it", answered Ok with "abc", logs "...:
    // Name: Enter it -> " followed by Ok's name and "abc" in quotes.
    QString asked = prompt.text.simplified();
    if (prompt.kind == Dialogs::Prompt::Kind::Input)
        asked = prompt.title + QStringLiteral(": ") + asked;
    QString line = QStringLiteral("Answered by a control client (") + Communication::timeStamp() +
                   QStringLiteral("): ") + asked + QStringLiteral(" -> ") + button;
    // A masked input's text goes to the step that asked and nowhere else.
    if (prompt.kind == Dialogs::Prompt::Kind::Input && !prompt.masked &&
        button == Dialogs::answerName(Dialogs::Answer::Ok))
        line += QStringLiteral(" \"") + text + QLatin1Char('"');
    log->writeLine(line);
}

void RemoteOperator::lineDone(quint64 ticket, const QString &line, const QString &reply, int lineEnd)
{
    // An unknown ticket, such as one already finished, is ignored.
    auto it = m_waiting.find(ticket);
    if (it == m_waiting.end())
        return;
    Outcome o = Outcome::Answered;
    switch (static_cast<TMainForm::LineEnd>(lineEnd)) {
    case TMainForm::LineEnd::Answered:
        // Only a step whose replies tell is judged by its reply text.
        o = it->repliesTell && refusedBy(reply) ? Outcome::Refused : Outcome::Answered;
        break;
    case TMainForm::LineEnd::TimedOut: o = Outcome::TimedOut; break;
    case TMainForm::LineEnd::NotSent: o = Outcome::NotSent; break;
    case TMainForm::LineEnd::Dropped: o = Outcome::Stopped; break;
    }
    // A recorded NotSent is kept; otherwise the latest non-Answered outcome replaces the earlier
    // one, so TimedOut then Refused ends as Refused, and NotSent then TimedOut ends as NotSent.
    if (o != Outcome::Answered && it->worst != Outcome::NotSent)
        it->worst = o;
    it->line = line;
    it->reply = reply;
    ++it->done;
    // While expected is -1, finishing is left to queued().
    if (it->expected >= 0 && it->done >= it->expected)
        finish(ticket);
}

void RemoteOperator::finish(quint64 ticket)
{
    const auto it = m_waiting.find(ticket);
    if (it == m_waiting.end())
        return;
    // Copied and erased before the emit, so a slot that starts new steps sees no stale entry, and
    // a repeated finish for the ticket does nothing.
    const Waiting w = *it;
    m_waiting.erase(it);
    emit stepDone(ticket, w.line, w.reply, w.worst);
}
