/*
 * Keeps every added point in m_points and, once there are more than ExactLimit of them, a list of
 * runs: fixed-width slices of the x axis, each holding its first, lowest, highest and last point.
 * Points that arrive in x order only update the last run. A point to the left of it, or too many
 * runs, rebuilds the runs from all points. drawn() emits up to four points per run.
 */
#include "service/PointEnvelope.h"

#include <algorithm>
#include <cmath>

void PointEnvelope::clear()
{
    m_points.clear();
    m_runs.clear();
    m_runWidth = 0;
}

// floor keeps negative x in its own run: x = -0.5 with width 1 gives index -1. m_runWidth is valid
// only after rebuildRuns().
qint64 PointEnvelope::runIndex(double x) const
{
    return qint64(std::floor(x / m_runWidth));
}

void PointEnvelope::add(const QPointF &p)
{
    m_points.append(p);
    // The 2049th point finds no runs yet and triggers the first rebuild.
    if (m_points.size() <= ExactLimit)
        return;
    // A point left of the last run (the x axis only grows while polling) regroups everything.
    if (m_runs.isEmpty() || runIndex(p.x()) < m_runs.constLast().index) {
        rebuildRuns();
        return;
    }
    addToRuns(p);
    // Past 256 runs the rebuild picks a width at least double the old one.
    if (m_runs.size() > 2 * RunTarget)
        rebuildRuns();
}

void PointEnvelope::addToRuns(const QPointF &p)
{
    const qint64 index = runIndex(p.x());
    if (m_runs.isEmpty() || m_runs.constLast().index != index) {
        m_runs.append(Run{index, p, p, p, p});
        return;
    }
    Run &r = m_runs.last();
    // Strict comparisons keep the earlier point when y values tie.
    if (p.y() < r.low.y())
        r.low = p;
    if (p.y() > r.high.y())
        r.high = p;
    r.last = p;
}

void PointEnvelope::rebuildRuns()
{
    m_runs.clear();
    double minX = m_points.constFirst().x(), maxX = minX;
    for (const QPointF &p : m_points) {
        minX = qMin(minX, p.x());
        maxX = qMax(maxX, p.x());
    }
    // Widths are powers of two, so a growing axis regroups only when its extent doubles.
    const double wanted = qMax((maxX - minX) / RunTarget, 1e-9);
    m_runWidth = std::pow(2.0, std::ceil(std::log2(wanted)));
    const auto byX = [](const QPointF &a, const QPointF &b) { return a.x() < b.x(); };
    // Sorted input, the usual polling case, skips the copy. stable_sort keeps points with equal x
    // in the order they were added, so first and last follow that order.
    if (std::is_sorted(m_points.cbegin(), m_points.cend(), byX)) {
        for (const QPointF &p : m_points)
            addToRuns(p);
        return;
    }
    QList<QPointF> sorted = m_points;
    std::stable_sort(sorted.begin(), sorted.end(), byX);
    for (const QPointF &p : sorted)
        addToRuns(p);
}

QList<QPointF> PointEnvelope::drawn() const
{
    if (m_runs.isEmpty())
        return m_points;
    QList<QPointF> out;
    out.reserve(m_runs.size() * 4);
    for (const Run &r : m_runs) {
        // Low and high are emitted in x order. A point equal to the one just emitted is skipped,
        // so a run of one point gives one point.
        const QPointF *middle[2] = {&r.low, &r.high};
        if (r.high.x() < r.low.x())
            std::swap(middle[0], middle[1]);
        out.append(r.first);
        for (const QPointF *m : middle)
            if (*m != out.constLast())
                out.append(*m);
        if (r.last != out.constLast())
            out.append(r.last);
    }
    return out;
}
