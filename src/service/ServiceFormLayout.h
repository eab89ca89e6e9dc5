#pragma once
// The service window as designed: every component under its own name, built in code with
// fixed geometry, and the helper that fits the window to the chart shown or not. No
// behaviour toward the laser lives here; TServiceForm derives from this class and connects
// the handlers.
#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class RadioGroup;
class TPlusSpinEdit;
class TemperatureChart;

class TServiceFormLayout : public QWidget {
    Q_OBJECT
public:
    explicit TServiceFormLayout(QWidget *parent = nullptr);
    ~TServiceFormLayout() override;

    // Left column
    QGroupBox *ServiceCurrentAdjgrp, *DiodeCurrentGrp, *RepRateGrp, *ServiceDiodePulseWidthAdjgrp, *DiodePulseWidthGrp,
        *QSWDelayGrp;
    TPlusSpinEdit *DiodeCurrentAdj, *MaxDiodeCurrentAdj, *MaxRepRateAdj, *DiodePulseWidthAdj, *MaxDiodePulseWidthAdj,
        *MaxQSWDelayAdj;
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

    // Shows or hides the chart and sizes the window to match.
    void setChartShown(bool shown);

private:
    void buildLeftColumn();
    void buildMiddleColumn();
    void buildChartGroup();
};
