// The temperature chart after 24 hours of polls: 43,200 points in each of its six series
// (one poll every 2 chart seconds), then the cost of one poll's points plus a repaint.
// With a folder argument it also writes pictures of the service window in its two sizes.
#include "controller/ControllerState.h"
#include "controller/MainForm.h"
#include "service/ServiceForm.h"
#include "service/TemperatureChart.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineSeries>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// Builds the service window on the shared controller state and writes two PNGs into dir: a Korvel
// model with both heaters and a minute of chart data, then the same form as a Micro model without
// heaters.
void renderServiceWindow(const QString &dir)
{
    ControllerState &cs = CS();
    cs.reset();
    // Nothing goes to a port from these pictures.
    cs.DemoMode = true;
    TMainForm main;
    TServiceForm service(main);
    QTextStream out(stdout);
    // Pending events run before each grab so the picture shows the window's latest state.
    auto save = [&](const QString &name) {
        QApplication::processEvents();
        const QString path = QDir(dir).filePath(name);
        service.grab().save(path);
        out << "wrote " << path << " (" << service.width() << " x " << service.height() << ")\n";
    };
    cs.ModelKorvel = true;
    cs.MaxRepRate = 5000;
    cs.MaxDiodeCurrent = 120;
    cs.MaxDiodePulseWidth = 0.0003;
    cs.MaxQSwitchDelay = 0.00025;
    cs.Heater1Present = cs.Heater2Present = true;
    cs.Heater1Target = 40;
    cs.Heater2Target = 45.5;
    service.openServiceWindow();
    // Sixty polls two chart seconds apart span 120 chart seconds; at poll 12 heater 1 reads 40 -
    // 15·e^-1 ≈ 34.5 against its 40 target.
    for (int poll = 1; poll <= 60; ++poll) {
        cs.ChartTime += 2;
        service.addHeaterPoints(1, cs.ChartTime, 40 - 15 * std::exp(-poll / 12.0), 40);
        service.addHeaterPoints(2, cs.ChartTime, 45.5 - 20 * std::exp(-poll / 15.0), 45.5);
    }
    service.WarningToSavelbl->show();
    save(QStringLiteral("service_base_chart.png"));

    // The form is reused: model and heater flags change first, then ServiceInitialize runs before
    // the second save.
    cs.ModelKorvel = false;
    cs.ModelMicro = true;
    cs.Heater1Present = cs.Heater2Present = false;
    cs.DiodeCurrent = 5.5;
    cs.DiodePulseWidth = 0.0002;
    service.ServiceInitialize();
    service.WarningToSavelbl->show();
    save(QStringLiteral("service_micro_plain.png"));
    service.hide();
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc > 1)
        renderServiceWindow(QString::fromLocal8Bit(argv[1]));
    constexpr int PointsPerSeries = 43200;
    constexpr int Rounds = 40;

    TemperatureChart chart;
    // The chart's size in the service window.
    chart.resize(680, 392);
    chart.show();

    auto heaterTemp = [](int series, int i) {
        const double target = 35.0 + 5.0 * (series % 3);
        return target - 10.0 * std::exp(-i / 2000.0) + 0.05 * std::sin(i * 0.7);
    };
    // Series 1 to 3 get heater curves settling on 35, 40 and 45, and series 4 to 6 get those
    // targets as flat lines, with x running 2 to 86,400.
    for (int n = 1; n <= TemperatureChart::SeriesCount; ++n) {
        QList<QPointF> points;
        points.reserve(PointsPerSeries);
        for (int i = 0; i < PointsPerSeries; ++i)
            points.append(QPointF(2.0 * (i + 1), n <= 3 ? heaterTemp(n - 1, i) : 35.0 + 5.0 * ((n - 4) % 3)));
        chart.appendPoints(n, points);
    }
    // A synchronous repaint and an event pass after the bulk load keep the first full paint out of
    // the measured rounds.
    chart.viewport()->repaint();
    QApplication::processEvents();

    std::vector<double> ms;
    // x picks up at the last loaded x and moves 2 per round, as one poll would.
    int x = 2 * PointsPerSeries;
    for (int r = 0; r < Rounds; ++r) {
        x += 2;
        QElapsedTimer t;
        t.start();
        for (int heater = 0; heater < 3; ++heater) {
            chart.addPoint(heater + 1, x, heaterTemp(heater, x / 2));
            chart.addPoint(heater + 4, x, 35.0 + 5.0 * heater);
        }
        // The timer is not restarted, so added covers the six points alone and the stored figure
        // covers points plus repaint.
        const double added = double(t.nsecsElapsed()) / 1e6;
        chart.viewport()->repaint();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        if (qEnvironmentVariableIsSet("BENCH_SPLIT"))
            QTextStream(stdout) << "add " << added << " total " << ms.back() << "\n";
    }
    // With 40 rounds, index 20 of the sorted times is the median and the last entry the worst.
    std::sort(ms.begin(), ms.end());
    QTextStream out(stdout);
    out << "chart with " << chart.points(1).size() << " points in each of 6 series, one poll's 6 points + repaint: "
        << "median " << QString::number(ms[ms.size() / 2], 'f', 2) << " ms, worst "
        << QString::number(ms.back(), 'f', 2) << " ms over " << Rounds << " polls\n";
    return 0;
}
