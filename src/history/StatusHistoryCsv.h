#pragma once
// The status history as comma-separated text, one line per poll ending in CR LF:
//   time,word,<one column per tile bit, 1 or 0>,changes,first fault
// "changes" names the transitions of that poll ("Ext Intlk on; Enabled off"); "first fault"
// names the fault bits that came on at the first fault, on that poll's line only.
#include <QString>

class StatusHistory;
struct StatusRows;

namespace StatusHistoryCsv {

QString header(const StatusRows &rows);
QString line(const StatusHistory &history, const StatusRows &rows, qsizetype poll);
// Writes the whole file at once, so a failed export leaves no half-written file behind;
// false with the reason in *error.
bool write(const QString &path, const StatusHistory &history, const StatusRows &rows, QString *error);

} // namespace StatusHistoryCsv
