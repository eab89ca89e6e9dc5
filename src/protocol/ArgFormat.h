#pragma once
// The argument formats of command lines. The decimal separator is always the period and
// digits are never grouped, whatever the system's locale says.
#include <QString>

namespace ArgFormat {

// At least intDigits integer digits (zero-padded) and exactly decimals decimals.
QString fixed(double value, int intDigits, int decimals);

inline QString oneDecimal(double v)
{
    return fixed(v, 1, 1);
} // "0.0"
inline QString twoDigitsTwoDecimals(double v)
{
    return fixed(v, 2, 2);
} // "00.00"
inline QString sevenDecimals(double v)
{
    return fixed(v, 1, 7);
} // "0.0000000"
// A control's value rounded to an integer (halves to the even neighbour), plain decimal.
QString integer(double v);
inline QString index(int i)
{
    return QString::number(i);
}
inline QString switchArg(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace ArgFormat
