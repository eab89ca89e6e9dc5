#pragma once
// The data collection file's column header and rows: measured values in the general number
// format, joined by single commas.
#include <QString>
#include <QStringList>

struct ControllerVariables;

namespace DataRow {

// The header line of the model known when the file is opened.
QString header(bool smallModel);
// The values after the time column: voltages, FET temperature, diode current, the diode
// temperatures of the model and the heater temperatures of the fitted modules.
QStringList values(const ControllerVariables &cs, bool smallModel);
// time + "," + values.
QString line(const QString &time, const ControllerVariables &cs, bool smallModel);

} // namespace DataRow
