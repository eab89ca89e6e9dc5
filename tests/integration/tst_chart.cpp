/*
 * Checks the service window's temperature chart as the status poll feeds it, along with its Clear
 * and Save buttons. Bench starts the panel against one simulated laser of the given model and
 * opens the service window over the main form. Each poll while the window is shown adds one point
 * per active series and advances the shared chart time by 2. Clearing empties the series and sets
 * that time back to 0. Saving writes a BMP of the chart's size through the scripted save dialog,
 * and a failed write is reported in a message box.
 */
#include <QtTest>

#include <QImageReader>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QTemporaryDir>

#include "PanelFixture.h"
#include "controller/ControllerState.h"
#include "controller/MainForm.h"
#include "service/ServiceForm.h"
#include "service/TemperatureChart.h"

// The temperature chart as the status poll feeds it, and its buttons.
class TestChart : public QObject {
    Q_OBJECT

    struct Bench {
        PanelFixture fx;
        TMainForm *form = nullptr;
        // The service form is built on the main form and owned by the bench, which keeps it alive
        // for the whole test.
        std::unique_ptr<TServiceForm> service;

        explicit Bench(const QByteArray &model)
        {
            sim::SimConfig c;
            c.model = model;
            fx.addLaser(3, c);
            form = &fx.start();
            service = std::make_unique<TServiceForm>(*form);
            service->openServiceWindow();
        }
        TemperatureChart &chart() { return *service->TempChart; }
        QList<double> xs(int series)
        {
            QList<double> out;
            for (const QPointF &p : chart().points(series))
                out << p.x();
            return out;
        }
    };

private slots:
    void heaterPointsAfterClear()
    {
        Bench b("MicroKorvel");
        // A poll before clearing gives Clear points to remove.
        b.fx.poll();
        b.service->ClearChartbtn->click();
        QCOMPARE(CS().ChartTime, 0);
        for (int n = 1; n <= 6; ++n)
            QVERIFY(b.chart().points(n).isEmpty());

        b.fx.poll();
        b.fx.poll();
        b.fx.poll();
        // Three polls after the clear land at x = 2, 4 and 6. On this model only series 1 (heater
        // 0) and series 4 take points.
        QCOMPARE(b.xs(1), (QList<double>{2, 4, 6}));
        QCOMPARE(b.xs(4), (QList<double>{2, 4, 6}));
        QCOMPARE(b.chart().points(1).last().y(), CS().Heater0Temp);
        QVERIFY(CS().Heater0Temp > 0);
        // The set point plotted is the one held before the poll (the simulator's default).
        QCOMPARE(b.chart().points(4).first().y(), 35.0);
        const auto legend = b.chart().chart()->legend();
        // Every other series stays empty and inactive, and its legend marker is hidden.
        for (int n = 2; n <= 6; ++n) {
            if (n == 4)
                continue;
            QVERIFY(b.chart().points(n).isEmpty());
            QVERIFY(!b.chart().seriesActive(n));
            QVERIFY(!legend->markers(b.chart().series(n)).first()->isVisible());
        }
        QVERIFY(legend->markers(b.chart().series(1)).first()->isVisible());
    }

    void hiddenWindowAddsNothing()
    {
        Bench b("Korvel");
        b.service->ClearChartbtn->click();
        b.fx.poll();
        b.service->close();
        // Polls made while the window is closed add no points and leave the chart time at 2.
        for (int i = 0; i < 10; ++i)
            b.fx.poll();
        QCOMPARE(CS().ChartTime, 2);
        QCOMPARE(b.xs(2), QList<double>{2});

        // Once the window reopens, the next poll lands at x = 4 in every active series, here 2
        // through 6 for the base model.
        b.form->ServiceWindowMenuClick();
        b.fx.poll();
        QCOMPARE(b.xs(2), (QList<double>{2, 4}));
        QCOMPARE(b.xs(6), (QList<double>{2, 4}));
    }

    // The diode line takes the first series alone; un-checking gives it back to heater 0.
    void diodeTemperatureOnMicro()
    {
        Bench b("MicroKorvel");
        b.fx.poll();
        QCOMPARE(b.chart().points(1).size(), 1);
        // Turning diode charting on empties series 1 and renames it "Diode". Over the next two
        // polls, series 4 holds only one point.
        b.service->DiodeTempEn->setChecked(true);
        QVERIFY(CS().ChartDiodeTemp);
        QVERIFY(b.chart().points(1).isEmpty());
        QCOMPARE(b.chart().series(1)->name(), QString("Diode"));
        b.fx.poll();
        b.fx.poll();
        QCOMPARE(b.chart().points(1).size(), 2);
        QCOMPARE(b.chart().points(1).last().y(), CS().DiodeTempTR);
        QCOMPARE(b.chart().points(4).size(), 1);
        for (int n = 2; n <= 6; ++n)
            QVERIFY(!b.chart().seriesActive(n));

        // Turning it off empties series 1 again, restores the name "Temp0" and reactivates series
        // 4, while series 2 stays inactive.
        b.service->DiodeTempEn->setChecked(false);
        QVERIFY(!CS().ChartDiodeTemp);
        QCOMPARE(b.chart().series(1)->name(), QString("Temp0"));
        QVERIFY(b.chart().points(1).isEmpty());
        QVERIFY(b.chart().seriesActive(1) && b.chart().seriesActive(4));
        QVERIFY(!b.chart().seriesActive(2));
        b.fx.poll();
        QCOMPARE(b.chart().points(1).last().y(), CS().Heater0Temp);
    }

    void saveChart_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("written");
        // "name" is what the save dialog returns, and "written" is the file expected. A name
        // without an extension gets ".bmp" added, and an empty name queues no answer, so the
        // dialog is cancelled and nothing is written.
        QTest::newRow("extension added") << "chart"
                                         << "chart.bmp";
        QTest::newRow("named bmp") << "day.bmp"
                                   << "day.bmp";
        QTest::newRow("cancelled") << ""
                                   << "";
    }

    void saveChart()
    {
        QFETCH(QString, name);
        QFETCH(QString, written);
        QTemporaryDir dir;
        Bench b("Korvel");
        b.fx.poll();
        b.fx.poll();
        if (!name.isEmpty())
            b.fx.dialogs.saveNames << dir.filePath(name);
        b.service->SaveChartbtn->click();
        QCOMPARE(b.fx.dialogs.count("Save Chart"), 1);
        if (written.isEmpty()) {
            QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
            return;
        }
        QImageReader reader(dir.filePath(written));
        QCOMPARE(reader.format(), QByteArray("bmp"));
        const QImage image = reader.read();
        QVERIFY(!image.isNull());
        // The image has the widget's own size, and the check on width keeps the comparison from
        // passing on a tiny chart.
        QCOMPARE(image.size(), b.chart().size());
        QVERIFY(b.chart().width() > 600);
    }

    void saveChartToUnwritableFolder()
    {
        QTemporaryDir dir;
        Bench b("Korvel");
        // The subfolder does not exist, so writing the file fails.
        const QString target = dir.filePath("missing/chart.bmp");
        b.fx.dialogs.saveNames << target;
        b.service->SaveChartbtn->click();
        // Two dialogs appear: "Save Chart", then the error message.
        QCOMPARE(b.fx.dialogs.asked.size(), 2);
        const auto error = b.fx.dialogs.asked.last();
        QCOMPARE(error.kind, Dialogs::ScriptedDialogProvider::Asked::Message);
        // The error shows the path with native separators, and the service window stays open.
        QVERIFY2(error.text.contains(QDir::toNativeSeparators(target)), qPrintable(error.text));
        QVERIFY(b.service->isVisible());
        QVERIFY(!QFile::exists(target));
    }
};

QTEST_MAIN(TestChart)
#include "tst_chart.moc"
