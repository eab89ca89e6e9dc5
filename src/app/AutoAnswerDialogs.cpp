#include "app/AutoAnswerDialogs.h"

#include <QTextStream>

namespace Dialogs {

namespace {
const char *answerName(Answer a)
{
    switch (a) {
    case Answer::Ok: return "Ok";
    case Answer::Yes: return "Yes";
    case Answer::No: return "No";
    case Answer::Ignore: return "Ignore";
    case Answer::Abort: return "Abort";
    case Answer::Retry: return "Retry";
    case Answer::Cancel: return "Cancel";
    case Answer::Closed: return "Closed";
    case Answer::Withdrawn: return "Withdrawn";
    }
    return "?";
}

void report(const QString &what, const char *answer)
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
    report(caption + QStringLiteral(": ") + prompt, "Cancel");
    return InputResult{};
}

QString AutoAnswerDialogProvider::saveFileName(const QString &caption, const QString &, const QString &,
                                               const QString &)
{
    ++m_answered;
    report(caption, "Cancel");
    return QString();
}

} // namespace Dialogs
