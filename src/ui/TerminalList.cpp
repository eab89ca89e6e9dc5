#include "ui/TerminalList.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>

TerminalList::TerminalList(QWidget *parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setUndoRedoEnabled(false);
    setMaximumLines(MaximumLines);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A selection stays as visible without the focus as with it.
    QPalette pal = palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(pal);
}

void TerminalList::appendLine(const QString &text, const QColor &colour)
{
    QTextCharFormat format;
    format.setForeground(colour);
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    if (!document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(text, format);
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

int TerminalList::lineCount() const
{
    return document()->isEmpty() ? 0 : document()->blockCount();
}

QString TerminalList::lineText(int index) const
{
    return document()->findBlockByNumber(index).text();
}

QColor TerminalList::lineColour(int index) const
{
    const QTextBlock block = document()->findBlockByNumber(index);
    if (!block.isValid() || block.begin() == block.end())
        return {};
    return block.begin().fragment().charFormat().foreground().color();
}
