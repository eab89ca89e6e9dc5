// Tools > Status History: the poll hands each status word to the history, and the model's
// tiles give its rows.
#include "controller/MainForm.h"

#include <QDateTime>

#include "controller/ControllerState.h"
#include "controller/ModelProfile.h"
#include "controller/RecordFileNames.h"
#include "history/StatusHistory.h"
#include "history/StatusHistoryWindow.h"
#include "history/StatusRows.h"
#include "ui/StatusTile.h"

// The status word is stamped with wall-clock milliseconds since the epoch. History entries
// therefore follow real time, not the count of polls.
void TMainForm::recordStatusWord()
{
    m_statusHistory->add(QDateTime::currentMSecsSinceEpoch(), CS().StatusFlags);
}

// Each status tile gives one row, captioned by whatever the tile shows now and marked with the
// tile's lit colour. The fault bits come from the profile of the identified model.
StatusRows TMainForm::statusHistoryRows() const
{
    StatusRows rows;
    for (int n = 0; n < StatusTileCount; ++n) {
        rows.captions << statusTile(n)->caption();
        rows.setColours << StatusTile::litColour();
    }
    rows.faultBits = profileFor(CS()).statusFaultBits;
    return rows;
}

void TMainForm::showStatusHistoryRows()
{
    const StatusRows rows = statusHistoryRows();
    // The history gets the fault bits even when no window is open, so faults are judged by the
    // current model's bits before the window first appears.
    m_statusHistory->setFaultBits(rows.faultBits);
    if (m_statusHistoryWindow)
        m_statusHistoryWindow->setRows(rows);
}

StatusHistoryWindow *TMainForm::statusHistoryWindow() const
{
    return m_statusHistoryWindow;
}

void TMainForm::StatusHistoryMenuClick()
{
    // The window is built once, on first use, and then kept. Later clicks only show it, raise it
    // and give it focus.
    if (!m_statusHistoryWindow) {
        m_statusHistoryWindow = new StatusHistoryWindow(*m_statusHistory, this);
        const ControllerState &cs = CS();
        m_statusHistoryWindow->setExportFileName(RecordFileNames::statusHistoryFile(cs.LogUserName, cs.LogTimeStamp));
        showStatusHistoryRows();
    }
    m_statusHistoryWindow->show();
    m_statusHistoryWindow->raise();
    m_statusHistoryWindow->activateWindow();
}
