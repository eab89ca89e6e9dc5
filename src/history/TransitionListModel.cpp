/*
 * Shows the history's transitions as a three-column table, newest first, and stores none of them:
 * m_shown counts the rows, and data() reads each row's transition from the history when asked. New
 * transitions go in at the top as the history reports them. Row r maps to transition m_shown - 1 -
 * r. Names, colours and fault flags come from the current StatusRows.
 */
#include "history/TransitionListModel.h"

#include <QFont>

#include "history/HistoryTimeText.h"
#include "history/StatusHistory.h"

TransitionListModel::TransitionListModel(const StatusHistory &history, QObject *parent)
    : QAbstractTableModel(parent), m_history(history), m_shown(int(history.transitionCount()))
{
    connect(&history, &StatusHistory::pollAdded, this, [this](qsizetype, int transitions) { pollAdded(transitions); });
    // The first fault's rows are shown in bold.
    connect(&history, &StatusHistory::firstFaultChanged, this, [this] {
        if (m_shown > 0)
            emit dataChanged(index(0, 0), index(m_shown - 1, ColumnCount - 1), {Qt::FontRole});
    });
}

void TransitionListModel::setRows(const StatusRows &rows)
{
    m_rows = rows;
    // No roles are given, so every role is refreshed, since names, colours and fault flags all
    // come from the rows.
    if (m_shown > 0)
        emit dataChanged(index(0, 0), index(m_shown - 1, ColumnCount - 1));
}

void TransitionListModel::pollAdded(int transitions)
{
    if (transitions <= 0)
        return;
    // New transitions are the newest, so they go in at the top; with 5 shown and 2 new, rows 0 and
    // 1 are inserted and the old row 0 becomes row 2.
    beginInsertRows(QModelIndex(), 0, transitions - 1);
    m_shown += transitions;
    endInsertRows();
}

int TransitionListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_shown;
}

int TransitionListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TransitionListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_shown)
        return QVariant();
    // With m_shown at 7, row 0 reads transition 6 and row 6 reads transition 0.
    const StatusHistory::Transition t = m_history.transition(m_shown - 1 - index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case TimeColumn: return HistoryTimeText::clock(m_history.timeAt(t.poll));
        case TileColumn: return m_rows.name(t.bit);
        case StateColumn: return t.on ? QStringLiteral("on") : QStringLiteral("off");
        }
        return QVariant();
    case Qt::ForegroundRole:
        if (t.on && m_rows.isFault(t.bit))
            return m_rows.setColour(t.bit);
        return QVariant();
    case Qt::FontRole:
        // Only the transition that switched a fault bit on at the first fault's poll is bold.
        if (t.poll == m_history.firstFault() && t.on && m_rows.isFault(t.bit)) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return QVariant();
    case Qt::ToolTipRole:
        return HistoryTimeText::dateAndClock(m_history.timeAt(t.poll)) +
               QStringLiteral("   Status: %1").arg(m_history.wordAt(t.poll));
    }
    return QVariant();
}

QVariant TransitionListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case TimeColumn: return QStringLiteral("Time");
    case TileColumn: return QStringLiteral("Tile");
    case StateColumn: return QStringLiteral("State");
    }
    return QVariant();
}

QString TransitionListModel::rowText(int row) const
{
    QStringList parts;
    for (int c = 0; c < ColumnCount; ++c)
        parts << data(index(row, c), Qt::DisplayRole).toString();
    return parts.join(QStringLiteral(", "));
}
