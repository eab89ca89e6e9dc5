// The Tools and Help menus, File > Restart App and the Clear User Count button.
#include "controller/MainForm.h"

#include <QDesktopServices>
#include <QUrl>

#include "base/Dialogs.h"
#include "controller/ControllerState.h"
#include "controller/Identification.h"
#include "controller/ScreenCapture.h"

const char *const TMainForm::WebSiteAddress = "https://drevant.example";

// This only marks a refresh, and records the current ticket when a ticketed request is being
// queued. ProcessTasks does the work on its next run: it stops the status timer, runs Initialize
// and then reports to each pending ticket.
void TMainForm::Up1Click()
{
    CS().RefreshPending = true;
    ticketPendingJob();
    scheduleTaskRun();
}

void TMainForm::CaptureScreenShot1Click()
{
    const QImage picture = ScreenCapture::windowArea(*this);
    // A null image means the window area could not be read. An error box is shown and no save is
    // attempted.
    if (picture.isNull()) {
        Dialogs::message(QStringLiteral("The screen could not be read."), Dialogs::Buttons::Ok, Dialogs::Icon::Error);
        return;
    }
    QString error;
    if (!ScreenCapture::saveJpeg(picture, QStringLiteral("Korvel_ScreenShot.jpg"), &error))
        Dialogs::message(error, Dialogs::Buttons::Ok, Dialogs::Icon::Error);
}

void TMainForm::WebSite1Click()
{
    const QUrl address(QString::fromLatin1(WebSiteAddress));
    // When addressOpener is set, it receives the address instead of the desktop services.
    if (addressOpener)
        addressOpener(address);
    else
        QDesktopServices::openUrl(address);
}

QString TMainForm::aboutText()
{
    const ControllerState &cs = CS();
    // Every field comes straight from the controller state as the last identification left it. The
    // serial number is written as a plain decimal.
    const QStringList lines{
        QStringLiteral("Korvel Laser Application"),
        QStringLiteral("Company: ") + DeviceIdentification::companyName(cs.DeviceCompany),
        QStringLiteral("Model Number: ") + cs.DeviceModel,
        QStringLiteral("Serial Number: ") + QString::number(cs.DeviceSerial),
        QStringLiteral("Firmware Version: ") + cs.FirmwareVersion,
        QStringLiteral("FPGA Version: ") + cs.FpgaVersion,
        QStringLiteral("Software Version: ") + QStringLiteral(KORVEL_VERSION_TEXT),
    };
    return lines.join(QStringLiteral("\r\n"));
}

void TMainForm::About1Click()
{
    Dialogs::message(aboutText());
}

void TMainForm::R1Click()
{
    RestartApp();
}

// This goes through the command queue. Like any queued line, it is dropped without notice while
// SuppressCommands or Ending is set.
void TMainForm::ClearUserCountbtnClick()
{
    QueuedCommandToPort(QStringLiteral("UC 0"));
}

// The bin menus and the terminal connect their own handlers. Everything else here is one menu
// action or button tied to its click handler, including logging and data collection.
void TMainForm::connectStorageAndToolHandlers()
{
    connectBinMenus();
    connectTerminal();
    connect(Up1, &QAction::triggered, this, &TMainForm::Up1Click);
    connect(CaptureScreenShot1, &QAction::triggered, this, &TMainForm::CaptureScreenShot1Click);
    connect(EnableLoggingMenu, &QAction::triggered, this, &TMainForm::EnableLoggingMenuClick);
    connect(EnableDataCollectionMenu, &QAction::triggered, this, &TMainForm::EnableDataCollectionMenuClick);
    connect(StatusHistoryMenu, &QAction::triggered, this, &TMainForm::StatusHistoryMenuClick);
    connect(WebSite1, &QAction::triggered, this, &TMainForm::WebSite1Click);
    connect(About1, &QAction::triggered, this, &TMainForm::About1Click);
    connect(R1, &QAction::triggered, this, &TMainForm::R1Click);
    connect(ClearUserCountbtn, &QPushButton::clicked, this, &TMainForm::ClearUserCountbtnClick);
}
