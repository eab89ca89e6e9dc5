#pragma once
#include <QList>
#include <QStringList>
#include <functional>

#include "base/Dialogs.h"

namespace Dialogs {

// Answers from a script and records what was asked; an unscripted box is answered with
// its safest choice (Ok, No, Abort, Cancel) and still recorded. A scripted Answer::Closed
// stands for the operator's Escape; onAsked may request the program's close while the box
// "waits".
class ScriptedDialogProvider : public DialogProvider {
public:
    struct Asked {
        enum Kind { Message, Input, SaveFile } kind;
        QString text;    // message text, input prompt or save caption
        QString caption; // title or input caption
        Buttons buttons = Buttons::Ok;
        QString suggestedFile; // the file a save dialog was opened on
    };
    QList<Asked> asked;
    QList<Answer> answers;                      // consumed in order by message boxes
    QList<InputResult> inputs;                  // consumed in order by input boxes
    QStringList saveNames;                      // consumed in order by save dialogs
    std::function<void(const Asked &)> onAsked; // runs before the answer is given

    Answer message(const QString &text, Buttons buttons, Icon icon, const QString &title) override;
    InputResult input(const QString &caption, const QString &prompt, const QString &initial, bool masked) override;
    QString saveFileName(const QString &caption, const QString &defaultExtension, const QString &filter,
                         const QString &suggestedFile) override;
    int count(const QString &text) const;
};

} // namespace Dialogs
