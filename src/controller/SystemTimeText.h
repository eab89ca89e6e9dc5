#pragma once
// Date and time as the system's regional settings write them: the short date and the long
// time format. The time-zone name that some locales add to the long time is left out, so
// that a data row's time column holds the time of day only.
#include <QDate>
#include <QString>
#include <QTime>

namespace SystemTimeText {

QString shortDate(const QDate &date);
QString longTime(const QTime &time);
// The long time format without its time-zone field ("HH:mm:ss t" gives "HH:mm:ss").
QString withoutTimeZone(const QString &timeFormat);

} // namespace SystemTimeText
