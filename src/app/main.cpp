// Program entry: command line, application, the two windows, the event loop.
#include <QApplication>
#include <QDir>
#include <QTextStream>
#include <QTimer>
#include <memory>

#include "app/AutoAnswerDialogs.h"
#include "app/CommandLine.h"
#include "base/Dialogs.h"
#include "base/Platform.h"
#include "remote/ControlServer.h"
#include "controller/MainForm.h"
#include "controller/RemoteOperator.h"
#include "serial/PortInventory.h"
#include "serial/PortNames.h"
#include "service/ServiceForm.h"
#include "ui/Pictures.h"
#include "ui/SpinEditDemo.h"

namespace {

QStringList argumentsOf(int argc, char *argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}

void warnAbout(const CommandLineOptions &options)
{
    QTextStream err(stderr);
    for (const QString &e : options.errors)
        err << "korvel-panel: warning: " << e << " (ignored)\n";
}

void applyPortDir(const CommandLineOptions &options)
{
    if (!options.portDir.isEmpty())
        PortNames::setPortDir(QDir(options.portDir).absolutePath());
    const QString problem = PortNames::portDirProblem();
    if (!problem.isEmpty())
        QTextStream(stderr) << "korvel-panel: " << problem << "\n";
}

// The control socket and the panel's side of it, when one was asked for; without it the
// program is as before.
struct Control {
    std::unique_ptr<RemoteOperator> panel;
    std::unique_ptr<ControlServer> server;
};

Control startControl(const CommandLineOptions &options, TMainForm &mainForm)
{
    const QString path = options.controlPath.isEmpty() ? qEnvironmentVariable("KORVEL_CONTROL") : options.controlPath;
    if (path.isEmpty())
        return {};
    Control control;
    control.panel = std::make_unique<RemoteOperator>(mainForm);
    control.server = std::make_unique<ControlServer>(*control.panel, options.controlAllowEmission);
    QString problem;
    if (!control.server->listen(path, &problem)) {
        QTextStream(stderr) << "korvel-panel: no control socket: " << problem << "\n";
        return {};
    }
    return control;
}

} // namespace

int main(int argc, char *argv[])
{
    // What only prints and ends must work without a screen, so it is read before the
    // application object, which needs one.
    const CommandLineOptions early = CommandLine::parse(argumentsOf(argc, argv));
    if (early.help || early.version || early.listPorts) {
        warnAbout(early);
        QTextStream out(stdout);
        if (early.help)
            out << CommandLine::usage();
        else if (early.version)
            out << "korvel-panel " << KORVEL_VERSION_TEXT << "\n";
        else {
            QCoreApplication core(argc, argv);
            applyPortDir(early);
            out << PortInventory::table(PortInventory::list());
        }
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("korvel-panel"));
    QApplication::setApplicationVersion(QStringLiteral(KORVEL_VERSION_TEXT));
    QApplication::setWindowIcon(Pictures::programIcon());

    // Qt has taken its own options (-platform, -style ...) out of the list by now.
    const CommandLineOptions options = CommandLine::parse(app.arguments().mid(1));
    warnAbout(options);
    applyPortDir(options);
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
    const Control control = startControl(options, mainForm);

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
