#pragma once
// Every message box, input box and file dialog of the program goes through this seam,
// so that tests can answer them from a script and nothing ever blocks on a modal window.
#include <QString>
#include <QStringList>
#include <QDialog>
#include <QEventLoop>
#include <QList>
#include <QPointer>
#include <functional>

namespace Dialogs {

enum class Buttons { Ok, YesNo, YesNoIgnore, AbortRetry };
enum class Icon { Information, Warning, Error };
// Closed: the operator closed the box without answering (Escape, the title bar's close); a
// box never turns that into one of its buttons, so each step says itself what it means.
// Withdrawn: the program's closing request ended the box; the step that asked takes no action
// (no restart, no retry, no further exchange) and unwinds, so that the close can go on.
enum class Answer { Ok, Yes, No, Ignore, Abort, Retry, Cancel, Closed, Withdrawn };

struct InputResult {
    bool accepted = false; // OK was pressed; otherwise the text is empty
    QString text;
    bool withdrawn = false; // ended by the closing request, as Answer::Withdrawn
};

class DialogProvider {
public:
    virtual ~DialogProvider() = default;
    virtual Answer message(const QString &text, Buttons buttons, Icon icon, const QString &title) = 0;
    // Input box: caption, prompt and starting text; masked hides the typed characters.
    virtual InputResult input(const QString &caption, const QString &prompt, const QString &initial, bool masked) = 0;
    // Save-file dialog, opened on the suggested file when there is one; an empty result
    // means cancelled.
    virtual QString saveFileName(const QString &caption, const QString &defaultExtension, const QString &filter,
                                 const QString &suggestedFile) = 0;
    // Ends every box this provider has open, as if closed without an answer.
    virtual void closeOpenBoxes() {}
    // The boxes open now, file dialogs included: the next box opens at this depth.
    virtual int openBoxCount() const { return 0; }
    // Ends the box at depth (0 the outermost) without an answer; a box nested in it keeps
    // waiting, and the ended one's call returns once that one has.
    virtual void closeBox(int depth) { Q_UNUSED(depth) }
};

// The names of the buttons as a box shows them ("OK", "Yes", ...), in the box's order, and
// the name of each answer: a button's, "closed" or "withdrawn".
QStringList buttonNames(Buttons buttons);
// The title a message box shows: its own, or the program's name when it has none.
QString titleOf(const QString &title);
QString answerName(Answer answer);

// The provider in force; the application installs the Qt one, tests install a scripted one.
// Installing a provider also ends a withdrawal (a fresh start for tests).
DialogProvider &provider();
void install(DialogProvider *p);

// The program is closing: every open box ends at once and reports Withdrawn, and every later
// box reports Withdrawn without being shown, so that no box holds up the close.
void withdrawAll();
bool withdrawn();

// Convenience wrappers used throughout the program.
Answer message(const QString &text, Buttons buttons = Buttons::Ok, Icon icon = Icon::Information,
               const QString &title = QString());
InputResult input(const QString &caption, const QString &prompt, const QString &initial = QString(),
                  bool masked = false);
QString saveFileName(const QString &caption, const QString &defaultExtension, const QString &filter,
                     const QString &suggestedFile = QString());

// The real boxes, shown modally over the active window.
class QtDialogProvider : public DialogProvider {
public:
    Answer message(const QString &text, Buttons buttons, Icon icon, const QString &title) override;
    InputResult input(const QString &caption, const QString &prompt, const QString &initial, bool masked) override;
    QString saveFileName(const QString &caption, const QString &defaultExtension, const QString &filter,
                         const QString &suggestedFile) override;
    void closeOpenBoxes() override;
    int openBoxCount() const override { return int(m_open.size()); }
    void closeBox(int depth) override;

private:
    int run(QDialog &dialog);
    QList<QPointer<QDialog>> m_open; // boxes waiting for an answer, outermost first
};

// No screen: nothing is shown, and each box waits until it is closed from outside (by the
// prompt board, which a control client answers through) or withdrawn. Save dialogs cannot be
// answered that way and end as cancelled.
class HeadlessDialogProvider : public DialogProvider {
public:
    Answer message(const QString &text, Buttons buttons, Icon icon, const QString &title) override;
    InputResult input(const QString &caption, const QString &prompt, const QString &initial, bool masked) override;
    QString saveFileName(const QString &caption, const QString &defaultExtension, const QString &filter,
                         const QString &suggestedFile) override;
    void closeOpenBoxes() override;
    int openBoxCount() const override { return int(m_waiting.size()); }
    void closeBox(int depth) override;

private:
    void wait();
    QList<QPointer<QEventLoop>> m_waiting; // outermost first
};

} // namespace Dialogs
