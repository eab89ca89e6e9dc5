#pragma once
// Tools > Status History: the first fault above the timeline, the transitions beside it,
// "Clear" to look for a new first fault and "Export" to write the history as CSV.
#include <QWidget>

#include "history/StatusRows.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTableView;
class StatusHistory;
class StatusTimeline;
class TransitionListModel;

class StatusHistoryWindow : public QWidget {
    Q_OBJECT
public:
    explicit StatusHistoryWindow(StatusHistory &history, QWidget *parent = nullptr);

    void setRows(const StatusRows &rows);
    // The name the export offers, in the current folder.
    void setExportFileName(const QString &name) { m_exportFileName = name; }
    QString exportFileName() const { return m_exportFileName; }

    void ClearBtnClick();
    void ExportBtnClick();

    QLabel *FirstFaultlbl;
    QPushButton *ClearBtn;
    StatusTimeline *Timeline;
    QTableView *TransitionList;
    TransitionListModel *Transitions;
    QCheckBox *FollowBox;
    QLabel *PollCountlbl;
    QPushButton *ExportBtn;

private:
    void showFirstFault();
    void showPollCount();

    StatusHistory &m_history;
    StatusRows m_rows;
    QString m_exportFileName;
};
