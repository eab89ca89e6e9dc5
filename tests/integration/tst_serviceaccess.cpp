/*
 * Drives the main form and the service form in-process through PanelFixture against simulated
 * lasers. Dialog answers are queued in fx.dialogs before each action, and results are read back
 * from the recorded wire lines, the texts of the dialogs asked, and the shared state from CS().
 * One group of tests covers the service code: an accepted code opens the window only at the next
 * status tick, and any other entry closes it and relocks. The other group covers the password lock
 * of a MiniKorvel: a deferred enable, a direct unlock, refusals, a laser without a lock, a silent
 * laser, and an unlock chosen mid-poll. Throughout, the password must reach the laser but appear
 * masked in the comm log and the response list.
 */
#include <QtTest>

#include <QTemporaryDir>

#include "PanelFixture.h"
#include "controller/ControllerState.h"
#include "controller/MainForm.h"
#include "serial/DVComPort.h"
#include "service/ServiceForm.h"

// The service code that opens the service window, and the laser's password lock, against
// simulated lasers.
class TestServiceAccess : public QObject {
    Q_OBJECT

    static sim::SimConfig lockedMini()
    {
        // A MiniKorvel simulator with a password set is locked. laserWithoutLockNeedsNoPassword
        // clears the password to get an unlocked one.
        sim::SimConfig c;
        c.model = "MiniKorvel";
        c.password = "s3cret";
        return c;
    }

    // True when any dialog shown so far carried this text.
    static bool asked(const PanelFixture &fx, const QString &text) { return fx.dialogs.count(text) > 0; }

    static bool wireHas(const PanelFixture &fx, const QByteArray &line) { return fx.wire().contains(line); }

private slots:
    void acceptedCodeOpensWindowAtNextTick()
    {
        PanelFixture fx;
        fx.addLaser(3);
        TMainForm &form = fx.start();
        TServiceForm service(form);
        // Input answers are queued in the order the prompts will appear.
        fx.dialogs.inputs << Dialogs::InputResult{true, QStringLiteral("30952")};
        // Clearing the wire here means the indexes below only count traffic caused by the trigger.
        fx.clearWire();

        form.Service1->trigger();
        QVERIFY(asked(fx, "System Unsecured"));
        // The unlock takes effect at once, but neither the window nor its menu entry appears yet.
        QVERIFY(CS().ServiceUnlocked);
        QVERIFY(!service.isVisible());
        QVERIFY(!form.ServiceWindowMenu->isVisible());

        // The running status timer's next tick polls, then opens the window.
        QTRY_VERIFY_WITH_TIMEOUT(service.isVisible(), 3000);
        QVERIFY(form.ServiceWindowMenu->isVisible());
        QVERIFY(!CS().ServiceUnlockPending);
        const QList<QByteArray> wire = fx.wire();
        // sec > 0 means the security line was not the first thing sent, and the status query must
        // come before it.
        const int sec = wire.indexOf(";LA:SEC 30952");
        QVERIFY(sec > 0);
        QVERIFY(wire.indexOf(";LA:SS?") < sec);
    }

    void refusedCodeClosesWindow_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("code");
        // Every entry other than exactly the accepted code, including a blank one and a cancelled
        // dialog, must count as refused.
        QTest::newRow("trailing blank") << true << "30952 ";
        QTest::newRow("leading blank") << true << " 30952";
        QTest::newRow("short") << true << "3095";
        QTest::newRow("letter appended") << true << "30952x";
        QTest::newRow("wide digits") << true
                                     << QString::fromUtf8(
                                            "\xEF\xBC\x93\xEF\xBC\x90\xEF\xBC\x99\xEF\xBC\x95\xEF\xBC\x92");
        QTest::newRow("empty") << true << "";
        QTest::newRow("cancel") << false << "";
    }

    void refusedCodeClosesWindow()
    {
        QFETCH(bool, accepted);
        QFETCH(QString, code);
        PanelFixture fx;
        fx.addLaser(3);
        TMainForm &form = fx.start();
        TServiceForm service(form);
        // The first input opens the window; the second is the entry under test.
        fx.dialogs.inputs << Dialogs::InputResult{true, QStringLiteral("30952")}
                          << Dialogs::InputResult{accepted, code};
        form.Service1Click();
        // This poll is the tick that opens the window the first accepted code unlocked.
        fx.poll();
        QVERIFY(service.isVisible());

        // Asking again while the window is open, and being refused, must close the window, hide
        // its menu entry and drop the unlock.
        form.Service1Click();
        QVERIFY(asked(fx, "Incorrect Code"));
        QVERIFY(!service.isVisible());
        QVERIFY(!form.ServiceWindowMenu->isVisible());
        QVERIFY(!CS().ServiceUnlocked);
        // A later tick must not reopen the window, so no unlock is left pending.
        fx.poll();
        QVERIFY(!service.isVisible());
    }

    // The laser remembers the code the window sent; every settings load asks it again.
    void settingsLoadFollowsLaserSecurity()
    {
        PanelFixture fx;
        sim::SimServer &laser = fx.addLaser(3);
        TMainForm &form = fx.start();
        TServiceForm service(form);
        QVERIFY(!form.ServiceWindowMenu->isVisible());
        // Opening sends the security line to the laser; closing the window does not make the laser
        // forget it.
        service.openServiceWindow();
        service.close();

        // Setting RefreshPending and draining the tasks runs a settings load, which now finds the
        // laser secured and shows the menu entry.
        CS().RefreshPending = true;
        QVERIFY(fx.drainTasks());
        QVERIFY(form.ServiceWindowMenu->isVisible());

        form.ServiceWindowMenu->trigger();
        QVERIFY(service.isVisible());

        // After a restart the simulated laser no longer holds the code, so the next load hides the
        // entry again.
        laser.restart();
        CS().RefreshPending = true;
        QVERIFY(fx.drainTasks());
        QVERIFY(!form.ServiceWindowMenu->isVisible());
    }

    // A locked mini laser: enabling brings the password box at the next task run, and the
    // password reaches the laser but neither the terminal nor the log.
    void pendingEnableUnlocksWithPassword()
    {
        // The temporary directory holds the comm log and removes it when the test ends.
        QTemporaryDir dir;
        PanelFixture fx;
        fx.addLaser(3, lockedMini());
        TMainForm &form = fx.start();
        QVERIFY(!CS().LaserUnlocked);
        QVERIFY(form.UnlockLaserMenu->isVisible());
        const QString logPath = dir.filePath("log.txt");
        QVERIFY(CS().CommLogFile.open(logPath));
        CS().CommLogEnabled = true;
        fx.dialogs.inputs << Dialogs::InputResult{true, QStringLiteral("s3cret")};
        fx.clearWire();

        // Checking the button only marks the enable as pending; no prompt appears until the task
        // run below.
        form.LaserEnableBtn->setChecked(true);
        QVERIFY(CS().LaserEnablePending);
        QVERIFY(fx.dialogs.asked.isEmpty());
        QVERIFY(fx.drainTasks());

        // Exactly two dialogs appear: the password prompt, then the confirmation.
        QCOMPARE(fx.dialogs.asked.size(), 2);
        QCOMPARE(fx.dialogs.asked.at(0).caption, QString("Password Entry"));
        QCOMPARE(fx.dialogs.asked.at(0).text, QString("Enter Password:"));
        QCOMPARE(fx.dialogs.asked.at(1).text, QString("Laser Unlocked"));
        QVERIFY(CS().LaserUnlocked);
        QVERIFY(!form.UnlockLaserMenu->isVisible());
        // The lock is queried and then the password sent. The unlock replaces the enable, so no
        // enable line goes out.
        QVERIFY(wireHas(fx, ";LA:PW?"));
        QVERIFY(wireHas(fx, ";LA:PW s3cret"));
        QVERIFY(!wireHas(fx, ";LA:EN 1"));

        CS().CommLogFile.close();
        QFile log(logPath);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray logged = log.readAll();
        // The log keeps the command but shows the password as asterisks.
        QVERIFY(logged.contains(";LA:PW ********"));
        QVERIFY(!logged.contains("s3cret"));
        bool echoed = false;
        // Every response line is checked for the clear password, and at least one must show the
        // masked echo.
        for (int i = 0; i < form.ResponseList->lineCount(); ++i) {
            QVERIFY(!form.ResponseList->lineText(i).contains("s3cret"));
            echoed = echoed || form.ResponseList->lineText(i).contains("PW ********");
        }
        QVERIFY(echoed);

        // The laser is still disabled: the poll after the one the click skips clears the box.
        fx.poll();
        fx.poll();
        QVERIFY(!form.LaserEnableBtn->isChecked());
        // A later task run must not send a disable either.
        QVERIFY(fx.drainTasks());
        QVERIFY(!wireHas(fx, ";LA:EN 0"));
    }

    void refusedPassword_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("password");
        QTest::newRow("wrong") << true << "secret";
        QTest::newRow("trailing blank") << true << "s3cret ";
        // A 400-character entry checks that an overlong password is refused like any other.
        QTest::newRow("very long") << true << QString(400, QLatin1Char('k'));
        QTest::newRow("cancel") << false << "";
    }

    void refusedPassword()
    {
        QFETCH(bool, accepted);
        QFETCH(QString, password);
        QTemporaryDir dir;
        PanelFixture fx;
        fx.addLaser(3, lockedMini());
        TMainForm &form = fx.start();
        const QString logPath = dir.filePath("log.txt");
        QVERIFY(CS().CommLogFile.open(logPath));
        CS().CommLogEnabled = true;
        fx.dialogs.inputs << Dialogs::InputResult{accepted, password};

        // Unlike the enable button, the menu asks for the password immediately.
        form.UnlockLaserMenu->trigger();
        QVERIFY(asked(fx, "Incorrect Password"));
        QVERIFY(!CS().LaserUnlocked);
        QVERIFY(form.UnlockLaserMenu->isVisible());
        CS().CommLogFile.close();
        // An empty or blank password would be found inside any text, so the containment checks are
        // skipped for it.
        if (password.trimmed().isEmpty())
            return;
        QFile log(logPath);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(!log.readAll().contains(password.toLatin1()));
        for (int i = 0; i < form.ResponseList->lineCount(); ++i)
            QVERIFY(!form.ResponseList->lineText(i).contains(password));
    }

    void laserWithoutLockNeedsNoPassword()
    {
        PanelFixture fx;
        sim::SimConfig c = lockedMini();
        // With the password cleared, the simulated laser reports no lock.
        c.password.clear();
        fx.addLaser(3, c);
        TMainForm &form = fx.start();
        // UnlockLaser succeeds without any prompt.
        QVERIFY(form.UnlockLaser());
        QVERIFY(fx.dialogs.asked.isEmpty());
        QVERIFY(CS().LaserUnlocked);
        QVERIFY(!form.UnlockLaserMenu->isVisible());
    }

    // An unanswered lock query counts as locked; the task run and the poll go on afterwards.
    void silentLaserCountsAsLocked()
    {
        PanelFixture fx;
        sim::SimServer &laser = fx.addLaser(3, lockedMini());
        TMainForm &form = fx.start();
        // A 300 ms response time keeps the waits for the silent laser short.
        form.ComPort->SetResponseTime(300);
        // Two Ignore answers are queued so the prompts raised while the laser stays silent are
        // dismissed.
        fx.dialogs.answers << Dialogs::Answer::Ignore << Dialogs::Answer::Ignore;
        fx.dialogs.inputs << Dialogs::InputResult{true, QStringLiteral("s3cret")};
        laser.setSilent(true);

        // The flag is set directly, as the enable button would set it.
        CS().LaserEnablePending = true;
        QVERIFY(fx.drainTasks());
        // The password is still asked for, but the laser's silence makes it count as refused.
        QVERIFY(asked(fx, "Enter Password:"));
        QVERIFY(asked(fx, "Incorrect Password"));
        QVERIFY(!CS().LaserUnlocked);
        QVERIFY(!form.TaskTimer->isActive()); // idle: the task timer runs only while work waits
        QVERIFY(!CS().TasksRunning);

        // Once the laser answers again, a poll goes out and StatusUpdateRunning is cleared
        // afterwards, so the earlier failure left nothing stuck.
        laser.setSilent(false);
        fx.clearWire();
        fx.poll();
        QVERIFY(wireHas(fx, ";LA:SS?"));
        QVERIFY(!CS().StatusUpdateRunning);
    }

    // Chosen while a poll waits for a reply, the unlock is left to the next task run.
    void unlockChosenDuringPollWaitsForTaskRun()
    {
        PanelFixture fx;
        fx.addLaser(3, lockedMini());
        TMainForm &form = fx.start();
        fx.dialogs.inputs << Dialogs::InputResult{true, QStringLiteral("s3cret")};
        // Setting the flag by hand stands in for a poll that is waiting for its reply.
        CS().StatusUpdateRunning = true;
        form.UnlockLaserMenuClick();
        // While the flag is set, the menu click asks nothing.
        QVERIFY(fx.dialogs.asked.isEmpty());
        CS().StatusUpdateRunning = false;
        // With the poll over, the task run carries out the unlock that was put off.
        QVERIFY(fx.drainTasks());
        QVERIFY(asked(fx, "Laser Unlocked"));
        QVERIFY(CS().LaserUnlocked);
    }
};

QTEST_MAIN(TestServiceAccess)
#include "tst_serviceaccess.moc"
