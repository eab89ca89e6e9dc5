/*
 * Checks the service window against simulated lasers, using a Bench that starts a fixture with one
 * laser of a given model and heater mask and builds a service form on the main form. Opening the
 * window loads the CS() state into its fields. Anything a field cannot hold is clamped and written
 * back to CS(), and the only line sent is the security line. Changing a field sends a formatted
 * line to the laser, updates CS() and the main window's limits or labels, and for most fields
 * shows the save warning. Each test reads the exact wire lines a drained task queue leaves behind.
 * open() clears the wire after the opening traffic, so sent() returns only what the test itself
 * caused.
 */
#include <QtTest>

#include "PanelFixture.h"
#include "controller/ControllerState.h"
#include "controller/MainForm.h"
#include "controller/NumberFormat.h"
#include "service/RadioGroup.h"
#include "service/ServiceForm.h"
#include "service/TemperatureChart.h"
#include "ui/PlusSpinEdit.h"

#include <QRadioButton>

// The service window against simulated lasers: what it loads, what each control sends, and
// what it changes in the main window.
class TestServiceWindow : public QObject {
    Q_OBJECT

    struct Bench {
        PanelFixture fx;
        TMainForm *form = nullptr;
        // The service form is built in the constructor after start(), because it needs the running
        // main form.
        std::unique_ptr<TServiceForm> service;

        // With the default mask of -1 the model alone decides which heaters show: heaters 1 and 2
        // for Korvel, heater 0 for MicroKorvel, as the data rows expect.
        explicit Bench(const QByteArray &model, int heaterMask = -1)
        {
            sim::SimConfig c;
            c.model = model;
            c.heaterMask = heaterMask;
            fx.addLaser(3, c);
            form = &fx.start();
            service = std::make_unique<TServiceForm>(*form);
        }
        void open()
        {
            // The opening traffic is drained and then cleared, so later checks see only what the
            // test itself sends.
            service->openServiceWindow();
            QVERIFY(fx.drainTasks());
            fx.clearWire();
        }
        // Lines the laser received after the queue was drained.
        QList<QByteArray> sent()
        {
            // QVERIFY returns from the enclosing function on failure, which a function returning a
            // list cannot do. Inside the lambda it only ends the lambda, so the failure is
            // recorded and the wire is still returned.
            [&] { QVERIFY(fx.drainTasks()); }();
            return fx.wire();
        }
    };

private slots:
    void initialisationShapesWindow_data()
    {
        QTest::addColumn<QByteArray>("model");
        QTest::addColumn<int>("heaters");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<QList<int>>("activeSeries");
        QTest::addColumn<bool>("diodeTempOffered");
        QTest::newRow("base, heaters 1 and 2")
            << QByteArray("Korvel") << -1 << QSize(1010, 441)
            << QStringList{"QSWDelayGrp", "Chartgrp", "Heater1Tempgrp", "Heater2Tempgrp"}
            << QStringList{"ServiceCurrentAdjgrp", "ServiceDiodePulseWidthAdjgrp", "Heater0Tempgrp"}
            << QList<int>{2, 3, 5, 6} << false;
        QTest::newRow("micro, heater 0") << QByteArray("MicroKorvel") << -1 << QSize(1010, 441)
                                         << QStringList{"ServiceCurrentAdjgrp", "ServiceDiodePulseWidthAdjgrp",
                                                        "Chartgrp", "Heater0Tempgrp"}
                                         << QStringList{"QSWDelayGrp", "Heater1Tempgrp", "Heater2Tempgrp"}
                                         << QList<int>{1, 4} << true;
        // The mini laser with mask 0 has no heaters and no chart, and it gets the narrow window.
        QTest::newRow("mini, no heater") << QByteArray("MiniKorvel") << 0 << QSize(314, 425)
                                         << QStringList{"ServiceCurrentAdjgrp", "ServiceDiodePulseWidthAdjgrp"}
                                         << QStringList{"QSWDelayGrp", "Chartgrp", "Heater0Tempgrp", "Heater1Tempgrp",
                                                        "Heater2Tempgrp"}
                                         << QList<int>{} << true;
    }

    void initialisationShapesWindow()
    {
        QFETCH(QByteArray, model);
        QFETCH(int, heaters);
        QFETCH(QSize, size);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, hidden);
        QFETCH(QList<int>, activeSeries);
        QFETCH(bool, diodeTempOffered);
        Bench b(model, heaters);
        b.fx.clearWire();
        b.service->openServiceWindow();

        // The security line goes straight out; loading the fields queues nothing.
        QCOMPARE(b.sent(), QList<QByteArray>{";LA:SEC 30952"});
        TServiceForm &s = *b.service;
        QVERIFY(s.isVisible());
        QCOMPARE(s.windowTitle(), QString("Service"));
        QCOMPARE(s.size(), size);
        for (const QString &name : shown)
            QVERIFY2(s.findChild<QWidget *>(name)->isVisible(), qPrintable(name));
        for (const QString &name : hidden)
            QVERIFY2(!s.findChild<QWidget *>(name)->isVisible(), qPrintable(name));
        // Chart series 1 to 6 must each be active only when the row lists them.
        for (int n = 1; n <= 6; ++n)
            QCOMPARE(s.TempChart->seriesActive(n), activeSeries.contains(n));
        QCOMPARE(s.DiodeTempEn->isEnabled(), diodeTempOffered);
        QVERIFY(!s.WarningToSavelbl->isVisible());
        // The maximum delay explains itself as the main window's delay does.
        QCOMPARE(s.findChild<QWidget *>("QSWDelayGrp")->toolTip(), b.form->QSWDelayGrp->toolTip());
        // The maximum rep rate field shows the shared state. The diode current maximum of 10 also
        // becomes the current field's maximum, and the current itself shows 5.
        QCOMPARE(s.MaxRepRateAdj->Value(), CS().MaxRepRate);
        QCOMPARE(s.MaxDiodeCurrentAdj->Value(), 10.0);
        QCOMPARE(s.DiodeCurrentAdj->MaxValue(), 10.0);
        QCOMPARE(s.DiodeCurrentAdj->Value(), 5.0);
        // Opening leaves command suppression switched off.
        QVERIFY(!CS().SuppressCommands);
    }

    void handlerSendsItsLine_data()
    {
        QTest::addColumn<QByteArray>("model");
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("warns");
        // The formats differ by field. The calibration maxima use seven decimals, the heater 0 and
        // heater 1 set points use one decimal while heater 2 uses seven, and the diode current is
        // zero-padded to two digits with two decimals, so 5.5 becomes "05.50". Heater set points
        // do not raise the save warning.
        QTest::newRow("max rep rate") << QByteArray("Korvel") << "MaxRepRateAdj" << 5000.0
                                      << QByteArray(";LA:RR:CAL:MAX 5000.0000000") << true;
        QTest::newRow("max diode current")
            << QByteArray("Korvel") << "MaxDiodeCurrentAdj" << 12.5 << QByteArray(";LA:DC:CAL:MAX 12.5000000") << true;
        QTest::newRow("max pulse width") << QByteArray("Korvel") << "MaxDiodePulseWidthAdj" << 0.0004
                                         << QByteArray(";LA:DW:CAL:MAX 0.0004000") << true;
        QTest::newRow("max q-switch delay")
            << QByteArray("Korvel") << "MaxQSWDelayAdj" << 0.00002 << QByteArray(";LA:QD:CAL:MAX 0.0000200") << true;
        QTest::newRow("heater 0") << QByteArray("MicroKorvel") << "Heater0TempAdj" << 45.5
                                  << QByteArray(";LA:H0:CAL:SP 45.5") << false;
        QTest::newRow("heater 1") << QByteArray("Korvel") << "Heater1TempAdj" << 45.5
                                  << QByteArray(";LA:H1:CAL:SP 45.5") << false;
        QTest::newRow("heater 2") << QByteArray("Korvel") << "Heater2TempAdj" << 45.5
                                  << QByteArray(";LA:H2:CAL:SP 45.5000000") << false;
        QTest::newRow("diode current") << QByteArray("MicroKorvel") << "DiodeCurrentAdj" << 5.5
                                       << QByteArray(";LA:DC 05.50") << true;
        QTest::newRow("diode pulse width")
            << QByteArray("MicroKorvel") << "DiodePulseWidthAdj" << 0.0003 << QByteArray(";LA:DW 0.0003000") << true;
    }

    void handlerSendsItsLine()
    {
        QFETCH(QByteArray, model);
        QFETCH(QString, field);
        QFETCH(double, value);
        QFETCH(QByteArray, line);
        QFETCH(bool, warns);
        Bench b(model);
        b.open();
        // Each field is found by its object name and set the way a user edit would be.
        b.service->findChild<TPlusSpinEdit *>(field)->setValue(value);
        QCOMPARE(b.sent(), QList<QByteArray>{line});
        QCOMPARE(b.service->WarningToSavelbl->isVisible(), warns);
    }

    void handlersChangeMainWindow()
    {
        Bench b("Korvel");
        b.open();
        TServiceForm &s = *b.service;
        TMainForm &form = *b.form;
        s.MaxRepRateAdj->setValue(5000);
        // Each new maximum becomes the limit of the matching main-window field.
        QCOMPARE(form.RepRateAdj->MaxValue(), 5000.0);
        s.MaxDiodePulseWidthAdj->setValue(0.0004);
        QCOMPARE(form.DiodePulseWidthAdj->MaxValue(), 0.0004);
        s.MaxQSWDelayAdj->setValue(0.00002);
        QCOMPARE(form.QSWDelayAdj->MaxValue(), 0.00002);

        s.Heater1TempAdj->setValue(45.5);
        QCOMPARE(form.Heater1Targetlbl->text(), QString("Heater 1 Target:  45.50 C"));
        // Setting the heater 2 target also redraws the temperature label from CS(), so 41.234
        // appears rounded to 41.23.
        CS().Heater2Temp = 41.234;
        s.Heater2TempAdj->setValue(45.5);
        QCOMPARE(form.Heater2Templbl->text(), QString("Heater 2 Temp:   41.23 C"));
        QCOMPARE(form.Heater2Targetlbl->text(), QString("Heater 2 Target:  45.50 C"));
        // Heater 0 is not fitted here: its set point leaves heater 1's row alone.
        s.Heater0TempAdj->setValue(30);
        QCOMPARE(form.Heater1Targetlbl->text(), QString("Heater 1 Target:  45.50 C"));
    }

    void heater0RowShowsTarget()
    {
        Bench b("MicroKorvel");
        b.open();
        b.service->Heater0TempAdj->setValue(45.5);
        // On MicroKorvel, heater 0 is shown in the row whose labels are named for heater 1.
        QCOMPARE(b.form->Heater1Targetlbl->text(), QString("Heater 0 Target:  45.50 C"));
    }

    // Lowering the maximum below the main window's current clamps that current, and the
    // clamped value goes to the laser.
    void lowerMaxDiodeCurrentClampsMainCurrent()
    {
        Bench b("Korvel");
        b.open();
        QCOMPARE(b.form->DiodeCurrentAdj->Value(), 5.0);
        // Lowering the maximum from 10 to 4 clamps the main current from 5 to 4. The maximum line
        // goes out first, the clamped current follows, and the old value 5 is never sent.
        b.service->MaxDiodeCurrentAdj->setValue(4);
        QCOMPARE(b.form->DiodeCurrentAdj->Value(), 4.0);
        QCOMPARE(CS().DiodeCurrent, 4.0);
        const QList<QByteArray> wire = b.sent();
        QCOMPARE(wire.first(), QByteArray(";LA:DC:CAL:MAX 4.0000000"));
        QVERIFY(wire.contains(";LA:DC 04.00"));
        QVERIFY(!wire.contains(";LA:DC 05.00"));
    }

    void saveToAllBins_data()
    {
        QTest::addColumn<QByteArray>("model");
        QTest::addColumn<bool>("polling");
        QTest::addColumn<QList<QByteArray>>("lines");
        // The Korvel saves to bins 1 to 6, while MicroKorvel and Vantor-100 save to bins 1 to 4.
        // During a poll nothing is sent and the warning stays.
        QTest::newRow("base") << QByteArray("Korvel") << false << QList<QByteArray>{";LA:SV 1", ";LA:SV 2", ";LA:SV 3",
                                                                                    ";LA:SV 4", ";LA:SV 5", ";LA:SV 6"};
        QTest::newRow("micro") << QByteArray("MicroKorvel") << false
                               << QList<QByteArray>{";LA:SV 1", ";LA:SV 2", ";LA:SV 3", ";LA:SV 4"};
        QTest::newRow("vantor") << QByteArray("Vantor-100") << false
                                << QList<QByteArray>{";LA:SV 1", ";LA:SV 2", ";LA:SV 3", ";LA:SV 4"};
        QTest::newRow("during a poll") << QByteArray("Korvel") << true << QList<QByteArray>{};
    }

    void saveToAllBins()
    {
        QFETCH(QByteArray, model);
        QFETCH(bool, polling);
        QFETCH(QList<QByteArray>, lines);
        Bench b(model);
        b.open();
        b.service->WarningToSavelbl->show();
        // The flag is raised only around the click, so the drain in sent() runs with polling off.
        CS().StatusUpdateRunning = polling;
        b.service->SaveAllBinsbtn->click();
        CS().StatusUpdateRunning = false;
        QCOMPARE(b.sent(), lines);
        QCOMPARE(b.service->WarningToSavelbl->isVisible(), polling);
    }

    void actionButtons()
    {
        Bench b("Korvel");
        b.open();
        TServiceForm &s = *b.service;
        s.WarningToSavelbl->show();
        // Saving to bin 0 hides the warning and sends only that one save.
        s.SaveBin0btn->click();
        QVERIFY(!s.WarningToSavelbl->isVisible());
        QCOMPARE(b.sent(), QList<QByteArray>{";LA:SV 0"});

        b.fx.clearWire();
        s.ClearShotCountbtn->click();
        // Choosing item 1 sends the save-off line with 0, and item 0 sends the bare line.
        s.SaveEnable->item(1)->click();
        s.SaveEnable->item(0)->click();
        QCOMPARE(b.sent(), (QList<QByteArray>{";LA:SC:CL", ";LA:SAV 0", ";LA:SAV"}));

        b.fx.clearWire();
        s.LSCSleepbtn->click();
        QCOMPARE(b.sent(), QList<QByteArray>{";LC:SL 038"});
    }

    // Values the fields cannot hold are clamped and the clamped value kept, also when the
    // field already showed it; nothing goes to the laser.
    void outOfRangeStateIsClamped()
    {
        Bench b("Korvel");
        // The loop opens the window twice, so the second opening, where the field already shows
        // 10000, must still clamp the 20000 written into the state.
        for (int opening = 0; opening < 2; ++opening) {
            CS().MaxRepRate = 20000;
            b.fx.clearWire();
            b.service->openServiceWindow();
            QCOMPARE(b.service->MaxRepRateAdj->Value(), 10000.0);
            QCOMPARE(CS().MaxRepRate, 10000.0);
            QCOMPARE(b.form->RepRateAdj->MaxValue(), 10000.0);
            // Only the security line goes out; the clamped value is not sent.
            QCOMPARE(b.sent(), QList<QByteArray>{";LA:SEC 30952"});
        }
    }

    void callerSuppressionIsKept()
    {
        Bench b("Korvel");
        CS().SuppressCommands = true;
        b.fx.clearWire();
        // ServiceInitialize runs with suppression already on, and it must leave suppression on and
        // send nothing.
        b.service->ServiceInitialize();
        QVERIFY(CS().SuppressCommands);
        CS().SuppressCommands = false;
        QCOMPARE(b.sent(), QList<QByteArray>{});
    }

    // Opening the window sends no current, so the energy mode the laser reported stays;
    // a current the technician sets ends it, unless the mode is being changed.
    void diodeCurrentAndEnergyMode()
    {
        Bench b("MicroKorvel");
        // Opening shows the stored current of 6.5 without sending it, so energy mode 1 stays.
        CS().EnergyMode = 1;
        CS().DiodeCurrent = 6.5;
        b.open();
        QCOMPARE(b.service->DiodeCurrentAdj->Value(), 6.5);
        QCOMPARE(CS().EnergyMode, 1);

        // While the mode is changing, the new current is stored and the save warning shown, but
        // the mode stays and nothing goes out.
        CS().EnergyModeChanging = true;
        b.service->DiodeCurrentAdj->setValue(7);
        CS().EnergyModeChanging = false;
        QCOMPARE(CS().DiodeCurrent, 7.0);
        QCOMPARE(CS().EnergyMode, 1);
        QVERIFY(b.service->WarningToSavelbl->isVisible());
        QCOMPARE(b.sent(), QList<QByteArray>{});

        // Outside a mode change, the technician's current ends energy mode, resets the main
        // window's selector to 0 and sends the current.
        b.service->DiodeCurrentAdj->setValue(5.5);
        QCOMPARE(CS().EnergyMode, 0);
        QCOMPARE(b.form->EnergyModeSel->currentIndex(), 0);
        QCOMPARE(b.sent(), QList<QByteArray>{";LA:DC 05.50"});
    }
};

QTEST_MAIN(TestServiceWindow)
#include "tst_servicewindow.moc"
