/*
 * Builds the CSV export from the history. header() names the columns from the rows, line() turns
 * one poll into a row, and write() streams them through a QSaveFile that replaces the target only
 * when commit succeeds.
 */
#include "history/StatusHistoryCsv.h"

#include <QSaveFile>

#include "history/HistoryTimeText.h"
#include "history/StatusHistory.h"
#include "history/StatusRows.h"

namespace StatusHistoryCsv {

namespace {
const QLatin1String LineEnd("\r\n");

QString field(const QString &text)
{
    // Quotes a field only when it holds a comma, quote or line break, and doubles inner quotes:
    // a"b becomes "a""b".
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\r')) &&
        !text.contains(QLatin1Char('\n')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString changes(const StatusHistory &history, const StatusRows &rows, qsizetype poll)
{
    const quint32 changed = history.changedBits(poll);
    const quint32 word = quint32(history.wordAt(poll));
    QStringList out;
    for (int bit = 0; bit < StatusHistory::BitCount; ++bit)
        if ((changed >> bit) & 1)
            out << rows.name(bit) + (((word >> bit) & 1) ? QLatin1String(" on") : QLatin1String(" off"));
    return out.join(QStringLiteral("; "));
}
} // namespace

QString header(const StatusRows &rows)
{
    QStringList columns{QStringLiteral("time"), QStringLiteral("word")};
    for (int bit = 0; bit < StatusHistory::BitCount; ++bit)
        columns << field(rows.name(bit));
    columns << QStringLiteral("changes") << QStringLiteral("first fault");
    return columns.join(QLatin1Char(','));
}

QString line(const StatusHistory &history, const StatusRows &rows, qsizetype poll)
{
    const qint32 word = history.wordAt(poll);
    QString out = HistoryTimeText::dateAndClock(history.timeAt(poll)) + QLatin1Char(',') + QString::number(word);
    for (int bit = 0; bit < StatusHistory::BitCount; ++bit)
        out += ((quint32(word) >> bit) & 1) ? QLatin1String(",1") : QLatin1String(",0");
    // The changes text may join several names, so it also goes through field().
    out += QLatin1Char(',') + field(changes(history, rows, poll)) + QLatin1Char(',');
    // firstFault() is -1 when there is none, which matches no poll, so the last column is then
    // left empty.
    if (poll == history.firstFault())
        out += field(rows.names(history.firstFaultBits()));
    return out;
}

bool write(const QString &path, const StatusHistory &history, const StatusRows &rows, QString *error)
{
    QSaveFile file(path);
    auto failed = [&] {
        if (error)
            *error = QStringLiteral("Cannot write \"%1\": %2").arg(path, file.errorString());
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return failed();
    QString block = header(rows) + LineEnd;
    for (qsizetype poll = 0; poll < history.size(); ++poll) {
        block += line(history, rows, poll) + LineEnd;
        // Converting and writing in blocks of about 64K characters keeps the text held in memory
        // small for a long run.
        if (block.size() > 1 << 16) {
            file.write(block.toUtf8());
            block.clear();
        }
    }
    file.write(block.toUtf8());
    // QSaveFile's commit() fails when an earlier write failed, so this one check covers them;
    // failed() fills in the error and yields false.
    return file.commit() || failed();
}

} // namespace StatusHistoryCsv
