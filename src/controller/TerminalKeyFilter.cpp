/*
 * Passes Enter and the delete character typed into a watched widget to a handler as 13 or 127.
 * When the handler sets the character to 0 the key press is consumed; otherwise the press goes on
 * as usual.
 */
#include "controller/TerminalKeyFilter.h"

#include <QKeyEvent>

TerminalKeyFilter::TerminalKeyFilter(Handler handler, QObject *parent) : QObject(parent), m_handler(std::move(handler))
{
}

QChar TerminalKeyFilter::characterOf(int key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return QChar(13);
    if (text == QStringLiteral("\x7f") || (key == Qt::Key_Backspace && (modifiers & Qt::ControlModifier)))
        return QChar(127);
    return QChar(0);
}

bool TerminalKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        QChar key = characterOf(keyEvent->key(), keyEvent->modifiers(), keyEvent->text());
        // Other keys never reach the handler.
        if (!key.isNull()) {
            m_handler(key);
            if (key.isNull())
                return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
