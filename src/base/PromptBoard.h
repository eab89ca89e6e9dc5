#pragma once
// Every message box and input box is also a prompt: the board numbers the boxes it passes to
// the provider that shows them (on a screen, or nowhere without one), keeps those still open,
// and lets them be answered from elsewhere as if the operator had pressed that button. File
// dialogs are passed through unlisted.
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "base/Dialogs.h"

namespace Dialogs {

struct Prompt {
    enum class Kind { Message, Input };
    quint64 id = 0;
    Kind kind = Kind::Message;
    QString title;
    QString text;
    Icon icon = Icon::Information;
    QStringList buttons; // as the box shows them
    bool masked = false; // an input whose typed characters the box hides
    QDateTime raised;
};

enum class ClosedBy { Operator, Client };

class PromptBoard : public QObject, public DialogProvider {
    Q_OBJECT
public:
    explicit PromptBoard(DialogProvider &shows, QObject *parent = nullptr);

    // The prompts open now, innermost last.
    QList<Prompt> open() const;

    enum class AnswerResult { Taken, NoSuchPrompt, NotOffered };
    // Closes the prompt as its button would (the names as shown, in any letter case); text is
    // what an input box holds when OK is pressed. Once taken, answered and chosenButton (when
    // given) tell the prompt and its button's name as shown.
    AnswerResult answer(quint64 id, const QString &button, const QString &text = QString(), Prompt *answered = nullptr,
                        QString *chosenButton = nullptr);

    Answer message(const QString &text, Buttons buttons, Icon icon, const QString &title) override;
    InputResult input(const QString &caption, const QString &prompt, const QString &initial, bool masked) override;
    QString saveFileName(const QString &caption, const QString &defaultExtension, const QString &filter,
                         const QString &suggestedFile) override;
    void closeOpenBoxes() override;
    int openBoxCount() const override { return m_shows.openBoxCount(); }
    void closeBox(int depth) override { m_shows.closeBox(depth); }

signals:
    void opened(const Dialogs::Prompt &prompt);
    // how: the button's name as shown, "closed" (no button) or "withdrawn" (the closing request).
    void closed(const Dialogs::Prompt &prompt, const QString &how, Dialogs::ClosedBy by);

private:
    struct Entry {
        Prompt prompt;
        int depth = 0;
        bool ended = false; // answered from elsewhere or withdrawn; the call is unwinding
        QString button;
        QString text;
    };

    quint64 raise(Prompt prompt);
    // Takes the entry off the board once its box's call returned; how is the shown answer.
    Entry settle(quint64 id, const QString &how);
    Entry *entry(quint64 id);

    DialogProvider &m_shows;
    QList<Entry> m_entries; // outermost first
    quint64 m_nextId = 1;
};

} // namespace Dialogs
