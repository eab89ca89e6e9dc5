#pragma once
// The command terminal's read-only list of coloured lines. Appending goes through the
// document's end cursor, so its cost does not grow with the number of lines kept. The list
// keeps the newest MaximumLines lines (about 60 MB); the communication log keeps them all.
#include <QColor>
#include <QPlainTextEdit>

class TerminalList : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int MaximumLines = 100000;

    explicit TerminalList(QWidget *parent = nullptr);

    // Adds one line in the given colour and scrolls so that it is visible.
    void appendLine(const QString &text, const QColor &colour);
    int lineCount() const;
    QString lineText(int index) const;
    QColor lineColour(int index) const;
    // Beyond this many lines the oldest are dropped as new ones come.
    void setMaximumLines(int lines) { document()->setMaximumBlockCount(lines); }
};
