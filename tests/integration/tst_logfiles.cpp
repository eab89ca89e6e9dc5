/*
 * Integration tests for the communication log and the data collection file that the panel writes
 * while it runs against a simulated laser on port 3. Each test moves into a fresh temporary
 * current directory and starts the panel through PanelFixture with timed polls off. Polls, menu
 * entries and button clicks are then driven by hand, so each file's length can be counted line by
 * line with CrLfFile. The expected file names are built from the user name and time stamp held in
 * the shared state returned by CS(), so logName and dataName match a file only once the panel has
 * started and filled those fields. makeDiskFull turns later writes to an open file into failures.
 */
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

#include "CrLfFile.h"
#include "PanelFixture.h"
#include "TemporaryCurrentDir.h"
#include "app/CommandLine.h"
#include "controller/ControllerState.h"
#include "controller/MainForm.h"
#include "controller/NumberFormat.h"
#include "controller/RecordFileNames.h"
#include "controller/SystemTimeText.h"

namespace {
// Compared word for word with the texts the fixture's dialogs recorded, and counted by exact text
// to show whether a message came once or again.
const QString LogMessage = QStringLiteral(
    "Log file cannot be written to. Please run program from writable location. Logging will be disabled.");
const QString DataMessage = QStringLiteral(
    "Data file cannot be written to. Please run program from writable location. Logging will be disabled.");

QString logName()
{
    // Built from the user name and time stamp stored in the controller state, so it names the file
    // the running panel opened rather than one derived from the environment.
    return RecordFileNames::logFile(CS().LogUserName, CS().LogTimeStamp);
}
QString dataName()
{
    return RecordFileNames::dataFile(CS().LogUserName, CS().LogTimeStamp);
}

// Points the open file's descriptor at /dev/full: from now on every write fails as on a
// full disk.
bool makeDiskFull(const QString &fileName)
{
    // The links in /proc/self/fd hold resolved absolute paths, so the file name is made canonical
    // before the plain string comparison below.
    const QString target = QFileInfo(fileName).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // QDir::System is included so that descriptor links whose targets are sockets, pipes or
    // devices are listed too; only exact matches with the file are used.
    for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        if (QFile::symLinkTarget(fds.filePath(fd)) != target)
            continue;
        // dup2 makes the matching descriptor number refer to /dev/full, where every write fails
        // with "no space left"; the file object keeps its number and so meets the failure on its
        // next write.
        const int full = ::open("/dev/full", O_WRONLY);
        const bool ok = full >= 0 && ::dup2(full, fd.toInt()) >= 0;
        // Only the extra descriptor is closed; the copy made by dup2 stays in place under the
        // file's number.
        if (full >= 0)
            ::close(full);
        // Returns after the first matching descriptor, so a second descriptor on the same file
        // would keep writing normally.
        return ok;
    }
    // Reached when no descriptor points at the file, for example when that file was never opened.
    return false;
}
} // namespace

// The communication log and the data collection file written by a panel running against a
// simulated laser.
class TestLogFiles : public QObject {
    Q_OBJECT
private slots:
    void logSwitchRecordsTheLoadButNotTheScan()
    {
        TemporaryCurrentDir cwd;
        const QByteArray oldUser = qgetenv("USERNAME");
        // Slash and dots in the name test that the log file name cannot leave the current
        // directory.
        qputenv("USERNAME", "op/../erator");
        PanelFixture fx;
        fx.addLaser(3);
        TMainForm &form = fx.start(PanelFixture::withoutTimedPolls({"/LOG"}));
        // The user name is read at start-up, so the environment is restored right after start; a
        // null old value means the variable did not exist, so it is removed rather than set empty.
        qputenv("USERNAME", oldUser);
        if (oldUser.isNull())
            qunsetenv("USERNAME");

        QVERIFY(CS().CommLogEnabled);
        QVERIFY(form.EnableLoggingMenu->isChecked());
        // The stamp is six two-digit fields, for example 24-05-17_09-30-00, and forms part of both
        // file names.
        QVERIFY(QRegularExpression(R"(^\d\d-\d\d-\d\d_\d\d-\d\d-\d\d$)").match(CS().LogTimeStamp).hasMatch());
        // The user name cannot lead the file out of the current directory.
        QCOMPARE(QDir::current().entryList(QDir::Files),
                 QStringList{"KorvelLogFile_op_.._erator_" + CS().LogTimeStamp + ".txt"});

        const QStringList lines = CrLfFile::lines(logName());
        QVERIFY2(lines.size() > 10, qPrintable(lines.join('\n')));
        const QString first = "Korvel Communication Log File " + SystemTimeText::shortDate(QDate::currentDate()) + ",";
        QVERIFY2(lines[0].startsWith(first), qPrintable(lines[0]));
        // The time as the system's long time format writes it, without a zone name.
        const QString timeFormat = SystemTimeText::withoutTimeZone(QLocale::system().timeFormat(QLocale::LongFormat));
        // The rest of the title line after the date and comma must parse as a time in the system's
        // long format with its zone removed.
        QVERIFY2(QTime::fromString(lines[0].mid(first.size()), timeFormat).isValid(), qPrintable(lines[0]));
        // "Sent" is padded with four spaces to the eight characters of "Received", so sent and
        // received time stamps line up in the same column.
        QVERIFY2(QRegularExpression(R"(^Sent    \(\d\d:\d\d:\d\d\.\d\d\d\): ;LC:XL 0$)").match(lines[1]).hasMatch(),
                 qPrintable(lines[1]));
        QVERIFY(lines[2].startsWith("Received("));
        // The identity query appears exactly once, and the rep-rate query at least once, during
        // the start-up exchange.
        QVERIFY(lines.filter(QRegularExpression(R"(^Sent    \(.*\): ;LA:ID\?$)")).size() == 1);
        QVERIFY(!lines.filter(QRegularExpression(R"(: ;LA:RR\?$)")).isEmpty());
    }

    // The third row has 8 columns because with only heater 1 present the row ends after Heater 1
    // Temp. With only heater 2, a "0" stands at index 7 for heater 1 and heater 2 follows at index
    // 8, giving 9. The small model's row has 6 fields, one fewer than its header names.
    void dataRowsFollowTheModel_data()
    {
        QTest::addColumn<QByteArray>("model");
        QTest::addColumn<int>("heaterMask");
        QTest::addColumn<QString>("header");
        QTest::addColumn<int>("columns");
        const QString base = "Time,Bank V,FET V,FET Temp,Diode I,Diode Temp,Res(Amb)Temp, Heater 1 Temp, Heater 2 Temp";
        const QString small = "Time,Bank V,FET V,FET Temp,Diode I,Resonator Temp, Heater 0 Temp";
        QTest::newRow("base, heater 1 only") << QByteArray("Korvel") << 0b010 << base << 8;
        QTest::newRow("base, heater 2 only") << QByteArray("Korvel") << 0b100 << base << 9;
        QTest::newRow("mini, no heater") << QByteArray("MiniKorvel") << 0 << small << 6;
    }
    void dataRowsFollowTheModel()
    {
        QFETCH(QByteArray, model);
        QFETCH(int, heaterMask);
        QFETCH(QString, header);
        QFETCH(int, columns);
        TemporaryCurrentDir cwd;
        PanelFixture fx;
        sim::SimConfig config;
        config.model = model;
        config.heaterMask = heaterMask;
        fx.addLaser(3, config);
        TMainForm &form = fx.start(PanelFixture::withoutTimedPolls({"-data"}));
        QVERIFY(form.EnableDataCollectionMenu->isChecked());
        // Each poll appends one row after the two header lines, so two polls give 4 lines;
        // lines[3] is the last poll's row and matches the state that poll left behind.
        fx.poll();
        fx.poll();

        const QStringList lines = CrLfFile::lines(dataName());
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[0].startsWith("Korvel Data File " + SystemTimeText::shortDate(QDate::currentDate()) + ","));
        QCOMPARE(lines[1], header);
        const QStringList row = lines[3].split(',');
        QCOMPARE(row.size(), columns);
        const ControllerState &cs = CS();
        // Index 0 is the time, so the measured values start at index 1.
        QCOMPARE(row.mid(1, 4),
                 QStringList({NumberFormat::general(cs.BankVoltage), NumberFormat::general(cs.FetVoltage),
                              NumberFormat::general(cs.FetTemp), NumberFormat::general(cs.MeasuredDiodeCurrent)}));
        if (heaterMask == 0b010)
            QCOMPARE(row.mid(5),
                     QStringList({NumberFormat::general(cs.DiodeTemp), NumberFormat::general(cs.ResonatorTemp),
                                  NumberFormat::general(cs.Heater1Temp)}));
        if (heaterMask == 0b100) {
            QCOMPARE(row[7], QString("0"));
            QCOMPARE(row[8], NumberFormat::general(cs.Heater2Temp));
            // A non-zero heater 2 value keeps the comparison at index 8 from passing merely
            // because both sides read zero.
            QVERIFY(cs.Heater2Temp > 0);
        }
        if (model == "MiniKorvel")
            QCOMPARE(row[5], NumberFormat::general(cs.DiodeTempTR));
    }

    void menuSwitchesTheFilesOffAndOn()
    {
        TemporaryCurrentDir cwd;
        PanelFixture fx;
        fx.addLaser(3);
        TMainForm &form = fx.start(PanelFixture::withoutTimedPolls({}));
        // Without switches on the command line, no file exists until a menu entry turns one on.
        QVERIFY(QDir::current().entryList(QDir::Files).isEmpty());

        form.EnableDataCollectionMenu->trigger();
        QVERIFY(CS().DataCollectionEnabled);
        QVERIFY(form.EnableDataCollectionMenu->isChecked());
        fx.poll();
        // Two header lines plus the one row from the poll.
        QCOMPARE(CrLfFile::lines(dataName()).size(), 3);
        form.EnableDataCollectionMenu->trigger();
        QVERIFY(!CS().DataCollectionEnabled);
        QVERIFY(!form.EnableDataCollectionMenu->isChecked());
        fx.poll();
        // While collection is off, a poll appends nothing, but the file is kept.
        QCOMPARE(CrLfFile::lines(dataName()).size(), 3);
        // On again: the same name, emptied, both header lines anew.
        form.EnableDataCollectionMenu->trigger();
        QCOMPARE(CrLfFile::lines(dataName()).size(), 2);

        form.EnableLoggingMenu->trigger();
        QVERIFY(form.EnableLoggingMenu->isChecked());
        // Clearing the user count queues ";LA:UC 0"; drainTasks sends it, so the log then holds
        // the title, that sent line and its reply: 3 lines.
        form.ClearUserCountbtn->click();
        QVERIFY(fx.drainTasks());
        form.EnableLoggingMenu->trigger();
        QVERIFY(!CS().CommLogEnabled);
        QVERIFY(!form.EnableLoggingMenu->isChecked());
        const QStringList log = CrLfFile::lines(logName());
        QCOMPARE(log.size(), 3);
        QVERIFY(log[1].endsWith("): ;LA:UC 0"));
        // A file switched on and off from the menu in a writable folder shows no message.
        QVERIFY(fx.dialogs.asked.isEmpty());
    }

    void exitClosesTheFilesAfterTheLastLine()
    {
        TemporaryCurrentDir cwd;
        PanelFixture fx;
        fx.addLaser(3);
        TMainForm &form = fx.start(PanelFixture::withoutTimedPolls({"-log", "-data"}));
        form.close();
        // Closing finishes asynchronously, so the test waits until the shared state marks the end.
        QTRY_VERIFY(CS().Ending);
        QVERIFY(!CS().CommLogFile.isOpen());
        QVERIFY(!CS().DataCollectionFile.isOpen());
        const QStringList log = CrLfFile::lines(logName());
        // The next-to-last line is the final ";LA:FL 0" command and the last is its reply, so the
        // files closed only after that exchange. QStringList::value gives an empty string for a
        // bad index, so a short log fails with its text shown instead of crashing.
        QVERIFY2(log.value(log.size() - 2).endsWith("): ;LA:FL 0"), qPrintable(log.join('\n')));
        QVERIFY(log.last().startsWith("Received("));
    }

    void unwritableFolderGivesTheMessages()
    {
        TemporaryCurrentDir cwd;
        // A current directory that no longer exists refuses new files even to root.
        QDir().mkdir("gone");
        QDir::setCurrent("gone");
        // The folder is removed through its absolute path because the current directory is the
        // folder itself.
        QDir(cwd.dir.path()).rmdir("gone");
        PanelFixture fx;
        fx.addLaser(3);
        TMainForm &form = fx.start(PanelFixture::withoutTimedPolls({"-log", "-data"}));
        // Both files fail at start, giving two messages, the log's before the data file's.
        QCOMPARE(fx.dialogs.asked.size(), 2);
        QCOMPARE(fx.dialogs.asked[0].text, LogMessage);
        QCOMPARE(fx.dialogs.asked[1].text, DataMessage);
        QVERIFY(!CS().CommLogEnabled);
        QVERIFY(!CS().DataCollectionEnabled);
        QVERIFY(!form.EnableLoggingMenu->isChecked());
        QVERIFY(!form.EnableDataCollectionMenu->isChecked());
        // The status timer keeps running, so the panel goes on working without its files.
        QVERIFY(form.StatusTimer->isActive());
        // Choosing the entry again tries again.
        form.EnableLoggingMenu->trigger();
        // A count of 2 shows that the menu entry tried to open the file again and showed the same
        // message a second time.
        QCOMPARE(fx.dialogs.count(LogMessage), 2);
        QVERIFY(!CS().CommLogEnabled);
    }

    void writeErrorSwitchesTheFileOff_data()
    {
        QTest::addColumn<bool>("logFails");
        QTest::newRow("log") << true;
        QTest::newRow("data") << false;
    }
    void writeErrorSwitchesTheFileOff()
    {
        QFETCH(bool, logFails);
        TemporaryCurrentDir cwd;
        PanelFixture fx;
        fx.addLaser(3);
        TMainForm &form = fx.start(PanelFixture::withoutTimedPolls({"-log", "-data"}));
        QVERIFY(makeDiskFull(logFails ? logName() : dataName()));
        // Clearing the wire first makes the count of ";LA:SS?" below cover only this one poll.
        fx.clearWire();
        fx.poll();
        // The poll ran to its end; only the failed file is off.
        QVERIFY(fx.laser().count(";LA:SS?") == 1);
        QCOMPARE(CS().CommLogEnabled, !logFails);
        QCOMPARE(CS().DataCollectionEnabled, logFails);
        QCOMPARE(form.EnableLoggingMenu->isChecked(), !logFails);
        QCOMPARE(form.EnableDataCollectionMenu->isChecked(), logFails);
        QVERIFY(form.StatusTimer->isActive());
        QVERIFY(!form.TaskTimer->isActive()); // idle: the task timer runs only while work waits
        // The message arrives after the poll has returned, so the test waits for it.
        QTRY_COMPARE(fx.dialogs.count(logFails ? LogMessage : DataMessage), 1);
        // The other file goes on growing; the failed one gets no second message.
        const int otherLines = CrLfFile::lines(logFails ? dataName() : logName()).size();
        fx.poll();
        QVERIFY(CrLfFile::lines(logFails ? dataName() : logName()).size() > otherLines);
        // 50 ms gives any second message time to appear before the final count.
        QTest::qWait(50);
        QCOMPARE(fx.dialogs.asked.size(), 1);
    }
};

// QTEST_MAIN creates a full application object, which the panel's widgets need.
QTEST_MAIN(TestLogFiles)
#include "tst_logfiles.moc"
