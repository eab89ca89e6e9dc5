#pragma once
// Every message box, input box and file dialog of the program goes through this seam,
// so that tests can answer them from a script and nothing ever blocks on a modal window.
#include <QString>
#include <QStringList>
#include <QList>
#include <functional>

class QWidget;

namespace Dialogs {

enum class Buttons { Ok, YesNo, YesNoIgnore, AbortRetry };
enum class Icon { Information, Warning, Error };
enum class Answer { Ok, Yes, No, Ignore, Abort, Retry, Cancel, Closed };

struct InputResult {
    bool accepted = false;
    QString text;
};

class DialogProvider {
public:
    virtual ~DialogProvider() = default;
    virtual Answer message(const QString &text, Buttons buttons, Icon icon, const QString &title) = 0;
    // Input box: caption, prompt and starting text; masked hides the typed characters.
    virtual InputResult input(const QString &caption, const QString &prompt, const QString &initial,
                              bool masked) = 0;
    // Save-file dialog; an empty result means cancelled.
    virtual QString saveFileName(const QString &caption, const QString &defaultExtension,
                                 const QString &filter) = 0;
};

// The provider in force; the application installs the Qt one, tests install a scripted one.
DialogProvider &provider();
void install(DialogProvider *p);

// Convenience wrappers used throughout the program.
Answer message(const QString &text, Buttons buttons = Buttons::Ok, Icon icon = Icon::Information,
               const QString &title = QString());
InputResult input(const QString &caption, const QString &prompt, const QString &initial = QString(),
                  bool masked = false);
QString saveFileName(const QString &caption, const QString &defaultExtension, const QString &filter);

// The real boxes, shown modally over the active window.
class QtDialogProvider : public DialogProvider {
public:
    Answer message(const QString &text, Buttons buttons, Icon icon, const QString &title) override;
    InputResult input(const QString &caption, const QString &prompt, const QString &initial,
                      bool masked) override;
    QString saveFileName(const QString &caption, const QString &defaultExtension,
                         const QString &filter) override;
};

// Answers from a script and records what was asked; an unscripted box is answered with
// its safest choice (Ok, No, Abort, Cancel) and still recorded.
class ScriptedDialogProvider : public DialogProvider {
public:
    struct Asked {
        enum Kind { Message, Input, SaveFile } kind;
        QString text;      // message text, input prompt or save caption
        QString caption;   // title or input caption
        Buttons buttons = Buttons::Ok;
    };
    QList<Asked> asked;
    QList<Answer> answers;            // consumed in order by message boxes
    QList<InputResult> inputs;        // consumed in order by input boxes
    QStringList saveNames;            // consumed in order by save dialogs
    std::function<void(const Asked &)> onAsked;  // runs before the answer is given

    Answer message(const QString &text, Buttons buttons, Icon icon, const QString &title) override;
    InputResult input(const QString &caption, const QString &prompt, const QString &initial,
                      bool masked) override;
    QString saveFileName(const QString &caption, const QString &defaultExtension,
                         const QString &filter) override;
    int count(const QString &text) const;
};

} // namespace Dialogs
