#pragma once
// The transitions of the status history as a table, newest first: time, tile, on or off.
// Rows are read from the store when shown, so a long run costs the list nothing.
#include <QAbstractTableModel>

#include "history/StatusRows.h"

class StatusHistory;

class TransitionListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { TimeColumn, TileColumn, StateColumn, ColumnCount };

    explicit TransitionListModel(const StatusHistory &history, QObject *parent = nullptr);
    void setRows(const StatusRows &rows);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The row's text as "time, tile, on|off", for tests and the clipboard alike.
    QString rowText(int row) const;

private:
    void pollAdded(int transitions);

    const StatusHistory &m_history;
    StatusRows m_rows;
    int m_shown = 0;
};
