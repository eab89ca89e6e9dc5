#pragma once
// What the status poll needs from the service window: whether it is shown, the chart feed,
// and the hand-off that opens it after the service code was accepted.
class ServiceWindowLink {
public:
    virtual ~ServiceWindowLink() = default;
    virtual bool serviceWindowVisible() const = 0;
    virtual void addDiodeTempPoint(double time, double temperature) = 0;
    virtual void addHeaterPoints(int heater, double time, double temperature, double target) = 0;
    // Loads the service values from ControllerState and shows the window.
    virtual void openServiceWindow() = 0;
    // A refused service code closes the window.
    virtual void closeServiceWindow() = 0;
};
