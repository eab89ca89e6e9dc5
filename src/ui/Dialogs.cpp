/*
 * Routes every message box, input box and save dialog through one replaceable provider. The free
 * functions forward to the installed provider, which starts as the Qt one and returns to it when
 * install is given null. The Qt provider shows modal boxes over the active window and maps their
 * results to Answer. The scripted provider records each request, calls onAsked, then pops the next
 * scripted reply or falls back to a default.
 */
#include "ui/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace Dialogs {

namespace {
QtDialogProvider g_qtProvider;
DialogProvider *g_provider = &g_qtProvider;

// Default reply for an unscripted message is the declining choice: Yes/No and Yes/No/Ignore boxes
// give No, and Abort/Retry gives Abort. Closed is reached only for a value outside the listed
// cases.
Answer safestAnswer(Buttons buttons)
{
    switch (buttons) {
    case Buttons::Ok: return Answer::Ok;
    case Buttons::YesNo:
    case Buttons::YesNoIgnore: return Answer::No;
    case Buttons::AbortRetry: return Answer::Abort;
    }
    return Answer::Closed;
}
} // namespace

DialogProvider &provider() { return *g_provider; }
void install(DialogProvider *p) { g_provider = p ? p : &g_qtProvider; }

Answer message(const QString &text, Buttons buttons, Icon icon, const QString &title)
{
    return g_provider->message(text, buttons, icon, title);
}

InputResult input(const QString &caption, const QString &prompt, const QString &initial, bool masked)
{
    return g_provider->input(caption, prompt, initial, masked);
}

QString saveFileName(const QString &caption, const QString &defaultExtension, const QString &filter)
{
    return g_provider->saveFileName(caption, defaultExtension, filter);
}

Answer QtDialogProvider::message(const QString &text, Buttons buttons, Icon icon, const QString &title)
{
    // Information is shown with no icon, and an empty title is replaced by the program's fixed
    // title.
    QMessageBox box(icon == Icon::Information ? QMessageBox::NoIcon
                    : icon == Icon::Warning   ? QMessageBox::Warning
                                              : QMessageBox::Critical,
                    title.isEmpty() ? QStringLiteral("Korvel") : title, text,
                    QMessageBox::NoButton, QApplication::activeWindow());
    // The box is created with no buttons and then given exactly the set that was asked for.
    switch (buttons) {
    case Buttons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case Buttons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case Buttons::YesNoIgnore:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Ignore);
        break;
    case Buttons::AbortRetry: box.setStandardButtons(QMessageBox::Abort | QMessageBox::Retry); break;
    }
    // Any result outside the six mapped buttons is reported as Closed.
    switch (box.exec()) {
    case QMessageBox::Ok: return Answer::Ok;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Ignore: return Answer::Ignore;
    case QMessageBox::Abort: return Answer::Abort;
    case QMessageBox::Retry: return Answer::Retry;
    default: return Answer::Closed;
    }
}

InputResult QtDialogProvider::input(const QString &caption, const QString &prompt, const QString &initial,
                                    bool masked)
{
    InputResult r;
    // getText sets accepted through the pointer, so a cancelled box gives accepted false.
    r.text = QInputDialog::getText(QApplication::activeWindow(), caption, prompt,
                                   masked ? QLineEdit::Password : QLineEdit::Normal, initial, &r.accepted);
    return r;
}

QString QtDialogProvider::saveFileName(const QString &caption, const QString &defaultExtension,
                                       const QString &filter)
{
    QFileDialog dlg(QApplication::activeWindow(), caption, QString(), filter);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    // The suffix is added when the typed name has none.
    dlg.setDefaultSuffix(defaultExtension);
    // Cancelling, or accepting with no file chosen, yields the empty string that means cancelled.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return QString();
    return dlg.selectedFiles().constFirst();
}

Answer ScriptedDialogProvider::message(const QString &text, Buttons buttons, Icon, const QString &title)
{
    // Recorded before onAsked runs, so the callback sees this request in asked and can still add
    // answers that this call then takes.
    Asked a{Asked::Message, text, title, buttons};
    asked.append(a);
    if (onAsked) onAsked(a);
    return answers.isEmpty() ? safestAnswer(buttons) : answers.takeFirst();
}

InputResult ScriptedDialogProvider::input(const QString &caption, const QString &prompt, const QString &,
                                          bool)
{
    // The initial text and masked flag are not recorded. An unscripted input returns a default
    // result that is not accepted and has empty text.
    Asked a{Asked::Input, prompt, caption, Buttons::Ok};
    asked.append(a);
    if (onAsked) onAsked(a);
    return inputs.isEmpty() ? InputResult{} : inputs.takeFirst();
}

QString ScriptedDialogProvider::saveFileName(const QString &caption, const QString &, const QString &)
{
    // The caption is stored both as text and as caption, so count matches save dialogs by their
    // caption.
    Asked a{Asked::SaveFile, caption, caption, Buttons::Ok};
    asked.append(a);
    if (onAsked) onAsked(a);
    return saveNames.isEmpty() ? QString() : saveNames.takeFirst();
}

// Counts requests of every kind whose text equals the given string exactly.
int ScriptedDialogProvider::count(const QString &text) const
{
    int n = 0;
    for (const Asked &a : asked)
        if (a.text == text) ++n;
    return n;
}

} // namespace Dialogs
