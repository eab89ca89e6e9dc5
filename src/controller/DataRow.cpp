/*
 * Turns ControllerState's measured values into lines of the data collection file. header() gives
 * the column names for the small or the full model. values() gathers the model's readings and
 * formats each with NumberFormat::general, and line() puts the caller's time text in front, all
 * joined by commas.
 */
#include "controller/DataRow.h"

#include "controller/ControllerState.h"
#include "controller/NumberFormat.h"

namespace DataRow {

QString header(bool smallModel)
{
    if (smallModel)
        return QStringLiteral("Time,Bank V,FET V,FET Temp,Diode I,Resonator Temp, Heater 0 Temp");
    return QStringLiteral("Time,Bank V,FET V,FET Temp,Diode I,Diode Temp,Res(Amb)Temp, Heater 1 Temp, Heater 2 Temp");
}

QStringList values(const ControllerVariables &cs, bool smallModel)
{
    QList<double> v{cs.BankVoltage, cs.FetVoltage, cs.FetTemp, cs.MeasuredDiodeCurrent};
    // Small models add one diode temperature and the others add diode and resonator temperatures.
    // Example: a full model with only heater 2 fitted gives 4 + 2 + 2 = 8 values.
    if (smallModel)
        v << cs.DiodeTempTR;
    else
        v << cs.DiodeTemp << cs.ResonatorTemp;
    // The first fitted module in this order decides; module 2 brings module 1's column along.
    if (cs.Heater0Present)
        v << cs.Heater0Temp;
    else if (!smallModel && cs.Heater2Present)
        v << cs.Heater1Temp << cs.Heater2Temp;
    else if (!smallModel && cs.Heater1Present)
        v << cs.Heater1Temp;
    QStringList texts;
    for (double value : v)
        texts << NumberFormat::general(value);
    return texts;
}

QString line(const QString &time, const ControllerVariables &cs, bool smallModel)
{
    return time + QLatin1Char(',') + values(cs, smallModel).join(QLatin1Char(','));
}

} // namespace DataRow
