/*
 * Draws the history as one row per tile bit, filled in that row's colour wherever the bit was set,
 * with a local-time axis below and a first-fault marker above. The view is a right edge m_rightMs
 * and a width m_spanMs, both in milliseconds. clampView() keeps the view inside the run, and in
 * following mode pins the right edge to the end of the run as polls arrive. Row shading and
 * captions are cached in a pixmap; bars, axis and marker are drawn over it on each paint. Dragging
 * pans the view, the wheel zooms it, and tooltips describe the poll under the pointer.
 */
#include "history/StatusTimeline.h"

#include <QDateTime>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <vector>

#include "history/HistoryTimeText.h"
#include "history/StatusHistory.h"

namespace {
constexpr int MarkerHeight = 10;
constexpr int LabelPadding = 6;
constexpr qint64 LongestLastBarMs = 10 * 1000;
const QColor FirstFaultColour(0, 0, 200);
const QColor RowShade(244, 244, 244);
const QColor GridColour(210, 210, 210);

// A pixel position held within a wide margin of the widget, so that a time far outside the
// view (a long gap between polls) never overflows an int.
int pixel(double x)
{
    // Floors rather than truncates, so a negative position falls in the column to its left: -0.5
    // gives -1.
    return int(std::floor(std::clamp(x, -1e6, 1e6)));
}

// Steps of the time axis, the first one that leaves room for its labels is used.
constexpr qint64 AxisSteps[] = {1000,   2000,   5000,    10000,   15000,   30000,    60000,    120000,   300000,
                                600000, 900000, 1800000, 3600000, 7200000, 10800000, 21600000, 43200000, 86400000};
} // namespace

StatusTimeline::StatusTimeline(const StatusHistory &history, QWidget *parent) : QWidget(parent), m_history(history)
{
    // Without tracking, move events arrive only while a button is held, which is all the drag
    // needs.
    setMouseTracking(false);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::OpenHandCursor);
    connect(&history, &StatusHistory::pollAdded, this, [this] { pollAdded(); });
    connect(&history, &StatusHistory::firstFaultChanged, this, qOverload<>(&QWidget::update));
    m_rightMs = endOfRun();
    measureLabels();
}

void StatusTimeline::setRows(const StatusRows &rows)
{
    m_rows = rows;
    m_background = QPixmap();
    measureLabels();
    updateGeometry();
    update();
}

qint64 StatusTimeline::endOfRun() const
{
    const qsizetype n = m_history.size();
    if (n == 0)
        return QDateTime::currentMSecsSinceEpoch();
    const qint64 last = m_history.timeAt(n - 1);
    const qint64 interval = n > 1 ? last - m_history.timeAt(n - 2) : 1000;
    // The last bar lasts one poll interval, held between 1 ms and 10 s. Polls at 1000 and 1250 end
    // the run at 1500, and a single poll ends 1000 ms after itself.
    return last + std::clamp<qint64>(interval, 1, LongestLastBarMs);
}

qint64 StatusTimeline::widestSpanMs() const
{
    const qint64 run = m_history.isEmpty() ? 0 : endOfRun() - m_history.timeAt(0);
    return std::max(run, DefaultSpanMs);
}

void StatusTimeline::clampView()
{
    m_spanMs = std::clamp(m_spanMs, NarrowestSpanMs, widestSpanMs());
    const qint64 end = endOfRun();
    const qint64 first = m_history.isEmpty() ? end : m_history.timeAt(0);
    if (m_following)
        m_rightMs = end;
    // The right edge may not pass the end, nor sit less than one span after the first poll unless
    // the run is shorter than that. With the first poll at 0, the end at 100000 and a span of
    // 30000, the edge stays between 30000 and 100000.
    m_rightMs = std::clamp(m_rightMs, std::min(end, first + m_spanMs), end);
}

void StatusTimeline::setSpanMs(qint64 spanMs)
{
    m_spanMs = spanMs;
    clampView();
    update();
    emit viewChanged();
}

void StatusTimeline::scrollTo(qint64 rightEdgeMs)
{
    m_rightMs = rightEdgeMs;
    // Reaching the end of the run turns following on, and scrolling back from it turns following
    // off.
    const bool following = m_rightMs >= endOfRun();
    if (following != m_following) {
        m_following = following;
        emit followingChanged(following);
    }
    clampView();
    update();
    emit viewChanged();
}

void StatusTimeline::setFollowing(bool following)
{
    // Returning on an unchanged value stops the loop with the follow check box.
    if (following == m_following)
        return;
    m_following = following;
    clampView();
    update();
    emit followingChanged(following);
    emit viewChanged();
}

void StatusTimeline::pollAdded()
{
    if (m_following) {
        clampView();
        update();
        return;
    }
    // Bars beyond the view need no repaint; the time under the bars stays where it was.
    const qsizetype newest = m_history.size() - 1;
    // The first poll is repainted as well, since before it there was nothing to show.
    if (m_history.timeAt(newest) <= m_rightMs || newest == 0)
        update();
}

int StatusTimeline::rowHeight() const
{
    return std::max(fontMetrics().height() + 6, 18);
}

int StatusTimeline::axisHeight() const
{
    return fontMetrics().height() + 8;
}

void StatusTimeline::measureLabels()
{
    int widest = fontMetrics().horizontalAdvance(QStringLiteral("Diode Ext Trig"));
    for (int bit = 0; bit < m_rows.count(); ++bit)
        widest = std::max(widest, fontMetrics().horizontalAdvance(m_rows.caption(bit)));
    m_labelWidth = widest + 2 * LabelPadding;
}

QRect StatusTimeline::barArea() const
{
    const int top = MarkerHeight;
    const int left = labelWidth();
    // Rows start below the marker strip, leave an 8-pixel right margin, and keep at least one
    // row's height even with no rows.
    return QRect(left, top, std::max(1, width() - left - 8), std::max(1, m_rows.count()) * rowHeight());
}

QRect StatusTimeline::rowRect(int bit) const
{
    const QRect area = barArea();
    return QRect(area.left(), area.top() + bit * rowHeight(), area.width(), rowHeight());
}

int StatusTimeline::xAt(qint64 timeMs) const
{
    const QRect area = barArea();
    // Scales the offset from the left edge: with 600 columns over 60000 ms, a time 3000 ms in is
    // 30 pixels right of the area's left.
    return area.left() + pixel(double(timeMs - leftEdgeMs()) * area.width() / double(m_spanMs));
}

qint64 StatusTimeline::timeAt(int x) const
{
    const QRect area = barArea();
    return leftEdgeMs() + qint64(std::floor((x - area.left()) * double(m_spanMs) / area.width()));
}

QSize StatusTimeline::sizeHint() const
{
    return QSize(labelWidth() + 640, MarkerHeight + std::max(1, m_rows.count()) * rowHeight() + axisHeight() + 4);
}

QSize StatusTimeline::minimumSizeHint() const
{
    return QSize(labelWidth() + 160, sizeHint().height());
}

void StatusTimeline::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The pixmap matches the widget's size, so it is rebuilt on the next paint.
    m_background = QPixmap();
    clampView();
}

void StatusTimeline::changeEvent(QEvent *event)
{
    // Font, palette and style changes alter row height, label widths and colours, and the cached
    // tick texts were laid out in the old font.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::StyleChange) {
        m_background = QPixmap();
        m_tickTexts.clear();
        measureLabels();
    }
    QWidget::changeEvent(event);
}

const QPixmap &StatusTimeline::background()
{
    const qreal ratio = devicePixelRatioF();
    // The pixmap is also rebuilt when the device pixel ratio changes, as on a move to another
    // screen.
    if (!m_background.isNull() && m_background.devicePixelRatio() == ratio)
        return m_background;
    m_background = QPixmap(size() * ratio);
    m_background.setDevicePixelRatio(ratio);
    m_background.fill(palette().color(QPalette::Base));
    QPainter p(&m_background);
    p.setFont(font());
    const QRect area = barArea();
    for (int bit = 0; bit < m_rows.count(); ++bit) {
        const QRect row = rowRect(bit);
        if (bit % 2)
            p.fillRect(row, RowShade);
        p.setPen(palette().color(QPalette::Text));
        p.drawText(QRect(LabelPadding, row.top(), area.left() - 2 * LabelPadding, row.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, m_rows.caption(bit));
    }
    return m_background;
}

void StatusTimeline::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The background goes first, then the axis and the bars over it, the fault line over the bars,
    // and the frame last so nothing hides it.
    p.drawPixmap(0, 0, background());
    const QRect area = barArea();
    paintAxis(p, area);
    paintBars(p, area);
    paintFirstFault(p, area);
    p.setPen(GridColour);
    p.setBrush(Qt::NoBrush);
    p.drawRect(area.adjusted(0, 0, -1, -1));
}

void StatusTimeline::paintBars(QPainter &p, const QRect &area) const
{
    if (m_history.isEmpty() || m_rows.count() == 0)
        return;
    // Each pixel column gathers the bits set at any poll it covers, so a day of polls costs
    // one pass over the polls in view and one over the columns per row.
    const int columns = area.width();
    std::vector<quint32> set(size_t(columns), 0);
    const qint64 left = leftEdgeMs();
    const double perMs = double(columns) / double(m_spanMs);
    const qsizetype n = m_history.size();
    // Starts at the poll still in force at the left edge, or at poll 0 when the view begins before
    // the run.
    qsizetype poll = std::max<qsizetype>(0, m_history.pollAtOrBefore(left));
    auto mark = [&](qint64 from, qint64 to, quint32 bits) {
        if (!bits)
            return;
        const int x0 = std::max(0, pixel((from - left) * perMs));
        // x1 is the last column starting before the end (a ceiling minus one), never left of x0,
        // so a poll shorter than a pixel still marks one column. At 100 ms a column, 250 to 420
        // marks columns 2 to 4.
        const int x1 = std::min(columns - 1, std::max(x0, -pixel(-(to - left) * perMs) - 1));
        for (int x = x0; x <= x1; ++x)
            set[size_t(x)] |= bits;
    };
    qint64 start = m_history.timeAt(poll);
    while (poll < n && start < m_rightMs) {
        // A whole run of polls at once: the bits set all through it span the run; the others
        // need each poll only when the run covers more than one pixel column.
        const qsizetype runEnd = poll + StatusHistory::RunLength;
        // The shortcut needs the first poll of a run and the poll after the run, whose time ends
        // the run.
        if (poll % StatusHistory::RunLength == 0 && runEnd < n) {
            const qsizetype run = poll / StatusHistory::RunLength;
            const qint64 end = m_history.timeAt(runEnd);
            const quint32 all = m_history.runAllBits(run), any = m_history.runAnyBits(run);
            const bool oneColumn = pixel((start - left) * perMs) == pixel((end - left) * perMs);
            if (all == any || oneColumn) {
                // Bits set all through the run fill its whole span. When the run fits in one
                // column, any bit set at any of its polls is marked.
                mark(start, end, oneColumn ? any : all);
                poll = runEnd;
                start = end;
                continue;
            }
        }
        const qint64 next = poll + 1 < n ? m_history.timeAt(poll + 1) : endOfRun();
        mark(start, next, quint32(m_history.wordAt(poll)) & StatusHistory::TileBits);
        ++poll;
        start = next;
    }
    // The masks hold only tile bits, so rows past the last tile bit are not drawn.
    const int rowCount = std::min(m_rows.count(), StatusHistory::BitCount);
    const int inset = std::max(2, rowHeight() / 5);
    for (int bit = 0; bit < rowCount; ++bit) {
        const QRect row = rowRect(bit).adjusted(0, inset, 0, -inset);
        const QColor colour = m_rows.setColour(bit);
        const quint32 mask = 1u << bit;
        // Each unbroken stretch of columns with the bit set is filled as one rectangle.
        for (int x = 0; x < columns;) {
            if (!(set[size_t(x)] & mask)) {
                ++x;
                continue;
            }
            const int from = x;
            while (x < columns && (set[size_t(x)] & mask))
                ++x;
            p.fillRect(QRect(area.left() + from, row.top(), x - from, row.height()), colour);
        }
    }
}

void StatusTimeline::paintFirstFault(QPainter &p, const QRect &area) const
{
    const qsizetype fault = m_history.firstFault();
    if (fault < 0)
        return;
    const qint64 t = m_history.timeAt(fault);
    if (t < leftEdgeMs() || t > m_rightMs)
        return;
    // A time at the right edge maps one pixel past the area, so it is pulled back onto the last
    // column.
    const int x = std::min(xAt(t), area.right());
    p.setPen(QPen(FirstFaultColour, 2));
    p.drawLine(x, area.top(), x, area.bottom());
    p.setPen(Qt::NoPen);
    p.setBrush(FirstFaultColour);
    // A downward triangle in the strip above the rows, pointing at the line.
    const QPolygon marker{QPoint(x - 5, 0), QPoint(x + 5, 0), QPoint(x, MarkerHeight - 1)};
    p.setRenderHint(QPainter::Antialiasing);
    p.drawPolygon(marker);
    p.setRenderHint(QPainter::Antialiasing, false);
}

void StatusTimeline::paintAxis(QPainter &p, const QRect &area)
{
    const QFontMetrics fm = fontMetrics();
    const int labelRoom = fm.horizontalAdvance(QStringLiteral("00:00:00")) + 16;
    qint64 step = AxisSteps[std::size(AxisSteps) - 1];
    for (qint64 s : AxisSteps) {
        // Uses the smallest step whose ticks are at least a label apart. At 600 pixels over ten
        // minutes with 70 pixels of room, 60 s ticks are 60 pixels apart, which is too close, so 2
        // minutes is used. If no step fits, one day is used.
        if (double(s) * area.width() / double(m_spanMs) >= labelRoom) {
            step = s;
            break;
        }
    }
    const QString format = step % 60000 == 0 ? QStringLiteral("hh:mm") : QStringLiteral("hh:mm:ss");
    // Ticks fall on whole local minutes and hours, not on whole UTC ones.
    const qint64 offset = qint64(QDateTime::fromMSecsSinceEpoch(leftEdgeMs()).offsetFromUtc()) * 1000;
    const qint64 localLeft = leftEdgeMs() + offset;
    // Rounds the left edge up to a multiple of the step in local time, then converts back. With a
    // one-hour offset and hourly steps, ticks land on local whole hours.
    qint64 tick = (localLeft / step + (localLeft % step > 0 ? 1 : 0)) * step - offset;
    const int axisTop = area.bottom() + 1;
    for (; tick <= m_rightMs; tick += step) {
        const int x = xAt(tick);
        if (x < area.left() || x > area.right())
            continue;
        p.setPen(GridColour);
        p.drawLine(x, area.top(), x, axisTop + 3);
        p.setPen(palette().color(QPalette::Text));
        const QString text = QDateTime::fromMSecsSinceEpoch(tick).toString(format);
        auto laidOut = m_tickTexts.find(text);
        if (laidOut == m_tickTexts.end()) {
            // Each distinct label is laid out once, and the cache is emptied past 256 entries so a
            // long pan cannot grow it without end.
            if (m_tickTexts.size() > 256)
                m_tickTexts.clear();
            QStaticText label(text);
            label.setTextFormat(Qt::PlainText);
            label.prepare(QTransform(), font());
            laidOut = m_tickTexts.insert(text, label);
        }
        const int w = int(std::ceil(laidOut->size().width()));
        const int textLeft = std::clamp(x - w / 2, area.left(), width() - w - 1);
        p.drawStaticText(QPoint(textLeft, axisTop + 4), *laidOut);
    }
}

QString StatusTimeline::toolTipAt(const QPoint &pos) const
{
    const QRect area = barArea();
    if (!area.contains(pos) || m_history.isEmpty())
        return QString();
    const qint64 t = timeAt(pos.x());
    if (t > endOfRun())
        return QString();
    const qsizetype poll = m_history.pollAtOrBefore(t);
    if (poll < 0)
        return QString();
    const qint32 word = m_history.wordAt(poll);
    const quint32 tiles = quint32(word) & StatusHistory::TileBits;
    const QString hex = QString::number(quint32(word), 16).toUpper().rightJustified(4, QLatin1Char('0'));
    QString text =
        HistoryTimeText::clock(m_history.timeAt(poll)) + QStringLiteral("   Status: %1 (0x%2)").arg(word).arg(hex);
    text += QLatin1Char('\n') + (tiles ? m_rows.names(tiles) : QStringLiteral("no tile set"));
    return text;
}

bool StatusTimeline::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QString text = toolTipAt(help->pos());
        // The tip is tied to a one-pixel strip over the rows, so it goes away once the pointer
        // leaves that column.
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this,
                               QRect(help->pos().x(), barArea().top(), 1, barArea().height()));
        return true;
    }
    return QWidget::event(event);
}

void StatusTimeline::wheelEvent(QWheelEvent *event)
{
    // One notch is 120 units of vertical wheel. A purely horizontal wheel gives 0 and is ignored,
    // so a parent can use it.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0) {
        event->ignore();
        return;
    }
    const qint64 oldSpan = m_spanMs;
    const qint64 anchor = timeAt(event->position().toPoint().x());
    // Each notch scales the span by 1.25, and forward narrows it: 60000 ms and one notch forward
    // gives 48000.
    m_spanMs = std::clamp(qint64(std::llround(oldSpan * std::pow(1.25, -notches))), NarrowestSpanMs, widestSpanMs());
    // While following the right edge stays on the newest poll; otherwise the time under the
    // pointer stays under it.
    if (!m_following)
        m_rightMs = anchor + qint64(std::llround(double(m_rightMs - anchor) * m_spanMs / double(oldSpan)));
    // With an anchor of 50000 and a right edge of 60000, a span going from 60000 to 48000 puts the
    // edge at 58000. clampView then keeps it within the run.
    clampView();
    update();
    emit viewChanged();
    event->accept();
}

void StatusTimeline::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    m_dragStartX = event->position().toPoint().x();
    // Each move measures from the press point and the right edge at press time, so rounding does
    // not build up over many moves.
    m_dragStartRight = m_rightMs;
    setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void StatusTimeline::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // Pixels become milliseconds at the current scale: 30 pixels right at 100 ms a pixel moves the
    // right edge 3000 ms earlier.
    const int dx = event->position().toPoint().x() - m_dragStartX;
    // Dragging the bars to the right brings earlier polls into view.
    scrollTo(m_dragStartRight - qint64(std::llround(dx * double(m_spanMs) / barArea().width())));
    event->accept();
}

void StatusTimeline::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_dragging) {
        m_dragging = false;
        setCursor(Qt::OpenHandCursor);
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}
