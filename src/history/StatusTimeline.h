#pragma once
// The status word over time: one row per tile, labelled with its caption, a bar wherever the
// bit was set, in the colour of the tile's indicator when set. The wheel zooms around the
// pointer, a drag scrolls; while following, the newest poll stays at the right edge.
// Hovering shows the poll's time and its whole word.
#include <QHash>
#include <QPixmap>
#include <QStaticText>
#include <QWidget>

#include "history/StatusRows.h"

class StatusHistory;

class StatusTimeline : public QWidget {
    Q_OBJECT
public:
    // Zoom limits: from ten seconds across the bars to the whole run (at least ten minutes).
    static constexpr qint64 NarrowestSpanMs = 10 * 1000;
    static constexpr qint64 DefaultSpanMs = 10 * 60 * 1000;

    explicit StatusTimeline(const StatusHistory &history, QWidget *parent = nullptr);

    void setRows(const StatusRows &rows);
    const StatusRows &rows() const { return m_rows; }

    qint64 spanMs() const { return m_spanMs; }
    void setSpanMs(qint64 spanMs);
    qint64 widestSpanMs() const;
    qint64 leftEdgeMs() const { return m_rightMs - m_spanMs; }
    qint64 rightEdgeMs() const { return m_rightMs; }
    // Scrolls so that the right edge shows this time (stops following unless it is the end).
    void scrollTo(qint64 rightEdgeMs);
    bool isFollowing() const { return m_following; }
    void setFollowing(bool following);

    // Where things are drawn, for the pointer and for tests.
    QRect barArea() const;
    QRect rowRect(int bit) const;
    int xAt(qint64 timeMs) const;
    qint64 timeAt(int x) const;
    QString toolTipAt(const QPoint &pos) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void followingChanged(bool following);
    void viewChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void pollAdded();
    // The end of the run: the newest poll's time plus the interval before it, so that the
    // newest poll's bar reaches the right edge.
    qint64 endOfRun() const;
    void clampView();
    int rowHeight() const;
    int labelWidth() const { return m_labelWidth; }
    // Every position on the bars needs the caption column's width, and measuring a caption
    // shapes its text; so the column is measured only when the rows or the font change.
    void measureLabels();
    int axisHeight() const;
    // The rows' shading and captions change only with the size and the rows, so they are
    // drawn once into a picture that each repaint copies.
    const QPixmap &background();
    void paintBars(QPainter &p, const QRect &area) const;
    void paintFirstFault(QPainter &p, const QRect &area) const;
    void paintAxis(QPainter &p, const QRect &area);

    const StatusHistory &m_history;
    QPixmap m_background;
    // Laid-out tick labels; the ticks move while following, their texts seldom change.
    QHash<QString, QStaticText> m_tickTexts;
    StatusRows m_rows;
    int m_labelWidth = 0;
    qint64 m_spanMs = DefaultSpanMs;
    qint64 m_rightMs = 0;
    bool m_following = true;
    bool m_dragging = false;
    int m_dragStartX = 0;
    qint64 m_dragStartRight = 0;
};
