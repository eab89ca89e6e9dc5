/*
 * Formats the number's absolute value and then puts the sign back. A value that is not finite is
 * written as zero.
 */
#include "protocol/ArgFormat.h"

#include <QRegularExpression>
#include <cmath>

namespace ArgFormat {

QString fixed(double value, int intDigits, int decimals)
{
    if (!std::isfinite(value))
        value = 0.0;
    QString digits = QString::number(std::fabs(value), 'f', decimals);
    const int point = decimals > 0 ? digits.indexOf(QLatin1Char('.')) : digits.size();
    // For fixed(3.14159, 2, 2), digits is "3.14" and point is 1, so one zero is prepended, giving
    // "03.14".
    if (point < intDigits)
        digits.prepend(QString(intDigits - point, QLatin1Char('0')));
    // A negative value that rounds to zero is written without its sign.
    const bool negative = value < 0 && digits.contains(QRegularExpression(QStringLiteral("[1-9]")));
    return negative ? QLatin1Char('-') + digits : digits;
}

QString integer(double v)
{
    if (!std::isfinite(v))
        return QStringLiteral("0");
    return QString::number(static_cast<qint64>(std::nearbyint(v)));
}

} // namespace ArgFormat
