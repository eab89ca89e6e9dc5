/*
 * Numbers become display text here. A measured value is rounded to four significant digits and
 * then shown with two decimals. A general value keeps up to fifteen significant digits and drops
 * trailing zeros. Both switch to a mantissa-E-exponent form when the number is too large, and
 * general also switches when it is too small. NaN and infinities become fixed words, and counts
 * are right-aligned in a ten-character field.
 */
#include "controller/NumberFormat.h"

#include <cmath>

namespace NumberFormat {

namespace {
// Mantissa digits without trailing zeros plus "E" and the exponent, as the general format writes it.
QString exponentForm(double value, int significant)
{
    // For example, 12345.6 with four digits gives "1.235e+04". That splits into the mantissa
    // "1.235" and the exponent 4, giving "1.235E4".
    QString s = QString::number(value, 'e', significant - 1); // e.g. "1.2350e+04"
    const int e = s.indexOf(QLatin1Char('e'));
    QString mantissa = s.left(e);
    const int exponent = s.mid(e + 1).toInt();
    if (mantissa.contains(QLatin1Char('.'))) {
        while (mantissa.endsWith(QLatin1Char('0')))
            mantissa.chop(1);
        if (mantissa.endsWith(QLatin1Char('.')))
            mantissa.chop(1);
    }
    return mantissa + QLatin1Char('E') + QString::number(exponent);
}

double roundSignificant(double value, int digits)
{
    if (value == 0.0 || !std::isfinite(value))
        return value;
    // Going through text rounds exactly as the digits would be written.
    return QString::number(value, 'e', digits - 1).toDouble();
}
} // namespace

QString measured(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    const double rounded = roundSignificant(value, 4);
    // The rounded value decides the form. For example, 9999.96 rounds to 10000, so it becomes
    // "1E4", not "10000.00".
    if (std::fabs(rounded) >= 10000.0)
        return exponentForm(value, 4);
    QString s = QString::number(rounded, 'f', 2);
    // A small negative value such as -0.001 prints as "-0.00", so it is shown as "0.00".
    if (s == QLatin1String("-0.00"))
        s = QStringLiteral("0.00");
    return s;
}

QString general(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (value == 0.0)
        return QStringLiteral("0");
    const double rounded = roundSignificant(value, 15);
    // For example, 0.000001234 has exponent -6, so it takes the exponent form.
    const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(rounded))));
    if (exponent < -5 || exponent >= 15)
        return exponentForm(value, 15);
    // Using 14 minus the exponent as the decimal count keeps fifteen significant digits. For
    // 123.456 the exponent is 2, giving 12 decimals, and stripping the zeros leaves "123.456".
    QString s = QString::number(rounded, 'f', qMax(0, 14 - exponent));
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    return s;
}

QString count(const QString &caption, quint32 value)
{
    // The value is right-aligned in ten characters after the caption. For example, 42 gives the
    // caption, eight spaces, then "42".
    return caption + QStringLiteral("%1").arg(value, 10, 10, QLatin1Char(' '));
}

} // namespace NumberFormat
