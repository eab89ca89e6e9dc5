/*
 * Formats dates and times in the system locale's short date and long time formats, with the
 * time-zone field removed from the time.
 */
#include "controller/SystemTimeText.h"

#include <QLocale>
#include <QRegularExpression>

namespace SystemTimeText {

QString shortDate(const QDate &date)
{
    const QLocale system = QLocale::system();
    return system.toString(date, system.dateFormat(QLocale::ShortFormat));
}

QString longTime(const QTime &time)
{
    const QLocale system = QLocale::system();
    return system.toString(time, withoutTimeZone(system.timeFormat(QLocale::LongFormat)));
}

QString withoutTimeZone(const QString &timeFormat)
{
    // Removes each run of 't' that is not next to a letter or a quote, along with its spaces:
    // "h:mm:ss t" becomes "h:mm:ss".
    static const QRegularExpression zone(QStringLiteral("\\s*(?<![A-Za-z'])t+(?![A-Za-z'])\\s*"));
    QString format = timeFormat;
    format.replace(zone, QStringLiteral(" "));
    return format.trimmed();
}

} // namespace SystemTimeText
