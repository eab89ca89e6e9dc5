// The communication log and the data collection file.
#include "controller/MainForm.h"

#include <QDateTime>
#include <QTimer>

#include "base/Dialogs.h"
#include "controller/ControllerState.h"
#include "controller/DataRow.h"
#include "controller/ModelProfile.h"
#include "controller/RecordFileNames.h"
#include "controller/SystemTimeText.h"
#include "serial/DVComPort.h"

namespace {
const char *const LogFileMessage =
    "Log file cannot be written to. Please run program from writable location. Logging will be disabled.";
const char *const DataFileMessage =
    "Data file cannot be written to. Please run program from writable location. Logging will be disabled.";

// One comma joins date and time, so the title line splits into comma-separated fields like the
// data rows.
QString dateAndTimeNow()
{
    const QDateTime now = QDateTime::currentDateTime();
    return SystemTimeText::shortDate(now.date()) + QLatin1Char(',') + SystemTimeText::longTime(now.time());
}
} // namespace

// Each call flips the communication log. When the log is on, the call closes it. When it is off,
// the call opens a file named from the user name and the start-up time stamp, with the write-error
// handler installed before the first write.
void TMainForm::ToggleLoggingState()
{
    ControllerState &cs = CS();
    if (cs.CommLogEnabled) {
        cs.CommLogEnabled = false;
        cs.CommLogFile.close();
        EnableLoggingMenu->setChecked(false);
        return;
    }
    cs.CommLogFile.setWriteErrorHandler([this] { recordFileFailed(RecordFile::Log); });
    const QString name = RecordFileNames::logFile(cs.LogUserName, cs.LogTimeStamp);
    // On an open failure logging stays off, the menu entry is un-ticked and the operator is told.
    if (!cs.CommLogFile.open(name)) {
        Dialogs::message(QLatin1String(LogFileMessage));
        EnableLoggingMenu->setChecked(false);
        return;
    }
    cs.CommLogEnabled = true;
    EnableLoggingMenu->setChecked(true);
    cs.CommLogFile.writeLine(QStringLiteral("Korvel Communication Log File ") + dateAndTimeNow());
}

// Works like ToggleLoggingState for the data file. The name depends only on LogUserName and
// LogTimeStamp, both set once in FormCreate, so reopening within one run gives the same name.
void TMainForm::ToggleDataCollection()
{
    ControllerState &cs = CS();
    if (cs.DataCollectionEnabled) {
        cs.DataCollectionEnabled = false;
        cs.DataCollectionFile.close();
        EnableDataCollectionMenu->setChecked(false);
        return;
    }
    cs.DataCollectionFile.setWriteErrorHandler([this] { recordFileFailed(RecordFile::Data); });
    const QString name = RecordFileNames::dataFile(cs.LogUserName, cs.LogTimeStamp);
    if (!cs.DataCollectionFile.open(name)) {
        Dialogs::message(QLatin1String(DataFileMessage));
        EnableDataCollectionMenu->setChecked(false);
        return;
    }
    cs.DataCollectionEnabled = true;
    EnableDataCollectionMenu->setChecked(true);
    // The header row follows only if the title line was written. Its columns are chosen by the
    // profile at opening, while each row uses the profile current when it is written.
    if (cs.DataCollectionFile.writeLine(QStringLiteral("Korvel Data File ") + dateAndTimeNow()))
        cs.DataCollectionFile.writeLine(DataRow::header(profileFor(cs).smallDataColumns));
}

void TMainForm::EnableLoggingMenuClick()
{
    ToggleLoggingState();
}
void TMainForm::EnableDataCollectionMenuClick()
{
    ToggleDataCollection();
}

// Nothing is written once Ending is set, since ExitApp has already closed the file. Rows carry
// only the time of day; the date is in the title line.
void TMainForm::writeDataRow()
{
    ControllerState &cs = CS();
    if (!cs.DataCollectionEnabled || cs.Ending)
        return;
    const QString time = SystemTimeText::longTime(QTime::currentTime());
    cs.DataCollectionFile.writeLine(DataRow::line(time, cs, profileFor(cs).smallDataColumns));
}

// Switches the file off the same way as the toggle does, but the box goes through
// showMessageWhenPortIdle instead of opening at once.
void TMainForm::recordFileFailed(RecordFile file)
{
    ControllerState &cs = CS();
    // The write may sit inside a transaction or a poll: switch the file off at once, so
    // nothing else is written to it, and leave the message until the port is idle.
    if (file == RecordFile::Log) {
        cs.CommLogEnabled = false;
        cs.CommLogFile.close();
        EnableLoggingMenu->setChecked(false);
        showMessageWhenPortIdle(QLatin1String(LogFileMessage));
    } else {
        cs.DataCollectionEnabled = false;
        cs.DataCollectionFile.close();
        EnableDataCollectionMenu->setChecked(false);
        showMessageWhenPortIdle(QLatin1String(DataFileMessage));
    }
}

// Deferred through the event loop. While the port is in use it retries every 20 ms, and it drops
// the message once Ending is set.
void TMainForm::showMessageWhenPortIdle(const QString &text)
{
    QTimer::singleShot(0, this, [this, text] {
        if (CS().Ending)
            return;
        // A box opened while a read waits would hold that read past its time-out.
        if (ComPort->InUse()) {
            QTimer::singleShot(20, this, [this, text] { showMessageWhenPortIdle(text); });
            return;
        }
        Dialogs::message(text);
    });
}
