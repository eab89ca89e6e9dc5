#pragma once
// TServiceForm: the service window. Calibrated maxima, heater set points and, on the small
// models, the diode current and pulse width; service actions; the temperature chart. It reads
// its values from ControllerState, never from the laser, and sends every change through the
// main window's command queue.
#include <QWidget>

#include "controller/ServiceWindowLink.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class TMainForm;
class TPlusSpinEdit;
class TemperatureChart;
class RadioGroup;

class TServiceForm : public QWidget, public ServiceWindowLink {
    Q_OBJECT
public:
    explicit TServiceForm(TMainForm &mainForm, QWidget *parent = nullptr);
    ~TServiceForm() override;

    void ServiceInitialize();

    // ServiceWindowLink
    bool serviceWindowVisible() const override;
    void addDiodeTempPoint(double time, double temperature) override;
    void addHeaterPoints(int heater, double time, double temperature, double target) override;
    void openServiceWindow() override;
    void closeServiceWindow() override;

    // Value handlers
    void MaxRepRateAdjChange();
    void MaxDiodeCurrentAdjChange();
    void MaxDiodePulseWidthAdjChange();
    void MaxQSWDelayAdjChange();
    void Heater0TempAdjChange();
    void Heater1TempAdjChange();
    void Heater2TempAdjChange();
    void DiodeCurrentAdjChange();
    void DiodePulseWidthAdjChange();

    // Action handlers
    void FormShow();
    void RefreshbtnClick();
    void SaveBin0btnClick();
    void SaveAllBinsbtnClick();
    void ClearShotCountbtnClick();
    void LSCSleepbtnClick();
    void SaveEnableClick();
    void ClearChartbtnClick();
    void SaveChartbtnClick();
    void DiodeTempEnClick();

    // Left column
    QGroupBox *ServiceCurrentAdjgrp, *DiodeCurrentGrp, *RepRateGrp, *ServiceDiodePulseWidthAdjgrp,
        *DiodePulseWidthGrp, *QSWDelayGrp;
    TPlusSpinEdit *DiodeCurrentAdj, *MaxDiodeCurrentAdj, *MaxRepRateAdj, *DiodePulseWidthAdj,
        *MaxDiodePulseWidthAdj, *MaxQSWDelayAdj;
    QPushButton *LSCSleepbtn;
    QLabel *WarningToSavelbl;

    // Middle column
    QGroupBox *Heater0Tempgrp, *Heater1Tempgrp, *Heater2Tempgrp;
    TPlusSpinEdit *Heater0TempAdj, *Heater1TempAdj, *Heater2TempAdj;
    QPushButton *Refreshbtn, *ClearShotCountbtn, *SaveBin0btn, *SaveAllBinsbtn;
    RadioGroup *SaveEnable;

    // Right side
    QGroupBox *Chartgrp;
    TemperatureChart *TempChart;
    QPushButton *ClearChartbtn, *SaveChartbtn;
    QCheckBox *DiodeTempEn;

    // Window sizes: with the chart, and the two left columns alone.
    static constexpr int ChartClientWidth = 1010, ChartClientHeight = 441;
    static constexpr int PlainClientWidth = 314, PlainClientHeight = 425;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildLeftColumn();
    void buildMiddleColumn();
    void buildChartGroup();
    void connectHandlers();
    void showHeaterLabel(QLabel *label, const QString &caption, double value);

    TMainForm &mainForm;
};
