/*
 * Shows a scrolling list of coloured text lines, capped at a maximum count and painted straight
 * onto the viewport, with a range of whole lines that can be selected and copied. The selection is
 * an anchor and a current index, both -1 when nothing is selected; selectionFirst and
 * selectionLast put them in order. The vertical scroll bar's value is the index of the top row,
 * and rowHeight and visibleRows tie together the scroll ranges, hit testing in rowAt, scrollToLine
 * and painting. Mouse, key and menu input all go through selectLines and scrollToLine, while
 * appendLine and setMaximumLines drop the oldest lines and shift the selection to match.
 */
#include "ui/TerminalList.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

namespace {
// Space between the frame and the text, as a plain text box keeps it.
constexpr int TextMargin = 4;
} // namespace

TerminalList::TerminalList(QWidget *parent) : QAbstractScrollArea(parent)
{
    // An always-on vertical bar keeps the viewport width steady as lines arrive.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // A selection stays as visible without the focus as with it.
    QPalette pal = palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(pal);
    updateScrollBars();
}

void TerminalList::appendLine(const QString &text, const QColor &colour)
{
    m_lines.push_back(Line{text, colour.rgba()});
    int dropped = 0;
    while (int(m_lines.size()) > m_maximumLines) {
        m_lines.pop_front();
        ++dropped;
    }
    // Dropped lines shift the selection up. For example, anchor 3 and current 5 with 4 dropped
    // become 0 and 1. With 6 dropped, current goes below 0 and the selection is cleared.
    if (dropped > 0 && m_anchor >= 0) {
        m_anchor = qMax(0, m_anchor - dropped);
        m_current -= dropped;
        if (m_current < 0)
            m_anchor = m_current = -1;
    }
    // The widest width only grows here and is remeasured only on clear or a font change.
    m_widest = qMax(m_widest, fontMetrics().horizontalAdvance(text));
    updateScrollBars();
    // Each append scrolls to the newest line, even if the user had scrolled up.
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    viewport()->update();
}

void TerminalList::clear()
{
    m_lines.clear();
    m_widest = 0;
    m_anchor = m_current = -1;
    updateScrollBars();
    viewport()->update();
}

QString TerminalList::lineText(int index) const
{
    // Out-of-range indices give an empty string, as lineColour gives an invalid colour.
    return index >= 0 && index < lineCount() ? m_lines[size_t(index)].text : QString();
}

QColor TerminalList::lineColour(int index) const
{
    return index >= 0 && index < lineCount() ? QColor::fromRgba(m_lines[size_t(index)].colour) : QColor();
}

void TerminalList::setMaximumLines(int lines)
{
    // At least one line is always kept.
    m_maximumLines = qMax(1, lines);
    if (lineCount() <= m_maximumLines)
        return;
    const int dropped = lineCount() - m_maximumLines;
    m_lines.erase(m_lines.begin(), m_lines.begin() + dropped);
    if (m_anchor >= 0) {
        m_anchor = qMax(0, m_anchor - dropped);
        m_current -= dropped;
        if (m_current < 0)
            m_anchor = m_current = -1;
    }
    updateScrollBars();
    viewport()->update();
}

int TerminalList::selectionFirst() const
{
    return m_anchor < 0 ? -1 : qMin(m_anchor, m_current);
}

int TerminalList::selectionLast() const
{
    return m_anchor < 0 ? -1 : qMax(m_anchor, m_current);
}

void TerminalList::selectLines(int anchor, int current)
{
    // Any negative index clears the selection. Indices past the end are clamped to the last line,
    // and the anchor may sit below the current line.
    if (lineCount() == 0 || anchor < 0 || current < 0) {
        m_anchor = m_current = -1;
    } else {
        m_anchor = qMin(anchor, lineCount() - 1);
        m_current = qMin(current, lineCount() - 1);
    }
    viewport()->update();
}

void TerminalList::selectAll()
{
    // On an empty list this passes -1 and so clears the selection.
    selectLines(0, lineCount() - 1);
}

QString TerminalList::selectedText() const
{
    QStringList lines;
    // With no selection the first index is -1, so the loop does not run and the result is an empty
    // string. Lines are joined without a trailing newline.
    for (int i = selectionFirst(); i >= 0 && i <= selectionLast(); ++i)
        lines << m_lines[size_t(i)].text;
    return lines.join(QLatin1Char('\n'));
}

void TerminalList::copy() const
{
    if (selectionFirst() >= 0)
        QApplication::clipboard()->setText(selectedText());
}

int TerminalList::rowHeight() const
{
    // At least 1 so that the divisions in visibleRows and rowAt cannot divide by zero.
    return qMax(1, fontMetrics().lineSpacing());
}

int TerminalList::visibleRows() const
{
    // Counts whole rows only, at least one. For example, a 204 px viewport with 20 px rows gives
    // 10.
    return qMax(1, (viewport()->height() - TextMargin) / rowHeight());
}

int TerminalList::rowAt(int y) const
{
    const int row = verticalScrollBar()->value() + qMax(0, y - TextMargin) / rowHeight();
    return qBound(0, row, lineCount() - 1);
}

void TerminalList::updateScrollBars()
{
    QScrollBar *v = verticalScrollBar();
    // The top row can go as far as lineCount - visibleRows. For example, 50 lines with 10 visible
    // give the range 0..40.
    v->setRange(0, qMax(0, lineCount() - visibleRows()));
    v->setPageStep(visibleRows());
    v->setSingleStep(1);
    QScrollBar *h = horizontalScrollBar();
    const int width = viewport()->width();
    h->setRange(0, qMax(0, m_widest + 2 * TextMargin - width));
    h->setPageStep(width);
    h->setSingleStep(qMax(1, fontMetrics().averageCharWidth()));
}

void TerminalList::scrollToLine(int index)
{
    QScrollBar *v = verticalScrollBar();
    // Scrolls only as far as needed to bring the line to the top or bottom edge.
    if (index < v->value())
        v->setValue(index);
    else if (index >= v->value() + visibleRows())
        v->setValue(index - visibleRows() + 1);
}

void TerminalList::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    const int height = rowHeight();
    const int first = verticalScrollBar()->value();
    // One row past the visible count is drawn so that a partly visible bottom row is filled in.
    const int last = qMin(lineCount() - 1, first + visibleRows());
    const int x = TextMargin - horizontalScrollBar()->value();
    const int ascent = fontMetrics().ascent();
    const int selFirst = selectionFirst(), selLast = selectionLast();
    const QPalette &pal = palette();
    for (int i = first; i <= last; ++i) {
        const int top = TextMargin + (i - first) * height;
        const Line &line = m_lines[size_t(i)];
        if (i >= selFirst && i <= selLast && selFirst >= 0) {
            painter.fillRect(QRect(0, top, viewport()->width(), height), pal.color(QPalette::Highlight));
            painter.setPen(pal.color(QPalette::HighlightedText));
        } else {
            painter.setPen(QColor::fromRgba(line.colour));
        }
        // Text is drawn on the baseline, an ascent below the row top, shifted left by the
        // horizontal scroll.
        painter.drawText(x, top + ascent, line.text);
    }
}

void TerminalList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Checked before the ranges change, so a list that was following the newest line keeps
    // following it after the resize.
    const bool atEnd = verticalScrollBar()->value() == verticalScrollBar()->maximum();
    updateScrollBars();
    if (atEnd)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TerminalList::mousePressEvent(QMouseEvent *event)
{
    // A right click keeps the selection for the context menu's Copy.
    if (lineCount() == 0 || (event->button() != Qt::LeftButton && selectionFirst() >= 0))
        return;
    const int row = rowAt(int(event->position().y()));
    // Shift extends from the existing anchor. Otherwise the click selects just that line.
    if ((event->modifiers() & Qt::ShiftModifier) && m_anchor >= 0)
        selectLines(m_anchor, row);
    else
        selectLines(row, row);
}

void TerminalList::mouseMoveEvent(QMouseEvent *event)
{
    // Dragging only extends a selection that a left press has started.
    if (!(event->buttons() & Qt::LeftButton) || m_anchor < 0)
        return;
    const int y = int(event->position().y());
    int row = rowAt(y);
    // Dragging past the edge scrolls one line at a time.
    if (y < 0)
        row = qMax(0, verticalScrollBar()->value() - 1);
    else if (y >= viewport()->height())
        row = qMin(lineCount() - 1, verticalScrollBar()->value() + visibleRows());
    selectLines(m_anchor, row);
    // Scrolling to the chosen row makes each move event beyond an edge advance the view by one
    // line.
    scrollToLine(row);
}

void TerminalList::keyPressEvent(QKeyEvent *event)
{
    // Copy and Select All are checked before the empty-list test, so their shortcuts are taken
    // even with no lines.
    if (event == QKeySequence::Copy) {
        copy();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        selectAll();
        return;
    }
    if (lineCount() == 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // Movement starts from the current line, or from the top visible row when nothing is selected.
    const int from = m_current >= 0 ? m_current : verticalScrollBar()->value();
    int to;
    switch (event->key()) {
    case Qt::Key_Up: to = from - 1; break;
    case Qt::Key_Down: to = from + 1; break;
    case Qt::Key_PageUp: to = from - visibleRows(); break;
    case Qt::Key_PageDown: to = from + visibleRows(); break;
    case Qt::Key_Home: to = 0; break;
    case Qt::Key_End: to = lineCount() - 1; break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    to = qBound(0, to, lineCount() - 1);
    const bool extend = (event->modifiers() & Qt::ShiftModifier) && m_anchor >= 0;
    // Without Shift, or with no anchor, the selection collapses to the target line.
    selectLines(extend ? m_anchor : to, to);
    scrollToLine(to);
}

void TerminalList::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    // The menu is rebuilt on each open. Copy is enabled only when a selection exists, and the
    // shortcuts are shown as hints.
    QAction *copyAction = menu.addAction(tr("&Copy"), this, &TerminalList::copy);
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(selectionFirst() >= 0);
    QAction *all = menu.addAction(tr("Select All"), this, &TerminalList::selectAll);
    all->setShortcut(QKeySequence::SelectAll);
    all->setEnabled(lineCount() > 0);
    menu.exec(event->globalPos());
}

void TerminalList::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() != QEvent::FontChange)
        return;
    // Line widths depend on the font, so every line is measured again. The row height also
    // changes, so the scroll ranges are recomputed.
    m_widest = 0;
    for (const Line &line : m_lines)
        m_widest = qMax(m_widest, fontMetrics().horizontalAdvance(line.text));
    updateScrollBars();
}
