#pragma once
// Hands the characters typed into the terminal's edit box to a key-press handler that may
// replace them; a character replaced by 0 is swallowed. Enter arrives as 13, Ctrl+Backspace
// (the character 127 of a terminal) as 127.
#include <QChar>
#include <QObject>
#include <functional>

class TerminalKeyFilter : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(QChar &key)>;
    TerminalKeyFilter(Handler handler, QObject *parent);

    // The character a key press stands for; 0 when it is none of the two the terminal reads.
    static QChar characterOf(int key, Qt::KeyboardModifiers modifiers, const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Handler m_handler;
};
