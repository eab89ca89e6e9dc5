#pragma once
// How the status history writes a poll's time (milliseconds since the epoch, local time).
#include <QString>

namespace HistoryTimeText {

// "hh:mm:ss.zzz", as the log and terminal lines stamp their time.
QString clock(qint64 ms);
// "yyyy-MM-dd hh:mm:ss.zzz": the export's time column, since a run can pass midnight.
QString dateAndClock(qint64 ms);

} // namespace HistoryTimeText
