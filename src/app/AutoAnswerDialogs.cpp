/*
 * Answers every message, input and save request at once without showing anything: each call counts
 * itself in m_answered and writes the box's text and the chosen answer to standard error.
 */
#include "app/AutoAnswerDialogs.h"

#include <QTextStream>

namespace Dialogs {

namespace {
void report(const QString &what, const QString &answer)
{
    QTextStream(stderr) << "auto-answer: " << what << " -> " << answer << Qt::endl;
}
} // namespace

Answer AutoAnswerDialogProvider::message(const QString &text, Buttons buttons, Icon, const QString &)
{
    Answer a = Answer::Ok;
    switch (buttons) {
    case Buttons::Ok: a = Answer::Ok; break;
    // Yes would restart or change something on the laser; No is the cautious answer.
    case Buttons::YesNo: a = Answer::No; break;
    // Where Ignore is offered it is taken. Abort/Retry takes Abort, so nothing is tried again
    // without a person.
    case Buttons::YesNoIgnore: a = Answer::Ignore; break;
    case Buttons::AbortRetry: a = Answer::Abort; break;
    }
    ++m_answered;
    report(text, answerName(a));
    return a;
}

InputResult AutoAnswerDialogProvider::input(const QString &caption, const QString &prompt, const QString &, bool)
{
    ++m_answered;
    report(caption + QStringLiteral(": ") + prompt, answerName(Answer::Cancel));
    return InputResult{};
}

QString AutoAnswerDialogProvider::saveFileName(const QString &caption, const QString &, const QString &,
                                               const QString &)
{
    ++m_answered;
    report(caption, answerName(Answer::Cancel));
    // An empty name is what the on-screen save dialog returns when it is cancelled, so callers see
    // a cancelled save.
    return QString();
}

} // namespace Dialogs
