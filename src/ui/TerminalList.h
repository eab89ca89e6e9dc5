#pragma once
// The command terminal's read-only list of coloured lines. It holds each line's text and
// colour and draws only the rows in view, so its memory follows the text kept and an append
// costs the same at the hundredth line as at the last. The list keeps the newest MaximumLines
// lines; the communication log keeps them all. Whole lines are selected with the mouse or the
// keys and copied with Ctrl+C or the context menu.
#include <QAbstractScrollArea>
#include <QColor>
#include <QString>
#include <deque>

class TerminalList : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int MaximumLines = 100000;

    explicit TerminalList(QWidget *parent = nullptr);

    // Adds one line in the given colour and scrolls so that it is visible.
    void appendLine(const QString &text, const QColor &colour);
    void clear();
    int lineCount() const { return int(m_lines.size()); }
    QString lineText(int index) const;
    QColor lineColour(int index) const;
    // Beyond this many lines the oldest are dropped as new ones come.
    void setMaximumLines(int lines);

    // The selected lines, first to last (none: -1, -1).
    int selectionFirst() const;
    int selectionLast() const;
    void selectLines(int anchor, int current);
    void selectAll();
    // The selected lines' text, one line each, to the clipboard.
    void copy() const;
    QString selectedText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Line {
        QString text;
        QRgb colour;
    };
    int rowHeight() const;
    int visibleRows() const;
    int rowAt(int y) const;
    void updateScrollBars();
    void scrollToLine(int index);

    std::deque<Line> m_lines;
    int m_maximumLines = MaximumLines;
    int m_widest = 0;   // pixel width of the widest line seen, for the horizontal bar
    int m_anchor = -1;  // where the selection started
    int m_current = -1; // where it ends
};
