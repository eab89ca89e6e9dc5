#pragma once
// The points of one chart line, and what of them is worth drawing. Up to a few thousand
// points are drawn as they are; beyond that the x axis is cut into runs of equal width and
// each run is drawn by its first, lowest, highest and last point, so a day of polls draws
// as fast as a minute while every peak and dip still shows. Adding a point costs the same
// however many points are held.
#include <QList>
#include <QPointF>

class PointEnvelope {
public:
    // Below this many points every point is drawn.
    static constexpr int ExactLimit = 2048;
    // The number of runs stays between this and twice this.
    static constexpr int RunTarget = 128;

    void add(const QPointF &p);
    void clear();
    // Every point added since the last clear, in the order added.
    const QList<QPointF> &points() const { return m_points; }
    int count() const { return int(m_points.size()); }
    bool exact() const { return m_runs.isEmpty(); }
    // The points to draw, in ascending order of x.
    QList<QPointF> drawn() const;

private:
    struct Run {
        qint64 index = 0;
        QPointF first, low, high, last;
    };
    void rebuildRuns();
    void addToRuns(const QPointF &p);
    qint64 runIndex(double x) const;

    QList<QPointF> m_points;
    QList<Run> m_runs;
    double m_runWidth = 0;
};
