// Program entry: command line, application, the two windows, the event loop.
#include <QApplication>
#include <QDir>
#include <QTextStream>
#include <QTimer>

#include "app/CommandLine.h"
#include "app/Platform.h"
#include "controller/DVKorvel.h"
#include "serial/PortNames.h"
#include "service/Service.h"
#include "ui/AutoAnswerDialogs.h"
#include "ui/Dialogs.h"
#include "ui/Pictures.h"
#include "ui/SpinEditDemo.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("korvel-panel"));
    QApplication::setApplicationVersion(QStringLiteral(KORVEL_VERSION_TEXT));
    QApplication::setWindowIcon(Pictures::programIcon());

    const CommandLineOptions options = CommandLine::parse(app.arguments().mid(1));
    if (options.help || !options.errors.isEmpty()) {
        QTextStream err(stderr);
        for (const QString &e : options.errors)
            err << "korvel-panel: " << e << "\n";
        err << CommandLine::usage();
        return options.errors.isEmpty() ? 0 : 2;
    }
    if (!options.portDir.isEmpty())
        PortNames::setPortDir(QDir(options.portDir).absolutePath());
    Dialogs::AutoAnswerDialogProvider autoAnswer;
    if (options.autoAnswer)
        Dialogs::install(&autoAnswer);

    if (options.spinDemo) {
        QWidget *demo = createSpinEditDemo();
        demo->show();
        return app.exec();
    }

    TMainForm mainForm(options);
    Platform::onTerminationRequest([&mainForm] { mainForm.requestClose(); });
    mainForm.FormCreate();
    if (mainForm.endedDuringStartup())
        return 0;
    TServiceForm serviceForm(mainForm);

    mainForm.show();
    Platform::onCloseRequestBehindBox(mainForm.windowHandle(), [&mainForm] { mainForm.requestClose(); });

    if (!options.screenshot.isEmpty()) {
        QTimer::singleShot(options.screenshotDelayMs, &mainForm, [&mainForm, &options] {
            const bool saved = mainForm.grab().save(options.screenshot, "PNG");
            QTextStream(stderr) << (saved ? "Saved the window to " : "Could not save ") << options.screenshot << "\n";
            mainForm.requestClose();
        });
    }
    return app.exec();
}
