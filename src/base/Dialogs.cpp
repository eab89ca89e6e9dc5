/*
 * Routes every message, input and save request through one installed DialogProvider, falling back
 * to the built-in Qt provider when none is installed. withdrawAll sets a flag and asks the
 * provider to close its open boxes. From then on the free functions report a withdrawn result,
 * both for later calls and for boxes open at that moment, until install runs again.
 * QtDialogProvider keeps a stack of its running dialogs, and HeadlessDialogProvider keeps a stack
 * of nested event loops, so boxes can be closed by depth or all together.
 */
#include "base/Dialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>

namespace Dialogs {

namespace {
// The default provider, so install(nullptr) always has a provider to return to.
QtDialogProvider g_qtProvider;
DialogProvider *g_provider = &g_qtProvider;
// Set by withdrawAll and cleared only by install.
bool g_withdrawn = false;

// The result of a message box that ended without any of its buttons.
constexpr int NoButtonCode = -1;

// A message box whose Escape and title-bar close end it without an answer; the plain box
// would report its reject button instead (No for Yes/No/Ignore, Abort for Abort/Retry).
class UnansweredCloseBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    // The Cancel key ends the box with NoButtonCode, which message maps to Closed.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->matches(QKeySequence::Cancel)) {
            done(NoButtonCode);
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent *event) override
    {
        event->accept();
        done(NoButtonCode);
    }
};

} // namespace

DialogProvider &provider()
{
    return *g_provider;
}

void install(DialogProvider *p)
{
    // Installing also clears a withdrawal, so a newly installed provider starts able to show
    // boxes.
    g_provider = p ? p : &g_qtProvider;
    g_withdrawn = false;
}

void withdrawAll()
{
    g_withdrawn = true;
    g_provider->closeOpenBoxes();
}

bool withdrawn()
{
    return g_withdrawn;
}

// A box that was open when the closing request came reports Withdrawn whatever it returned.
Answer message(const QString &text, Buttons buttons, Icon icon, const QString &title)
{
    if (g_withdrawn)
        return Answer::Withdrawn;
    const Answer a = g_provider->message(text, buttons, icon, title);
    // Checked again after the call, because withdrawAll may run while the box's own loop is
    // running.
    return g_withdrawn ? Answer::Withdrawn : a;
}

InputResult input(const QString &caption, const QString &prompt, const QString &initial, bool masked)
{
    InputResult r;
    if (!g_withdrawn)
        r = g_provider->input(caption, prompt, initial, masked);
    // A withdrawal before or during the box replaces whatever it returned with {false, empty text,
    // true}.
    if (g_withdrawn)
        r = InputResult{false, QString(), true};
    return r;
}

QString saveFileName(const QString &caption, const QString &defaultExtension, const QString &filter,
                     const QString &suggestedFile)
{
    if (g_withdrawn)
        return QString();
    const QString name = g_provider->saveFileName(caption, defaultExtension, filter, suggestedFile);
    return g_withdrawn ? QString() : name;
}

int QtDialogProvider::run(QDialog &dialog)
{
    // Index 0 is the outermost dialog, so closeBox's depth counts from the outside in.
    m_open.append(&dialog);
    const int result = dialog.exec();
    m_open.removeAll(&dialog);
    return result;
}

QStringList buttonNames(Buttons buttons)
{
    switch (buttons) {
    case Buttons::Ok: return {answerName(Answer::Ok)};
    case Buttons::YesNo: return {answerName(Answer::Yes), answerName(Answer::No)};
    case Buttons::YesNoIgnore: return {answerName(Answer::Yes), answerName(Answer::No), answerName(Answer::Ignore)};
    case Buttons::AbortRetry: return {answerName(Answer::Abort), answerName(Answer::Retry)};
    }
    return {};
}

QString titleOf(const QString &title)
{
    return title.isEmpty() ? QStringLiteral("Korvel") : title;
}

QString answerName(Answer answer)
{
    switch (answer) {
    case Answer::Ok: return QStringLiteral("OK");
    case Answer::Yes: return QStringLiteral("Yes");
    case Answer::No: return QStringLiteral("No");
    case Answer::Ignore: return QStringLiteral("Ignore");
    case Answer::Abort: return QStringLiteral("Abort");
    case Answer::Retry: return QStringLiteral("Retry");
    case Answer::Cancel: return QStringLiteral("Cancel");
    case Answer::Closed: return QStringLiteral("closed");
    case Answer::Withdrawn: return QStringLiteral("withdrawn");
    }
    return QString();
}

void QtDialogProvider::closeBox(int depth)
{
    // Out-of-range depths and dialogs already destroyed are ignored; NoButtonCode makes message
    // report Closed.
    if (depth >= 0 && depth < m_open.size() && m_open.at(depth))
        m_open.at(depth)->done(NoButtonCode);
}

void QtDialogProvider::closeOpenBoxes()
{
    // Innermost first; each box's own loop then returns as the stack unwinds.
    const QList<QPointer<QDialog>> open = m_open;
    for (auto it = open.crbegin(); it != open.crend(); ++it)
        if (*it)
            (*it)->done(QDialog::Rejected);
}

Answer QtDialogProvider::message(const QString &text, Buttons buttons, Icon icon, const QString &title)
{
    // Information shows no icon; any icon other than Information and Warning shows Critical.
    UnansweredCloseBox box(icon == Icon::Information ? QMessageBox::NoIcon
                           : icon == Icon::Warning   ? QMessageBox::Warning
                                                     : QMessageBox::Critical,
                           titleOf(title), text, QMessageBox::NoButton, QApplication::activeWindow());
    switch (buttons) {
    case Buttons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case Buttons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case Buttons::YesNoIgnore: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Ignore); break;
    case Buttons::AbortRetry: box.setStandardButtons(QMessageBox::Abort | QMessageBox::Retry); break;
    }
    // Any result other than the six buttons becomes Closed. This covers NoButtonCode from Escape,
    // the title-bar close or closeBox, and Rejected from closeOpenBoxes.
    switch (run(box)) {
    case QMessageBox::Ok: return Answer::Ok;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Ignore: return Answer::Ignore;
    case QMessageBox::Abort: return Answer::Abort;
    case QMessageBox::Retry: return Answer::Retry;
    default: return Answer::Closed;
    }
}

InputResult QtDialogProvider::input(const QString &caption, const QString &prompt, const QString &initial, bool masked)
{
    QInputDialog dlg(QApplication::activeWindow());
    dlg.setWindowTitle(caption);
    dlg.setLabelText(prompt);
    dlg.setTextEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    dlg.setTextValue(initial);
    InputResult r;
    r.accepted = run(dlg) == QDialog::Accepted;
    if (r.accepted)
        r.text = dlg.textValue();
    return r;
}

QString QtDialogProvider::saveFileName(const QString &caption, const QString &defaultExtension, const QString &filter,
                                       const QString &suggestedFile)
{
    QFileDialog dlg(QApplication::activeWindow(), caption, QString(), filter);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setDefaultSuffix(defaultExtension);
    if (!suggestedFile.isEmpty())
        dlg.selectFile(suggestedFile);
    // Cancel, a close or an empty selection all give an empty name.
    if (run(dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return QString();
    return dlg.selectedFiles().constFirst();
}

// Blocks in a nested event loop until closeBox or closeOpenBoxes quits it. The loop is on
// m_waiting only for that time, with the outermost at index 0.
void HeadlessDialogProvider::wait()
{
    QEventLoop loop;
    m_waiting.append(&loop);
    loop.exec();
    m_waiting.removeAll(&loop);
}

Answer HeadlessDialogProvider::message(const QString &, Buttons, Icon, const QString &)
{
    wait();
    // A headless box ends only by being closed, so it reports Closed. The free function turns that
    // into Withdrawn when a withdrawal closed it.
    return Answer::Closed;
}

InputResult HeadlessDialogProvider::input(const QString &, const QString &, const QString &, bool)
{
    wait();
    return InputResult{};
}

QString HeadlessDialogProvider::saveFileName(const QString &, const QString &, const QString &, const QString &)
{
    // Save dialogs return an empty name at once, without waiting.
    return QString();
}

void HeadlessDialogProvider::closeOpenBoxes()
{
    for (const QPointer<QEventLoop> &loop : std::as_const(m_waiting))
        if (loop)
            loop->quit();
}

void HeadlessDialogProvider::closeBox(int depth)
{
    if (depth >= 0 && depth < m_waiting.size() && m_waiting.at(depth))
        m_waiting.at(depth)->quit();
}

} // namespace Dialogs
