// The command terminal: typed lines go out unchanged through the command queue.
#include "controller/MainForm.h"

#include <QLineEdit>

#include "controller/ControllerState.h"
#include "controller/TerminalKeyFilter.h"

void TMainForm::SendEditKeyPress(QChar &key)
{
    if (key == QChar(13)) {
        key = QChar(0);
        SendBtnClick();
    } else if (key == QChar(127)) {
        // Only an entry that the box shows as chosen is deleted, never one the text merely
        // resembles after typing.
        const int index = SendEdit->currentIndex();
        if (index >= 0 && SendEdit->currentText() == SendEdit->itemText(index)) {
            const QString typed = SendEdit->currentText();
            SendEdit->removeItem(index);
            SendEdit->setCurrentIndex(-1);
            SendEdit->setEditText(typed);
        }
    }
}

void TMainForm::SendBtnClick()
{
    const QString line = SendEdit->currentText();
    CS().TerminalCommandPending = true;
    QueuedCommandToPort(line, true);
    // The new entry is not chosen (Ctrl+Backspace must not delete it unasked); the typed text
    // stays so that Enter sends it again.
    SendEdit->addItem(line);
    SendEdit->setCurrentIndex(-1);
    SendEdit->setEditText(line);
}

void TMainForm::connectTerminal()
{
    connect(SendBtn, &QPushButton::clicked, this, &TMainForm::SendBtnClick);
    auto *filter = new TerminalKeyFilter([this](QChar &key) { SendEditKeyPress(key); }, SendEdit);
    // Keys typed on the keyboard reach the box, which hands them to its edit field directly,
    // past that field's filters; keys sent to the field itself come the other way.
    SendEdit->installEventFilter(filter);
    SendEdit->lineEdit()->installEventFilter(filter);
}
