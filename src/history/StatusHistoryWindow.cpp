/*
 * Builds the status history window around a shared StatusHistory: a first-fault label with a Clear
 * button, a splitter holding the timeline and a fixed-column transition table, and a bottom row
 * with the follow check box, the poll count and Export. The window listens to the history's
 * signals to keep its two labels current, while the timeline and table model listen on their own.
 * setRows() pushes captions and colours to both views. Clear and Export act on the history
 * directly, and the export writes through StatusHistoryCsv.
 */
#include "history/StatusHistoryWindow.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include "history/HistoryTimeText.h"
#include "history/StatusHistory.h"
#include "history/StatusHistoryCsv.h"
#include "history/StatusTimeline.h"
#include "history/TransitionListModel.h"
#include "base/Dialogs.h"

StatusHistoryWindow::StatusHistoryWindow(StatusHistory &history, QWidget *parent)
    : QWidget(parent, Qt::Window), m_history(history)
{
    setObjectName(QStringLiteral("StatusHistoryForm"));
    setWindowTitle(QStringLiteral("Status History"));

    FirstFaultlbl = new QLabel(this);
    FirstFaultlbl->setObjectName(QStringLiteral("FirstFaultlbl"));
    FirstFaultlbl->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ClearBtn = new QPushButton(QStringLiteral("Clear"), this);
    ClearBtn->setObjectName(QStringLiteral("ClearBtn"));
    ClearBtn->setToolTip(QStringLiteral("Look for a new first fault from the next poll on"));

    Timeline = new StatusTimeline(history, this);
    Timeline->setObjectName(QStringLiteral("Timeline"));
    Transitions = new TransitionListModel(history, this);
    TransitionList = new QTableView(this);
    TransitionList->setObjectName(QStringLiteral("TransitionList"));
    TransitionList->setModel(Transitions);
    TransitionList->verticalHeader()->hide();
    TransitionList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // With a fixed row height the table can place rows without asking each one for its size.
    TransitionList->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    // Fixed widths: sizing columns to their contents would read every row of a long run.
    QHeaderView *header = TransitionList->horizontalHeader();
    header->setMinimumSectionSize(16);
    header->setSectionResizeMode(QHeaderView::Fixed);
    // The tile column takes any spare width; the others keep the widths set below.
    header->setSectionResizeMode(TransitionListModel::TileColumn, QHeaderView::Stretch);
    TransitionList->setSelectionBehavior(QAbstractItemView::SelectRows);
    TransitionList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TransitionList->setShowGrid(false);
    TransitionList->setWordWrap(false);
    // Widths come from sample texts: the clock text, a long bit name and the State header, each
    // with padding.
    const int timeWidth = fontMetrics().horizontalAdvance(QStringLiteral("00:00:00.000")) + 16;
    TransitionList->setColumnWidth(TransitionListModel::TimeColumn, timeWidth);
    const int tileWidth = fontMetrics().horizontalAdvance(QStringLiteral("Unused (bit 13)")) + 16;
    TransitionList->setColumnWidth(TransitionListModel::TileColumn, tileWidth);
    const int stateWidth = fontMetrics().horizontalAdvance(QStringLiteral("State")) + 24;
    TransitionList->setColumnWidth(TransitionListModel::StateColumn, stateWidth);
    TransitionList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TransitionList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The minimum width is the three columns plus the always-shown scroll bar and the frames, so
    // no column is cut off and no horizontal scroll bar is needed.
    TransitionList->setMinimumWidth(timeWidth + tileWidth + stateWidth +
                                    TransitionList->verticalScrollBar()->sizeHint().width() +
                                    2 * TransitionList->frameWidth() + 8);

    auto *middle = new QSplitter(Qt::Horizontal, this);
    middle->addWidget(Timeline);
    middle->addWidget(TransitionList);
    // The timeline takes the resizes and the list keeps its width; neither pane can be collapsed
    // away.
    middle->setStretchFactor(0, 1);
    middle->setStretchFactor(1, 0);
    middle->setChildrenCollapsible(false);

    FollowBox = new QCheckBox(QStringLiteral("Follow the newest poll"), this);
    FollowBox->setObjectName(QStringLiteral("FollowBox"));
    // Starts in the timeline's current mode. The two connections below keep the box and the
    // timeline in step, and setFollowing returns early on an unchanged value, so the pair does not
    // loop.
    FollowBox->setChecked(Timeline->isFollowing());
    PollCountlbl = new QLabel(this);
    PollCountlbl->setObjectName(QStringLiteral("PollCountlbl"));
    ExportBtn = new QPushButton(QStringLiteral("Export"), this);
    ExportBtn->setObjectName(QStringLiteral("ExportBtn"));
    ExportBtn->setToolTip(QStringLiteral("Write every poll's word and the transitions to a CSV file"));

    auto *top = new QHBoxLayout;
    top->addWidget(FirstFaultlbl, 1);
    top->addWidget(ClearBtn);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(FollowBox);
    bottom->addSpacing(16);
    bottom->addWidget(PollCountlbl, 1);
    bottom->addWidget(ExportBtn);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(middle, 1);
    layout->addLayout(bottom);

    connect(ClearBtn, &QPushButton::clicked, this, &StatusHistoryWindow::ClearBtnClick);
    connect(ExportBtn, &QPushButton::clicked, this, &StatusHistoryWindow::ExportBtnClick);
    connect(FollowBox, &QCheckBox::toggled, Timeline, &StatusTimeline::setFollowing);
    connect(Timeline, &StatusTimeline::followingChanged, FollowBox, &QCheckBox::setChecked);
    connect(&history, &StatusHistory::firstFaultChanged, this, &StatusHistoryWindow::showFirstFault);
    // The signal's transition count is dropped. The first poll changes the empty-history text to
    // that poll's time, which firstFaultChanged does not report.
    connect(&history, &StatusHistory::pollAdded, this, [this](qsizetype poll) {
        if (poll == 0)
            showFirstFault();
        showPollCount();
    });
    showFirstFault();
    showPollCount();
    // The window opens at least 1100 by 420, and larger when its contents need it.
    resize(sizeHint().expandedTo(QSize(1100, 420)));
}

void StatusHistoryWindow::setRows(const StatusRows &rows)
{
    m_rows = rows;
    Timeline->setRows(rows);
    Transitions->setRows(rows);
    // The fault label names bits by the rows' captions, so it is rebuilt with the new names.
    showFirstFault();
}

void StatusHistoryWindow::showFirstFault()
{
    const qsizetype poll = m_history.firstFault();
    QFont font = FirstFaultlbl->font();
    font.setBold(poll >= 0);
    FirstFaultlbl->setFont(font);
    if (poll < 0) {
        QString since;
        // With no fault, the label says where the search starts: at the last Clear, else at the
        // first poll, else it says nothing has been polled yet.
        if (m_history.clearedAt() >= 0)
            since = QStringLiteral("since Clear at ") + HistoryTimeText::clock(m_history.clearedAt());
        else if (!m_history.isEmpty())
            since = QStringLiteral("since the first poll at ") + HistoryTimeText::clock(m_history.timeAt(0));
        else
            since = QStringLiteral("yet");
        FirstFaultlbl->setText(QStringLiteral("First fault: none ") + since);
        return;
    }
    const qint64 t = m_history.timeAt(poll);
    QString text = QStringLiteral("First fault: %1 at %2 on %3")
                       .arg(m_rows.names(m_history.firstFaultBits()), HistoryTimeText::clock(t),
                            QDateTime::fromMSecsSinceEpoch(t).toString(QStringLiteral("yyyy-MM-dd")));
    // These are the bits that turned on at the same poll but are not fault bits, since
    // firstFaultBits keeps only fault bits.
    const quint32 alsoOn = m_history.bitsTurnedOn(poll) & ~m_history.firstFaultBits();
    if (alsoOn)
        text += QStringLiteral(" (also on at that poll: %1)").arg(m_rows.names(alsoOn));
    FirstFaultlbl->setText(text);
}

void StatusHistoryWindow::showPollCount()
{
    if (m_history.isEmpty()) {
        PollCountlbl->setText(QStringLiteral("No poll yet"));
        return;
    }
    PollCountlbl->setText(QStringLiteral("%1 polls since %2, %3 transitions")
                              .arg(m_history.size())
                              .arg(HistoryTimeText::clock(m_history.timeAt(0)))
                              .arg(m_history.transitionCount()));
}

void StatusHistoryWindow::ClearBtnClick()
{
    // Clearing goes through the history, whose firstFaultChanged signal then updates this label
    // and the timeline's marker.
    m_history.clearFirstFault(QDateTime::currentMSecsSinceEpoch());
}

void StatusHistoryWindow::ExportBtnClick()
{
    // Suggests the set file name in the current folder; with no name set, the dialog gets an empty
    // suggestion.
    const QString suggested =
        m_exportFileName.isEmpty() ? QString() : QDir::current().absoluteFilePath(m_exportFileName);
    const QString path = Dialogs::saveFileName(QStringLiteral("Export Status History"), QStringLiteral("csv"),
                                               QStringLiteral("CSV files (*.csv)"), suggested);
    // An empty path writes nothing.
    if (path.isEmpty())
        return;
    QString error;
    // A failed write shows its reason in an error box, and the target file stays as it was.
    if (!StatusHistoryCsv::write(path, m_history, m_rows, &error))
        Dialogs::message(error, Dialogs::Buttons::Ok, Dialogs::Icon::Error);
}
