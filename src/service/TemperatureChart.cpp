/*
 * Keeps six line series of temperature points and fits both value axes to the points of the active
 * series. Each series stores every point in its PointEnvelope and shows that envelope's drawn list
 * in its QLineSeries. A running Bounds box is widened per added point, while bulk appends, clears
 * and activity changes rebuild it from the stored points. Axis ranges are set only through
 * setNiceRange, which touches an axis only when its rounded range or tick count changes.
 */
#include "service/TemperatureChart.h"

#include <QChart>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPen>
#include <QPixmap>
#include <QValueAxis>

#include <cmath>

namespace {
struct SeriesDesign {
    const char *title;
    QColor colour;
    Qt::PenStyle style;
    int width;
};

const QColor Lime(0, 255, 0);
const QColor Red(255, 0, 0);
const QColor Blue(0, 0, 255);

// Indexed by series number minus one. Each set-point series shares its temperature's colour but is
// dashed and thinner.
const SeriesDesign designs[TemperatureChart::SeriesCount] = {
    {"Temp0", Lime, Qt::SolidLine, 2},       {"Temp1", Red, Qt::SolidLine, 2},
    {"Temp2", Blue, Qt::SolidLine, 2},       {"Temp0Setpoint", Lime, Qt::DashLine, 1},
    {"Temp1Setpoint", Red, Qt::DashLine, 1}, {"Temp2Setpoint", Blue, Qt::DashLine, 1},
};
} // namespace

namespace {
// Widens [low, high] to whole multiples of a round step (1, 2 or 5 times a power of ten), so
// the ticks read well and the range changes only when a point crosses such a multiple,
// which spares most polls a redraw of every line.
void setNiceRange(QValueAxis *axis, double low, double high)
{
    constexpr int MaxIntervals = 6;
    // The span is never empty here: applyBounds widens a zero-width time span and pads the
    // temperatures by at least 0.5, so raw stays positive and its logarithm finite.
    const double raw = (high - low) / MaxIntervals;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double step = magnitude;
    // Takes the smallest of 1, 2, 5 or 10 times the magnitude that covers raw. For example, 0 to
    // 50 gives raw 8.33 and magnitude 1; 1, 2 and 5 fall short, so the step is 10.
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        step = factor * magnitude;
        if (step >= raw)
            break;
    }
    const double niceLow = std::floor(low / step) * step;
    const double niceHigh = std::ceil(high / step) * step;
    // Rounded because dividing two multiples of the step may land just off a whole number. For 0
    // to 50 with step 10 this gives 6 ticks.
    const int ticks = int(std::lround((niceHigh - niceLow) / step)) + 1;
    // Values that have not changed are not set again, so a poll that leaves the rounded range
    // alone touches neither axis.
    if (axis->min() != niceLow || axis->max() != niceHigh)
        axis->setRange(niceLow, niceHigh);
    if (axis->tickCount() != ticks)
        axis->setTickCount(ticks);
}
} // namespace

void TemperatureChart::Bounds::include(double x, double y)
{
    // The first point sets both ends of each range, so a lone point gives a zero-width box.
    if (empty) {
        minX = maxX = x;
        minY = maxY = y;
        empty = false;
        return;
    }
    minX = qMin(minX, x);
    maxX = qMax(maxX, x);
    minY = qMin(minY, y);
    maxY = qMax(maxY, y);
}

TemperatureChart::TemperatureChart(QWidget *parent)
    : QChartView(parent), m_chart(new QChart), m_timeAxis(new QValueAxis), m_temperatureAxis(new QValueAxis)
{
    setObjectName(QStringLiteral("TempChart"));
    m_chart->setTitle(QStringLiteral("TChart"));
    m_chart->legend()->setAlignment(Qt::AlignBottom);
    m_chart->setMargins(QMargins(4, 4, 4, 4));
    m_timeAxis->setTitleText(QStringLiteral("Time (Seconds)"));
    m_timeAxis->setLabelFormat(QStringLiteral("%g"));
    m_temperatureAxis->setTitleText(QStringLiteral("Temp (C)"));
    m_temperatureAxis->setLabelFormat(QStringLiteral("%g"));
    m_chart->addAxis(m_timeAxis, Qt::AlignBottom);
    m_chart->addAxis(m_temperatureAxis, Qt::AlignLeft);

    // Series are parented to the chart and all start active.
    for (int i = 0; i < SeriesCount; ++i) {
        auto *s = new QLineSeries(m_chart);
        s->setName(QLatin1String(designs[i].title));
        QPen pen(designs[i].colour);
        pen.setWidth(designs[i].width);
        pen.setStyle(designs[i].style);
        s->setPen(pen);
        s->setPointsVisible(false);
        m_chart->addSeries(s);
        s->attachAxis(m_timeAxis);
        s->attachAxis(m_temperatureAxis);
        m_series[i] = s;
        m_active[i] = true;
    }
    // setChart() releases the view's own empty chart without deleting it.
    QChart *initial = chart();
    setChart(m_chart);
    delete initial;
    setRenderHint(QPainter::Antialiasing, false);
    // With no points yet the bounds are empty, so the axes start at 0 to 10 seconds and 0 to 50
    // degrees.
    applyBounds();
}

// Mutable access for this class only. It asserts a series number from 1 to SeriesCount and maps it
// to index n - 1.
QLineSeries *&TemperatureChart::slot(int n)
{
    Q_ASSERT(n >= 1 && n <= SeriesCount);
    return m_series[n - 1];
}

QLineSeries *TemperatureChart::series(int n) const
{
    Q_ASSERT(n >= 1 && n <= SeriesCount);
    return m_series[n - 1];
}

const QList<QPointF> &TemperatureChart::points(int n) const
{
    Q_ASSERT(n >= 1 && n <= SeriesCount);
    return m_points[n - 1].points();
}

void TemperatureChart::redraw(int n)
{
    // Replaces the whole list of the line series with what the envelope now yields as drawn.
    slot(n)->replace(m_points[n - 1].drawn());
}

void TemperatureChart::addPoint(int n, double x, double y)
{
    PointEnvelope &e = m_points[n - 1];
    e.add(QPointF(x, y));
    // When the envelope reports exact, appending the one point is enough; otherwise the whole
    // drawn list is replaced.
    if (e.exact())
        slot(n)->append(x, y);
    else
        redraw(n);
    // Only active series move the axes. The box is compared before and after, so a point inside it
    // leaves the axes untouched.
    if (m_active[n - 1]) {
        const Bounds before = m_bounds;
        m_bounds.include(x, y);
        if (before.empty || before.minX != m_bounds.minX || before.maxX != m_bounds.maxX ||
            before.minY != m_bounds.minY || before.maxY != m_bounds.maxY)
            applyBounds();
    }
}

// Every point goes into the envelope before a single redraw. The bounds are then rebuilt from all
// stored points of the active series.
void TemperatureChart::appendPoints(int n, const QList<QPointF> &points)
{
    for (const QPointF &p : points)
        m_points[n - 1].add(p);
    redraw(n);
    recomputeBounds();
}

void TemperatureChart::clearSeries(int n)
{
    m_points[n - 1].clear();
    slot(n)->clear();
    recomputeBounds();
}

void TemperatureChart::setSeriesTitle(int n, const QString &title)
{
    slot(n)->setName(title);
}

void TemperatureChart::setSeriesActive(int n, bool active)
{
    QLineSeries *s = slot(n);
    // The slot call above checks n even when nothing changes.
    if (m_active[n - 1] == active)
        return;
    m_active[n - 1] = active;
    s->setVisible(active);
    // Hiding the series alone leaves its legend entry, so its markers are hidden as well.
    const auto markers = m_chart->legend()->markers(s);
    for (QLegendMarker *m : markers)
        m->setVisible(active);
    recomputeBounds();
}

bool TemperatureChart::seriesActive(int n) const
{
    Q_ASSERT(n >= 1 && n <= SeriesCount);
    return m_active[n - 1];
}

void TemperatureChart::recomputeBounds()
{
    // Starts from empty, so when no active series holds a point, applyBounds falls back to its
    // default ranges.
    m_bounds = Bounds();
    for (int i = 0; i < SeriesCount; ++i) {
        if (!m_active[i])
            continue;
        for (const QPointF &p : m_points[i].points())
            m_bounds.include(p.x(), p.y());
    }
    applyBounds();
}

void TemperatureChart::applyBounds()
{
    if (m_bounds.empty) {
        setNiceRange(m_timeAxis, 0, 10);
        setNiceRange(m_temperatureAxis, 0, 50);
        return;
    }
    double minX = m_bounds.minX, maxX = m_bounds.maxX;
    // A single time value would give setNiceRange a zero span, so it is widened by a second each
    // way. For example, x = 5 becomes 4 to 6, with step 0.5 and five ticks.
    if (maxX - minX < 1e-9) {
        minX -= 1;
        maxX += 1;
    }
    // A little room above and below keeps a flat line off the frame.
    double minY = m_bounds.minY, maxY = m_bounds.maxY;
    // The pad is five percent of the span, at least half a degree. Readings from 20 to 30 pad to
    // 19.5 to 30.5, which rounds to 18 to 32 in steps of 2.
    const double pad = qMax((maxY - minY) * 0.05, 0.5);
    setNiceRange(m_timeAxis, minX, maxX);
    setNiceRange(m_temperatureAxis, minY - pad, maxY + pad);
}

bool TemperatureChart::saveBitmap(const QString &fileName, QString *error)
{
    // Grabbed before the file is opened, rendering the view at its current on-screen size.
    const QPixmap picture = grab();
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error)
            *error = QStringLiteral("Cannot create file \"%1\". %2")
                         .arg(QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath()), file.errorString());
        return false;
    }
    QImageWriter writer(&file, "BMP");
    if (!writer.write(picture.toImage())) {
        if (error)
            *error = QStringLiteral("Cannot write file \"%1\". %2")
                         .arg(QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath()), writer.errorString());
        // A file whose write failed is closed and removed, so no partial bitmap is left behind.
        file.close();
        file.remove();
        return false;
    }
    return true;
}
