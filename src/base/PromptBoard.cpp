/*
 * Wraps another provider so that each message and input box becomes a numbered entry. raise
 * records the entry, together with the provider's current box depth, before the blocking call.
 * answer marks an entry ended and closes the box at its depth. settle removes the entry once the
 * call returns, and the board's answer, when there is one, wins over what the box returned. The
 * opened and closed signals report each step, and save dialogs pass straight through.
 */
#include "base/PromptBoard.h"

namespace Dialogs {

namespace {
// These names come from answerName, so the buttons of input prompts match what answerNamed and
// answer compare against.
const QString InputButtonOk = answerName(Answer::Ok);
const QString InputButtonCancel = answerName(Answer::Cancel);

// Maps a button name back to its Answer; a name that matches none gives Closed. Closed and
// Withdrawn are left out because no box shows them as buttons.
Answer answerNamed(const QString &name)
{
    for (Answer a : {Answer::Ok, Answer::Yes, Answer::No, Answer::Ignore, Answer::Abort, Answer::Retry, Answer::Cancel})
        if (answerName(a) == name)
            return a;
    return Answer::Closed;
}
} // namespace

PromptBoard::PromptBoard(DialogProvider &shows, QObject *parent) : QObject(parent), m_shows(shows) {}

QList<Prompt> PromptBoard::open() const
{
    QList<Prompt> prompts;
    for (const Entry &e : m_entries)
        if (!e.ended)
            prompts.append(e.prompt);
    return prompts;
}

PromptBoard::Entry *PromptBoard::entry(quint64 id)
{
    for (Entry &e : m_entries)
        if (e.prompt.id == id)
            return &e;
    return nullptr;
}

quint64 PromptBoard::raise(Prompt prompt)
{
    prompt.id = m_nextId++;
    prompt.raised = QDateTime::currentDateTime();
    // The open box count before the box opens is the depth it will open at: with no box open the
    // depth is 0, and a box raised inside that one gets 1.
    m_entries.append(Entry{prompt, m_shows.openBoxCount(), false, QString(), QString()});
    emit opened(prompt);
    return prompt.id;
}

PromptBoard::Entry PromptBoard::settle(quint64 id, const QString &how)
{
    Entry settled;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).prompt.id == id) {
            settled = m_entries.takeAt(i);
            break;
        }
    }
    // An entry already ended was reported by answer or closeOpenBoxes, so only the rest emit
    // closed here, as "withdrawn" while a withdrawal is in force.
    if (!settled.ended)
        emit closed(settled.prompt, withdrawn() ? answerName(Answer::Withdrawn) : how, ClosedBy::Operator);
    return settled;
}

PromptBoard::AnswerResult PromptBoard::answer(quint64 id, const QString &button, const QString &text, Prompt *answered,
                                              QString *chosenButton)
{
    Entry *e = entry(id);
    if (!e || e->ended)
        return AnswerResult::NoSuchPrompt;
    QString chosen;
    // The match ignores letter case but keeps the name as shown: "yes" selects "Yes".
    for (const QString &b : std::as_const(e->prompt.buttons))
        if (b.compare(button, Qt::CaseInsensitive) == 0)
            chosen = b;
    if (chosen.isEmpty())
        return AnswerResult::NotOffered;
    // Marked ended before closeBox, so that settle, when the box's call unwinds, does not report
    // the prompt a second time.
    e->ended = true;
    e->button = chosen;
    // Text is kept only when OK is chosen on an input prompt.
    if (e->prompt.kind == Prompt::Kind::Input && chosen == InputButtonOk)
        e->text = text;
    const Prompt prompt = e->prompt;
    // The box's own call returns when its loop unwinds; the prompt is gone from now on.
    m_shows.closeBox(e->depth);
    emit closed(prompt, chosen, ClosedBy::Client);
    if (answered)
        *answered = prompt;
    if (chosenButton)
        *chosenButton = chosen;
    return AnswerResult::Taken;
}

Answer PromptBoard::message(const QString &text, Buttons buttons, Icon icon, const QString &title)
{
    Prompt p;
    p.kind = Prompt::Kind::Message;
    p.title = titleOf(title);
    p.text = text;
    p.icon = icon;
    p.buttons = buttonNames(buttons);
    const quint64 id = raise(p);
    const Answer shown = m_shows.message(text, buttons, icon, title);
    const Entry e = settle(id, answerName(shown));
    // A button chosen on the board wins over the box's own result, which is no answer once
    // closeBox has ended it.
    return e.button.isEmpty() ? shown : answerNamed(e.button);
}

InputResult PromptBoard::input(const QString &caption, const QString &prompt, const QString &initial, bool masked)
{
    Prompt p;
    p.kind = Prompt::Kind::Input;
    p.title = caption;
    p.text = prompt;
    p.buttons = {InputButtonOk, InputButtonCancel};
    p.masked = masked;
    const quint64 id = raise(p);
    const InputResult shown = m_shows.input(caption, prompt, initial, masked);
    const Entry e = settle(id, shown.accepted ? InputButtonOk : answerName(Answer::Closed));
    if (e.button.isEmpty())
        return shown;
    // A board answer other than OK gives an empty, unaccepted result.
    return e.button == InputButtonOk ? InputResult{true, e.text, false} : InputResult{};
}

QString PromptBoard::saveFileName(const QString &caption, const QString &defaultExtension, const QString &filter,
                                  const QString &suggestedFile)
{
    return m_shows.saveFileName(caption, defaultExtension, filter, suggestedFile);
}

void PromptBoard::closeOpenBoxes()
{
    // Innermost first, as the boxes unwind.
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        if (it->ended)
            continue;
        // Marked ended so that settle does not emit closed again as each call unwinds.
        it->ended = true;
        emit closed(it->prompt, answerName(Answer::Withdrawn), ClosedBy::Operator);
    }
    m_shows.closeOpenBoxes();
}

} // namespace Dialogs
