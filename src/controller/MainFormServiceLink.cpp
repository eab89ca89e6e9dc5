// The main window's side of the service window: what the service window may change here.
#include "controller/MainForm.h"

#include "controller/NumberFormat.h"
#include "ui/PlusSpinEdit.h"

// Hands the command to comm() and returns its reply unchanged, so the service window's exchanges
// use the main window's link.
QString TMainForm::SendCommandReply(const QString &command)
{
    return comm().SendCommandReply(command);
}

// Picks the spin control that belongs to the limit and sets its maximum to the given value, one
// control for each of the four limits.
void TMainForm::setCalibratedLimit(CalibratedLimit limit, double maximum)
{
    TPlusSpinEdit *field = nullptr;
    switch (limit) {
    case CalibratedLimit::RepRate: field = RepRateAdj; break;
    case CalibratedLimit::DiodeCurrent: field = DiodeCurrentAdj; break;
    case CalibratedLimit::DiodePulseWidth: field = DiodePulseWidthAdj; break;
    case CalibratedLimit::QSwitchDelay: field = QSWDelayAdj; break;
    }
    field->setMaxValue(maximum);
}

void TMainForm::showHeaterTarget(int heater, double degrees)
{
    setHeaterText(heater, HeaterReading::Target, NumberFormat::measured(degrees, "C"));
}

void TMainForm::showHeaterTemperature(int heater, double degrees)
{
    setHeaterText(heater, HeaterReading::Temperature, NumberFormat::measured(degrees, "C"));
}

void TMainForm::energyModeToManual()
{
    resetEnergyModeToManual();
}

void TMainForm::attachServiceWindow(ServiceWindowLink *window)
{
    serviceLink = window;
}

// The link is cleared only when the window passed is the attached one, so a late detach from an
// earlier window leaves a newer attachment in place.
void TMainForm::detachServiceWindow(ServiceWindowLink *window)
{
    if (serviceLink == window)
        serviceLink = nullptr;
}
