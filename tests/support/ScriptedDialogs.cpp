/*
 * Each call records what was asked, runs onAsked before answering, and then takes the next
 * scripted reply for its kind or falls back to a refusal. Messages, inputs and save names come
 * from separate queues, so the order of a script matters only within one kind.
 */
#include "ScriptedDialogs.h"

namespace Dialogs {

namespace {
Answer safestAnswer(Buttons buttons)
{
    // Ok only where Ok is the sole button, No for yes/no boxes with or without Ignore, Abort for
    // abort/retry; any other button set gives Closed.
    switch (buttons) {
    case Buttons::Ok: return Answer::Ok;
    case Buttons::YesNo:
    case Buttons::YesNoIgnore: return Answer::No;
    case Buttons::AbortRetry: return Answer::Abort;
    }
    return Answer::Closed;
}
} // namespace

Answer ScriptedDialogProvider::message(const QString &text, Buttons buttons, Icon, const QString &title)
{
    Asked a{Asked::Message, text, title, buttons, QString()};
    asked.append(a);
    if (onAsked)
        onAsked(a);
    return answers.isEmpty() ? safestAnswer(buttons) : answers.takeFirst();
}

InputResult ScriptedDialogProvider::input(const QString &caption, const QString &prompt, const QString &, bool)
{
    Asked a{Asked::Input, prompt, caption, Buttons::Ok, QString()};
    asked.append(a);
    if (onAsked)
        onAsked(a);
    return inputs.isEmpty() ? InputResult{} : inputs.takeFirst();
}

QString ScriptedDialogProvider::saveFileName(const QString &caption, const QString &, const QString &,
                                             const QString &suggestedFile)
{
    // The caption is stored as both text and caption, so count() can find a save dialog by its
    // caption.
    Asked a{Asked::SaveFile, caption, caption, Buttons::Ok, suggestedFile};
    asked.append(a);
    if (onAsked)
        onAsked(a);
    return saveNames.isEmpty() ? QString() : saveNames.takeFirst();
}

// Exact match on text, so it also counts input prompts and save captions, not only messages.
int ScriptedDialogProvider::count(const QString &text) const
{
    int n = 0;
    for (const Asked &a : asked)
        if (a.text == text)
            ++n;
    return n;
}

} // namespace Dialogs
