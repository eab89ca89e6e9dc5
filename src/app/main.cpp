// Program entry: command line, application, the two windows, the event loop.
#include <QApplication>
#include <QDir>
#include <QTextStream>
#include <QTimer>
#include <memory>

#include "app/AutoAnswerDialogs.h"
#include "base/PromptBoard.h"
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

QString controlPathOf(const CommandLineOptions &options)
{
    return options.controlPath.isEmpty() ? qEnvironmentVariable("KORVEL_CONTROL") : options.controlPath;
}

// The control socket and the panel's side of it, when one was asked for; without it the
// program is as before.
struct Control {
    std::unique_ptr<RemoteOperator> panel;
    std::unique_ptr<ControlServer> server;
};

Control startControl(const CommandLineOptions &options, TMainForm &mainForm, Dialogs::PromptBoard &board)
{
    const QString path = controlPathOf(options);
    if (path.isEmpty())
        return {};
    Control control;
    control.panel = std::make_unique<RemoteOperator>(mainForm, &board);
    control.server = std::make_unique<ControlServer>(*control.panel, options.controlAllowEmission);
    QString problem;
    if (!control.server->listen(path, &problem)) {
        QTextStream(stderr) << "korvel-panel: no control socket: " << problem << "\n";
        return {};
    }
    return control;
}

// The board answers for every box while the panel runs, and no longer.
struct InstalledDialogs {
    explicit InstalledDialogs(Dialogs::DialogProvider &provider) { Dialogs::install(&provider); }
    ~InstalledDialogs() { Dialogs::install(nullptr); }
    InstalledDialogs(const InstalledDialogs &) = delete;
    InstalledDialogs &operator=(const InstalledDialogs &) = delete;
};

// Without a screen the journal is the only place a person might look: each prompt is named
// there as it opens and closes (an input's typed text never is).
void reportPrompts(Dialogs::PromptBoard &board)
{
    QObject::connect(&board, &Dialogs::PromptBoard::opened, [](const Dialogs::Prompt &p) {
        QTextStream(stderr) << "korvel-panel: prompt " << p.id << " waits for an answer: " << p.text.simplified()
                            << " [" << p.buttons.join(QLatin1Char('/')) << "]\n";
    });
    QObject::connect(&board, &Dialogs::PromptBoard::closed,
                     [](const Dialogs::Prompt &p, const QString &how, Dialogs::ClosedBy by) {
                         QTextStream(stderr) << "korvel-panel: prompt " << p.id << " closed: " << how
                                             << (by == Dialogs::ClosedBy::Client ? " (control client)\n" : "\n");
                     });
}

// The panel from the application object to the end of its event loop. restart: the run
// ended in a restart that the caller performs in this process (a panel without a screen).
// program: the program file, for that restart.
int runPanel(int argc, char *argv[], bool &restart, QString &program)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("korvel-panel"));
    QApplication::setApplicationVersion(QStringLiteral(KORVEL_VERSION_TEXT));
    QApplication::setWindowIcon(Pictures::programIcon());
    program = QCoreApplication::applicationFilePath();

    // Qt has taken its own options (-platform, -style ...) out of the list by now.
    const CommandLineOptions options = CommandLine::parse(app.arguments().mid(1));
    warnAbout(options);
    applyPortDir(options);
    Dialogs::QtDialogProvider onScreen;
    Dialogs::HeadlessDialogProvider nowhere;
    Dialogs::AutoAnswerDialogProvider autoAnswer;
    Dialogs::PromptBoard board(options.autoAnswer ? static_cast<Dialogs::DialogProvider &>(autoAnswer)
                               : options.headless ? static_cast<Dialogs::DialogProvider &>(nowhere)
                                                  : static_cast<Dialogs::DialogProvider &>(onScreen));
    const InstalledDialogs installed(board);
    if (options.headless)
        reportPrompts(board);

    if (options.spinDemo) {
        QWidget *demo = createSpinEditDemo();
        demo->show();
        return app.exec();
    }

    TMainForm mainForm(options);
    if (options.headless)
        mainForm.restartLauncher = [&restart] { restart = true; };
    Platform::onTerminationRequest([&mainForm] { mainForm.requestClose(); });
    // Listening before the scan lets a client answer what start-up asks ("No device found").
    const Control control = startControl(options, mainForm, board);
    mainForm.FormCreate();
    if (mainForm.endedDuringStartup())
        return 0;
    TServiceForm serviceForm(mainForm);

    if (!options.headless) {
        mainForm.show();
        Platform::onCloseRequestBehindBox(mainForm.windowHandle(), [&mainForm] { mainForm.requestClose(); });
    }

    if (!options.screenshot.isEmpty()) {
        QTimer::singleShot(options.screenshotDelayMs, &mainForm, [&mainForm, &options] {
            const bool saved = mainForm.grab().save(options.screenshot, "PNG");
            QTextStream(stderr) << (saved ? "Saved the window to " : "Could not save ") << options.screenshot << "\n";
            mainForm.requestClose();
        });
    }
    return app.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    const QStringList arguments = argumentsOf(argc, argv);
    // What only prints and ends must work without a screen, so it is read before the
    // application object, which needs one.
    const CommandLineOptions early = CommandLine::parse(arguments);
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
    if (early.headless) {
        const QString problem = CommandLine::headlessProblem(early, !controlPathOf(early).isEmpty());
        if (!problem.isEmpty()) {
            QTextStream(stderr) << "korvel-panel: " << problem << "\n";
            return 2;
        }
        // Qt's platform without a display, whatever the environment names.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    QString program;
    bool restart = false;
    const int code = runPanel(argc, argv, restart, program);
    if (!restart)
        return code;
    // Restarted in place with the same arguments, so that a service manager keeps following
    // the process and the new run is headless with the same socket.
    const QString problem = Platform::replaceProcess(program, arguments);
    QTextStream(stderr) << "korvel-panel: could not restart " << program << ": " << problem << "\n";
    return 1;
}
