#pragma once
// How numbers are shown in the window and written to the data file.
#include <QString>

namespace NumberFormat {

// Measured values: two decimals after rounding to four significant digits ("123.50");
// from 10000 on, exponent form with four significant digits ("1.235E4").
QString measured(double value);
// Measured value followed by a blank and its unit.
inline QString measured(double value, const char *unit)
{
    return measured(value) + QLatin1Char(' ') + QLatin1String(unit);
}
// The general format: up to 15 significant digits without trailing zeros, exponent form
// for very small or very large magnitudes ("0.5", "1234.5", "1E-6").
QString general(double value);
// "Shot Count: %10u": the count right-aligned in ten characters.
QString count(const QString &caption, quint32 value);

} // namespace NumberFormat
