#pragma once
// A test aid for long unattended runs (the soak): every box is answered at once instead of
// waiting for a person, so the panel keeps polling through communication faults. Never
// installed unless the command line asks for it.
#include "base/Dialogs.h"

namespace Dialogs {

// Answers Ignore where a box offers it, otherwise its safest choice (Ok, No, Abort);
// input boxes and save dialogs are cancelled. Each box is reported on standard error as
// "auto-answer: <text> -> <answer>" so that the run's log shows what was asked.
class AutoAnswerDialogProvider : public DialogProvider {
public:
    Answer message(const QString &text, Buttons buttons, Icon icon, const QString &title) override;
    InputResult input(const QString &caption, const QString &prompt, const QString &initial, bool masked) override;
    QString saveFileName(const QString &caption, const QString &defaultExtension, const QString &filter,
                         const QString &suggestedFile) override;
    int answered() const { return m_answered; }

private:
    int m_answered = 0;
};

} // namespace Dialogs
