// The Storage menu: saving the laser's settings into a bin and restoring a bin.
#include "controller/MainForm.h"

#include "controller/ControllerState.h"

void TMainForm::SaveBinClick(int bin)
{
    QueuedCommandToPort(QStringLiteral("SV ") + QString::number(bin));
}

void TMainForm::RestoreBinClick(int bin)
{
    ControllerState &cs = CS();
    // One request slot: a second choice before the task run serves the first replaces it.
    cs.RestoreBinNumber = bin;
    cs.RestoreBinPending = true;
    ticketPendingJob();
    scheduleTaskRun();
}

void TMainForm::DefaultBin0Click()
{
    RestoreBinClick(0);
}

void TMainForm::connectBinMenus()
{
    const QAction *saves[] = {SaveBin1, SaveBin2, SaveBin3, SaveBin4, SaveBin5, SaveBin6};
    const QAction *restores[] = {RestoreBin1, RestoreBin2, RestoreBin3, RestoreBin4, RestoreBin5, RestoreBin6};
    for (int i = 0; i < 6; ++i) {
        const int bin = i + 1;
        connect(saves[i], &QAction::triggered, this, [this, bin] { SaveBinClick(bin); });
        connect(restores[i], &QAction::triggered, this, [this, bin] { RestoreBinClick(bin); });
    }
    connect(DefaultBin0, &QAction::triggered, this, &TMainForm::DefaultBin0Click);
}
