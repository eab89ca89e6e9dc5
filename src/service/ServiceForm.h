#pragma once
// TServiceForm: the service window's logic. Its widgets come from TServiceFormLayout. It
// reads its values from ControllerState, never from the laser, and reaches the main window
// only through MainWindowLink: every change goes out through the main window's command queue.
#include "controller/MainWindowLink.h"
#include "controller/ServiceWindowLink.h"
#include "service/ServiceFormLayout.h"

class TServiceForm : public TServiceFormLayout, public ServiceWindowLink {
    Q_OBJECT
public:
    explicit TServiceForm(MainWindowLink &mainWindow, QWidget *parent = nullptr);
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

protected:
    void showEvent(QShowEvent *event) override;

private:
    void connectHandlers();

    MainWindowLink &m_mainWindow;
};
