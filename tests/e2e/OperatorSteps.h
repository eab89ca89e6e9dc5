#pragma once
// The steps an operator takes in the main window, each followed by a check of what reached the
// laser and a picture of the screen. A step that fails ends the run (see STEP).
#include "DesktopSession.h"

// Runs one step and leaves the test function when it failed.
#define STEP(call)                                                                                                     \
    do {                                                                                                               \
        call;                                                                                                          \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

class OperatorSteps {
public:
    OperatorSteps(const QString &runName, const sim::SimConfig &laser) : session(runName), map(WindowMap::of(laser)) {}

    DesktopSession session;
    WindowMap map;
    QString mainWindow;
    QPoint origin;

    QPoint on(const char *control) const { return origin + map.points.value(QString::fromLatin1(control)); }

    void expect(const QList<QByteArray> &lines, const QString &step)
    {
        QString seen;
        const bool ok = session.expectCommands(lines, &seen);
        const QString shot = session.shot(step);
        QVERIFY2(ok, qPrintable(QStringLiteral("%1: expected \"%2\" on the wire, the laser received \"%3\" (see %4)")
                                    .arg(step, QString::fromLatin1(QByteArrayList(lines).join(" | ")), seen, shot)));
    }

    // Discovery, identification and the settings load, up to the first poll.
    void startUp(const QStringList &laserOptions, const QStringList &panelOptions)
    {
        QString error;
        QVERIFY2(session.startDisplay(&error), qPrintable(error));
        QVERIFY2(session.startLaser(laserOptions, &error), qPrintable(error));
        session.startPanel(panelOptions);
        mainWindow = session.waitWindow(QRegularExpression(QStringLiteral("^Drevant Model")), 60000);
        if (mainWindow.isEmpty()) {
            const QString shot = session.shot(QStringLiteral("no-main-window"));
            const QString panel = session.panelRunning() ? QStringLiteral("still runs")
                                  : session.panelCrashed()
                                      ? QStringLiteral("crashed")
                                      : QStringLiteral("ended with code %1").arg(session.panelExitCode());
            QFAIL(qPrintable(
                QStringLiteral("the main window never appeared; the panel %1; on the screen: \"%2\"; the laser "
                               "received %3 lines (see %4 and wire.txt beside it)")
                    .arg(panel, QStringList(session.visibleWindows().values()).join(QStringLiteral("\", \"")))
                    .arg(session.wire().size())
                    .arg(shot)));
        }
        QVERIFY2(session.waitPolls(1), "no status poll after start-up");
        const QRect frame = session.geometry(mainWindow);
        origin = frame.topLeft();
        QCOMPARE(frame.size(), map.size);
        QCOMPARE(session.windowName(mainWindow), map.caption);
        expect({";LC:SEC 4061739", ";LA:EC 0", ";LC:XL 0"}, QStringLiteral("startup"));
    }

    // Selects the tenths of the repetition rate with a click, steps it up with the arrow key,
    // then overwrites the same digit by typing.
    void changeRepRate(const QByteArray &afterUp, const QString &digit, const QByteArray &afterTyping)
    {
        session.click(on("RepRateTenths"));
        session.keys({QStringLiteral("Up")});
        STEP(expect({afterUp}, QStringLiteral("reprate-up")));
        session.type(digit);
        expect({afterTyping}, QStringLiteral("reprate-typed"));
    }

    void enable()
    {
        session.click(on("LaserEnable"));
        expect({";LA:EN 1"}, QStringLiteral("enable"));
    }

    void fireAndStop()
    {
        session.click(on("Fire"));
        STEP(expect({";LA:FL 1"}, QStringLiteral("fire")));
        session.click(on("Fire"));
        expect({";LA:FL 0"}, QStringLiteral("stop"));
    }

    // Storage > Save To Bin > 3, opened with the pointer and walked with the arrow keys.
    void saveBin3()
    {
        QVERIFY2(session.openMenu(on("Storage")), "the Storage menu did not open");
        QVERIFY2(session.openSubmenu({QStringLiteral("Down"), QStringLiteral("Right")}), "Save To Bin did not open");
        session.keys({QStringLiteral("Down"), QStringLiteral("Down")});
        session.shot(QStringLiteral("menu-save-bin-3"));
        session.keys({QStringLiteral("Return")});
        expect({";LA:SV 3"}, QStringLiteral("saved-bin-3"));
    }

    // A line typed into the terminal goes out exactly as typed, without the prefix.
    void terminalLine(const QString &line)
    {
        session.click(on("SendEdit"));
        session.type(line);
        session.keys({QStringLiteral("Return")});
        expect({line.toLatin1()}, QStringLiteral("terminal"));
    }

    // Tools > Service, the code in "Unsecure Form", the "System Unsecured" box, and the service
    // window at the next poll, which hands the code to the laser.
    void openService()
    {
        QVERIFY2(session.openMenu(on("Tools")), "the Tools menu did not open");
        session.keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                      QStringLiteral("Down")});
        session.shot(QStringLiteral("menu-service"));
        session.keys({QStringLiteral("Return")});
        QVERIFY2(!session.waitWindow(QRegularExpression(QStringLiteral("^Unsecure Form$"))).isEmpty(),
                 "the \"Unsecure Form\" box did not appear");
        session.type(QStringLiteral("30952"));
        session.shot(QStringLiteral("code-typed"));
        session.keys({QStringLiteral("Return")});
        QVERIFY2(waitBox(), "the \"System Unsecured\" box did not appear");
        session.shot(QStringLiteral("system-unsecured"));
        session.keys({QStringLiteral("Return")});
        QVERIFY2(!session.waitWindow(QRegularExpression(QStringLiteral("^Service$"))).isEmpty(),
                 "the service window did not open");
        expect({";LA:SEC 30952"}, QStringLiteral("service-window"));
    }

    // File > Exit: the panel stops the laser and ends. The service window, which opens over
    // the main window's menu bar, is moved aside first, as a person would drag it.
    void exitThroughMenu()
    {
        const QString service = session.waitWindow(QRegularExpression(QStringLiteral("^Service$")), 0);
        if (!service.isEmpty())
            session.moveWindow(service, QPoint(0, origin.y() + map.size.height()));
        QVERIFY2(session.openMenu(on("File")), "the File menu did not open");
        session.keys({QStringLiteral("Down")});
        session.shot(QStringLiteral("menu-exit"));
        session.keys({QStringLiteral("Return")});
        expectEnded(QStringLiteral("File > Exit"));
    }

    // The window manager's close: the panel stops the laser and ends, as after File > Exit.
    void closeWindow()
    {
        session.shot(QStringLiteral("before-close"));
        QVERIFY2(session.closeLikeWindowManager(mainWindow), "could not send the close message");
        // One close message must do: a person who sees nothing happen cannot tell whether the
        // laser still fires.
        if (!session.waitPanelExit(30000))
            session.shot(QStringLiteral("close-ignored"));
        expectEnded(QStringLiteral("closing the window"));
    }

    // The program ended by itself, and the last line the laser received stops it.
    void expectEnded(const QString &how)
    {
        QVERIFY2(session.waitPanelExit(30000), qPrintable(QStringLiteral("the panel did not end after ") + how));
        QVERIFY(!session.panelCrashed());
        QCOMPARE(session.panelExitCode(), 0);
        QString seen;
        QVERIFY2(session.expectCommands({";LA:FL 0"}, &seen, false),
                 qPrintable(QStringLiteral("after %1 the laser received \"%2\"").arg(how, seen)));
        QCOMPARE(session.wire().constLast(), QByteArray(";LA:FL 0"));
    }

    // A message box of the panel: a visible window that is neither of the two windows nor an
    // input box.
    bool waitBox()
    {
        return DesktopSession::waitUntil(30000, [&] {
            const QMap<QString, QString> windows = session.visibleWindows();
            for (const QString &title : windows)
                if (!title.startsWith(QStringLiteral("Drevant Model")) && title != QStringLiteral("Service") &&
                    title != QStringLiteral("Unsecure Form") && title != QStringLiteral("Password Entry") &&
                    !title.isEmpty())
                    return true;
            return false;
        });
    }
};
