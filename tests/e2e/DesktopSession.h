#pragma once
// Runs the real korvel-panel program against the real korvel-sim program on an X display of
// its own and operates it as a person would: pointer clicks and key presses through xdotool,
// a picture of the whole screen after each step, and the simulator's transcript of the wire as
// the record of what the panel did. A private Xvfb keeps runs apart from each other and from
// whatever else uses the desktop; the tests run with several at once.
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <signal.h>
#include <functional>

#include "PanelFixture.h"
#include "controller/MainForm.h"

// Where the controls of the main window lie, in window coordinates, taken from a copy of the
// window that runs in this process against an in-process laser of the same model. The real
// program's window has a fixed size and the same layout, which the run checks by its size.
struct WindowMap {
    QString caption;
    QSize size;
    QMap<QString, QPoint> points;

    static WindowMap of(const sim::SimConfig &config)
    {
        WindowMap map;
        PanelFixture fx;
        fx.addLaser(3, config);
        TMainForm &form = fx.start();
        form.StatusTimer->stop();
        form.TaskTimer->stop();
        form.show();
        QCoreApplication::processEvents();
        map.caption = form.windowTitle();
        map.size = form.size();
        const auto at = [&form](QWidget *w, QPoint p) { return w->mapTo(&form, p); };
        const auto menu = [&](QMenu *m) {
            return at(form.MainMenu1, form.MainMenu1->actionGeometry(m->menuAction()).center());
        };
        // The digit for tenths; its cell is right-aligned, so it does not move with the value.
        const int tenths = -1;
        form.RepRateAdj->SelectDigit(tenths);
        map.points["RepRateTenths"] = at(form.RepRateAdj, form.RepRateAdj->FocusRect().center());
        map.points["LaserEnable"] = at(form.LaserEnableBtn, QPoint(8, form.LaserEnableBtn->height() / 2));
        map.points["Fire"] = at(form.FireStopbtn, form.FireStopbtn->rect().center());
        map.points["SendEdit"] = at(form.SendEdit, QPoint(30, form.SendEdit->height() / 2));
        map.points["File"] = menu(form.File1);
        map.points["Storage"] = menu(form.Storage1);
        map.points["Tools"] = menu(form.ools1);
        return map;
    }
};

// Ends a test that cannot run here: skipped on a developer's machine, failed where the test
// command runs.
#define KORVEL_NEED_DESKTOP(missing)                                                                                   \
    do {                                                                                                               \
        const QString reason_ = (missing);                                                                             \
        if (!reason_.isEmpty()) {                                                                                      \
            if (DesktopSession::toolsRequired())                                                                       \
                QFAIL(qPrintable(reason_));                                                                            \
            QSKIP(qPrintable(reason_));                                                                                \
        }                                                                                                              \
    } while (0)

class DesktopSession {
public:
    explicit DesktopSession(const QString &runName)
    {
        const QString panel = qEnvironmentVariable("KORVEL_PANEL");
        m_shotDir = QFileInfo(panel).absolutePath() + QStringLiteral("/e2e/") + runName;
        QDir(m_shotDir).removeRecursively();
        QDir().mkpath(m_shotDir);
    }

    ~DesktopSession()
    {
        for (QProcess *p : {&m_panel, &m_sim, &m_x}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            p->terminate();
            if (!p->waitForFinished(5000)) {
                p->kill();
                p->waitForFinished(2000);
            }
        }
    }

    QString shotDir() const { return m_shotDir; }
    QString workDir() const { return m_cwd.path(); }
    QString display() const { return m_display; }

    // The reason the run cannot take place here, or empty.
    static QString missingTools()
    {
        if (qEnvironmentVariableIsEmpty("KORVEL_PANEL") || qEnvironmentVariableIsEmpty("KORVEL_SIM"))
            return QStringLiteral("KORVEL_PANEL and KORVEL_SIM must name the programs");
        for (const char *tool : {"Xvfb", "xdotool", "import"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                return QStringLiteral("%1 is not installed (scripts/install-deps.sh installs it)").arg(tool);
        return QString();
    }

    // Whether a missing tool fails the run instead of skipping it: in the test command
    // (scripts/test.sh sets KORVEL_REQUIRE_DESKTOP=1) and on CI.
    static bool toolsRequired()
    {
        return qEnvironmentVariable("KORVEL_REQUIRE_DESKTOP") == QLatin1String("1") ||
               qEnvironmentVariable("CI") == QLatin1String("true");
    }

    // Starts Xvfb on a free display number of its own. Servers that start at the same moment
    // can both take a number they find free (the lock file is written in steps), so a server
    // counts as ours only when the lock file names it and it answers a client.
    bool startDisplay(QString *error)
    {
        m_x.setStandardErrorFile(m_shotDir + QStringLiteral("/xvfb.log"));
        const qint64 seed = QCoreApplication::applicationPid();
        for (int attempt = 0; attempt < 12; ++attempt) {
            const int n = 200 + int((seed * 7 + attempt * 37) % 700);
            const QString lock = QStringLiteral("/tmp/.X%1-lock").arg(n);
            if (QFileInfo::exists(lock) || QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
                continue;
            m_display = QStringLiteral(":%1").arg(n);
            // Without -noreset the server starts over when its last client leaves, and refuses
            // connections while it does: the panel, coming right after the probe, was turned away.
            m_x.start(QStringLiteral("Xvfb"),
                      {m_display, QStringLiteral("-noreset"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                       QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x1024x24")});
            if (!m_x.waitForStarted(10000))
                break;
            const bool serving = waitUntil(20000, [&] {
                if (m_x.state() == QProcess::NotRunning)
                    return true;
                QFile f(lock);
                if (!f.open(QIODevice::ReadOnly) || f.readAll().trimmed().toLongLong() != m_x.processId())
                    return false;
                QProcess probe;
                QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                env.insert(QStringLiteral("DISPLAY"), m_display);
                probe.setProcessEnvironment(env);
                probe.start(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation")});
                return probe.waitForFinished(5000) && probe.exitCode() == 0;
            });
            if (serving && m_x.state() == QProcess::Running)
                return true;
            if (m_x.state() != QProcess::NotRunning) {
                m_x.kill();
                m_x.waitForFinished(5000);
            }
        }
        *error = QStringLiteral("no Xvfb display could be started (see xvfb.log)");
        return false;
    }

    bool startLaser(const QStringList &options, QString *error)
    {
        m_transcript = m_shotDir + QStringLiteral("/wire.txt");
        QDir().mkpath(m_ports.path());
        m_sim.setProgram(qEnvironmentVariable("KORVEL_SIM"));
        m_sim.setArguments(QStringList{QStringLiteral("--link"), m_ports.filePath(QStringLiteral("COM3")),
                                       QStringLiteral("--transcript"), m_transcript} +
                           options);
        m_sim.setStandardErrorFile(m_shotDir + QStringLiteral("/korvel-sim.log"));
        m_sim.start();
        // The first line on its output is the device, and the link exists by then.
        const bool ready = waitUntil(20000, [&] {
            m_sim.waitForReadyRead(50);
            return m_sim.canReadLine() || m_sim.state() == QProcess::NotRunning;
        });
        if (!ready || !m_sim.canReadLine() || !QFileInfo::exists(m_ports.filePath(QStringLiteral("COM3")))) {
            *error = QStringLiteral("korvel-sim did not start: ") + QString::fromLocal8Bit(m_sim.readAll());
            return false;
        }
        return true;
    }

    void startPanel(const QStringList &options)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.insert(QStringLiteral("USERNAME"), QStringLiteral("e2e"));
        env.remove(QStringLiteral("KORVEL_PORT_DIR"));
        m_panel.setProcessEnvironment(env);
        m_panel.setWorkingDirectory(m_cwd.path());
        m_panel.setProgram(qEnvironmentVariable("KORVEL_PANEL"));
        m_panel.setArguments(QStringList{QStringLiteral("--port-dir"), m_ports.path()} + options);
        m_panel.setProcessChannelMode(QProcess::MergedChannels);
        m_panel.setStandardOutputFile(m_shotDir + QStringLiteral("/korvel-panel.log"), QIODevice::Append);
        m_panel.start();
        m_panel.waitForStarted(10000);
    }

    // A line for the simulator's control input (e.g. "fault silent on", "vanish").
    void controlLaser(const QByteArray &line)
    {
        m_sim.write(line + '\n');
        m_sim.waitForBytesWritten(5000);
    }

    void signalPanel(int signal) { ::kill(pid_t(m_panel.processId()), signal); }

    bool panelRunning() const { return m_panel.state() != QProcess::NotRunning; }
    int panelExitCode() const { return m_panel.exitCode(); }
    bool panelCrashed() const { return m_panel.exitStatus() == QProcess::CrashExit; }
    bool waitPanelExit(int timeoutMs)
    {
        return m_panel.state() == QProcess::NotRunning || m_panel.waitForFinished(timeoutMs);
    }

    // ---- the screen

    QByteArray xdotool(const QStringList &args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("xdotool"), args);
        p.waitForFinished(15000);
        return p.readAllStandardOutput();
    }

    // Windows of the panel that are on the screen, by title (popup menus have none).
    QMap<QString, QString> visibleWindows()
    {
        QMap<QString, QString> named;
        const QByteArray ids = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                        QStringLiteral("--pid"), QString::number(m_panel.processId())});
        for (const QByteArray &id : ids.split('\n')) {
            if (id.trimmed().isEmpty())
                continue;
            const QString title =
                QString::fromUtf8(xdotool({QStringLiteral("getwindowname"), QString::fromLatin1(id)})).trimmed();
            named.insert(QString::fromLatin1(id), title);
        }
        return named;
    }

    // The window whose title matches, once it is on the screen; empty after the time-out or
    // when the panel has ended.
    QString waitWindow(const QRegularExpression &title, int timeoutMs = 30000)
    {
        QString found;
        waitUntil(timeoutMs, [&] {
            if (!panelRunning())
                return true;
            const QMap<QString, QString> windows = visibleWindows();
            for (auto it = windows.cbegin(); it != windows.cend(); ++it)
                if (title.match(it.value()).hasMatch()) {
                    found = it.key();
                    return true;
                }
            return false;
        });
        return found;
    }

    QRect geometry(const QString &window)
    {
        QRect r;
        const QByteArray shell = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
        for (const QByteArray &line : shell.split('\n')) {
            const int eq = line.indexOf('=');
            const QByteArray key = line.left(eq);
            const int value = line.mid(eq + 1).toInt();
            if (key == "X")
                r.moveLeft(value);
            else if (key == "Y")
                r.moveTop(value);
            else if (key == "WIDTH")
                r.setWidth(value);
            else if (key == "HEIGHT")
                r.setHeight(value);
        }
        return r;
    }

    QString windowName(const QString &window)
    {
        return QString::fromUtf8(xdotool({QStringLiteral("getwindowname"), window})).trimmed();
    }

    void click(QPoint screen)
    {
        xdotool({QStringLiteral("mousemove"), QString::number(screen.x()), QString::number(screen.y()),
                 QStringLiteral("click"), QStringLiteral("1")});
    }

    void keys(const QStringList &names)
    {
        xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")} + names);
    }

    void type(const QString &text)
    {
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), text});
    }

    void moveWindow(const QString &window, QPoint to)
    {
        xdotool({QStringLiteral("windowmove"), window, QString::number(to.x()), QString::number(to.y())});
    }

    // Asks a window to close as a window manager does when its close button is pressed: the
    // WM_DELETE_WINDOW message of WM_PROTOCOLS. No window manager runs on the private display,
    // so the run sends it itself; the X library is loaded at run time, as only this needs it.
    bool closeLikeWindowManager(const QString &window)
    {
        void *lib = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return false;
        using Connect = void *(*)(const char *, int *);
        using HasError = int (*)(void *);
        using InternAtom = unsigned (*)(void *, quint8, quint16, const char *);
        using InternAtomReply = void *(*)(void *, unsigned, void **);
        using SendEvent = unsigned (*)(void *, quint8, quint32, quint32, const char *);
        using RequestCheck = void *(*)(void *, unsigned);
        using Disconnect = void (*)(void *);
        const auto connect = reinterpret_cast<Connect>(dlsym(lib, "xcb_connect"));
        const auto hasError = reinterpret_cast<HasError>(dlsym(lib, "xcb_connection_has_error"));
        const auto internAtom = reinterpret_cast<InternAtom>(dlsym(lib, "xcb_intern_atom"));
        const auto internAtomReply = reinterpret_cast<InternAtomReply>(dlsym(lib, "xcb_intern_atom_reply"));
        const auto sendEvent = reinterpret_cast<SendEvent>(dlsym(lib, "xcb_send_event_checked"));
        const auto requestCheck = reinterpret_cast<RequestCheck>(dlsym(lib, "xcb_request_check"));
        const auto disconnect = reinterpret_cast<Disconnect>(dlsym(lib, "xcb_disconnect"));
        if (!connect || !hasError || !internAtom || !internAtomReply || !sendEvent || !requestCheck || !disconnect)
            return false;
        void *c = connect(m_display.toLatin1().constData(), nullptr);
        bool sent = false;
        if (!hasError(c)) {
            const auto atom = [&](const char *name) {
                quint32 value = 0;
                void *reply = internAtomReply(c, internAtom(c, 0, quint16(std::strlen(name)), name), nullptr);
                if (reply) {
                    std::memcpy(&value, static_cast<char *>(reply) + 8, 4);
                    std::free(reply);
                }
                return value;
            };
            const quint32 protocols = atom("WM_PROTOCOLS");
            const quint32 deleteWindow = atom("WM_DELETE_WINDOW");
            const quint32 target = window.toUInt();
            // xcb_client_message_event_t: type 33, format 32, the window, the message type and
            // the first data word.
            char event[32] = {};
            event[0] = 33;
            event[1] = 32;
            std::memcpy(event + 4, &target, 4);
            std::memcpy(event + 8, &protocols, 4);
            std::memcpy(event + 12, &deleteWindow, 4);
            // The server must have handled the request before this client goes away: a request
            // still unread when the connection closes is dropped, and the close message with it
            // (that lost about one close in five).
            void *error = requestCheck(c, sendEvent(c, 0, target, 0, event));
            sent = protocols && deleteWindow && !error && !hasError(c);
            std::free(error);
        }
        disconnect(c);
        return sent;
    }

    // Opens a menu of the menu bar with a click and waits until it is on the screen.
    bool openMenu(QPoint screen)
    {
        const int before = visibleWindows().size();
        click(screen);
        return waitUntil(10000, [&] { return visibleWindows().size() > before; });
    }

    // Presses keys that open a submenu and waits until it is on the screen.
    bool openSubmenu(const QStringList &keyNames)
    {
        const int before = visibleWindows().size();
        keys(keyNames);
        return waitUntil(10000, [&] { return visibleWindows().size() > before; });
    }

    QString shot(const QString &step)
    {
        const QString file = QStringLiteral("%1/%2-%3.png").arg(m_shotDir).arg(++m_shots, 2, 10, QChar('0')).arg(step);
        QProcess p;
        p.start(QStringLiteral("import"),
                {QStringLiteral("-display"), m_display, QStringLiteral("-window"), QStringLiteral("root"), file});
        p.waitForFinished(20000);
        return file;
    }

    // ---- the wire

    // Every line the laser received, without the simulator's time stamp.
    QList<QByteArray> wire() const
    {
        QFile f(m_transcript);
        QList<QByteArray> lines;
        if (!f.open(QIODevice::ReadOnly))
            return lines;
        for (const QByteArray &raw : f.readAll().split('\n')) {
            if (raw.isEmpty())
                continue;
            const int space = raw.indexOf(' ');
            lines << raw.mid(space + 1);
        }
        return lines;
    }

    // Lines that change the laser: everything but queries.
    QList<QByteArray> commands() const
    {
        QList<QByteArray> result;
        for (const QByteArray &l : wire())
            if (!l.endsWith('?'))
                result << l;
        return result;
    }

    int count(const QByteArray &line) const { return int(wire().count(line)); }

    // Waits until n more status polls have begun, so the window shows what the laser replied
    // before that.
    bool waitPolls(int n, int timeoutMs = 20000)
    {
        const int target = count(";LA:SS?") + n;
        return waitUntil(timeoutMs, [&] { return count(";LA:SS?") >= target; });
    }

    // Waits for the next lines that change the laser and checks that they are exactly these,
    // with nothing else after them up to the end of the next poll.
    // Without settling it only waits for them (after the panel ended, no poll follows).
    bool expectCommands(const QList<QByteArray> &expected, QString *seen, bool settle = true, int timeoutMs = 20000)
    {
        const int target = m_commandsSeen + int(expected.size());
        const bool arrived = waitUntil(timeoutMs, [&] { return commands().size() >= target; });
        if (arrived && settle)
            waitPolls(2);
        const QList<QByteArray> all = commands();
        const QList<QByteArray> fresh = all.mid(m_commandsSeen);
        m_commandsSeen = int(all.size());
        *seen = QString::fromLatin1(fresh.join(" | "));
        return fresh == expected;
    }

    void skipCommandsSoFar() { m_commandsSeen = int(commands().size()); }

    static bool waitUntil(int timeoutMs, const std::function<bool()> &done)
    {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > timeoutMs)
                return false;
            QTest::qWait(25);
        }
        return true;
    }

private:
    QTemporaryDir m_cwd;
    QTemporaryDir m_ports;
    QString m_shotDir;
    QString m_transcript;
    QString m_display;
    QProcess m_x, m_sim, m_panel;
    int m_shots = 0;
    int m_commandsSeen = 0;
};
