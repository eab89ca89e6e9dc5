#pragma once
// The service window's temperature chart: six line series (three heater temperatures and
// their set points, or the diode temperature in the first one), each of which can be made
// inactive: an inactive series keeps and accepts points but is neither drawn nor listed
// in the legend. Both axes follow the points of the active series.
#include <QChartView>
#include <QList>
#include <QPointF>
#include <QString>
#include <array>

#include "service/PointEnvelope.h"

class QChart;
class QLineSeries;
class QValueAxis;

class TemperatureChart : public QChartView {
    Q_OBJECT
public:
    static constexpr int SeriesCount = 6;

    explicit TemperatureChart(QWidget *parent = nullptr);

    // Series are numbered 1 to 6, as Series1 to Series6. The line series holds what is
    // drawn; points() holds every point added.
    QLineSeries *series(int n) const;
    const QList<QPointF> &points(int n) const;
    void addPoint(int n, double x, double y);
    // Many points at once, with one update of the drawing.
    void appendPoints(int n, const QList<QPointF> &points);
    void clearSeries(int n);
    void setSeriesTitle(int n, const QString &title);
    void setSeriesActive(int n, bool active);
    bool seriesActive(int n) const;

    // Writes the chart as shown on screen, at its size there, as a Windows bitmap; false
    // with a message naming the file and the reason when the file cannot be written.
    bool saveBitmap(const QString &fileName, QString *error = nullptr);

    QValueAxis *timeAxis() const { return m_timeAxis; }
    QValueAxis *temperatureAxis() const { return m_temperatureAxis; }

private:
    struct Bounds {
        bool empty = true;
        double minX = 0, maxX = 0, minY = 0, maxY = 0;
        void include(double x, double y);
    };
    QLineSeries *&slot(int n);
    void redraw(int n);
    void recomputeBounds();
    void applyBounds();

    QChart *m_chart;
    QValueAxis *m_timeAxis;
    QValueAxis *m_temperatureAxis;
    std::array<QLineSeries *, SeriesCount> m_series{};
    std::array<bool, SeriesCount> m_active{};
    std::array<PointEnvelope, SeriesCount> m_points;
    // Kept per point added, so a new point never makes the axes walk all points again.
    Bounds m_bounds;
};
