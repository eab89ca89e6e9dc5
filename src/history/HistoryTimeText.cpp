/*
 * Formats a poll's millisecond timestamp as local time, to the millisecond, with or without the
 * date.
 */
#include "history/HistoryTimeText.h"

#include <QDateTime>

namespace HistoryTimeText {

QString clock(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("hh:mm:ss.zzz"));
}

QString dateAndClock(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

} // namespace HistoryTimeText
