/*
 * Checks the pure helpers behind the record files and the terminal: file names built from a user
 * name and a time stamp, data rows and headers that differ between the small and base model, time
 * formats stripped of their zone, and the character a key press sends. Each test is table driven,
 * with its _data method supplying the rows.
 */
#include <QtTest>

#include "controller/ControllerState.h"
#include "controller/DataRow.h"
#include "controller/RecordFileNames.h"
#include "controller/SystemTimeText.h"
#include "controller/TerminalKeyFilter.h"

// The pure parts of the log and data files (names, rows, time formats) and the terminal's keys.
class TestRecordFiles : public QObject {
    Q_OBJECT
private slots:
    void fileNames_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("shownUser");
        QTest::newRow("plain") << "operator"
                               << "operator";
        QTest::newRow("no user") << ""
                                 << "";
        // Slashes become underscores while the dots stay, so the name keeps no path separator.
        QTest::newRow("path out of the folder") << "../../etc/x"
                                                << ".._.._etc_x";
        // The length 9 is needed because the embedded NUL would otherwise end the string, and the
        // literal is split so the hex escape does not swallow the following e.
        QTest::newRow("backslash, NUL, control characters") << QString::fromLatin1("a\\b\0c\nd\x7f"
                                                                                   "e",
                                                                                   9)
                                                            << "a_b_c_d_e";
        QTest::newRow("letters beyond ASCII kept") << QString::fromUtf8("Jörg") << QString::fromUtf8("Jörg");
    }
    void fileNames()
    {
        QFETCH(QString, user);
        QFETCH(QString, shownUser);
        // An empty user still leaves both underscores around its place in the name.
        QCOMPARE(RecordFileNames::logFile(user, "03-14-24_09-05-07"),
                 "KorvelLogFile_" + shownUser + "_03-14-24_09-05-07.txt");
        QCOMPARE(RecordFileNames::dataFile(user, "03-14-24_09-05-07"),
                 "KorvelDataFile_" + shownUser + "_03-14-24_09-05-07.txt");
        QCOMPARE(RecordFileNames::statusHistoryFile(user, "03-14-24_09-05-07"),
                 "KorvelStatusHistory_" + shownUser + "_03-14-24_09-05-07.csv");
    }

    void dataRows_data()
    {
        QTest::addColumn<bool>("small");
        QTest::addColumn<int>("heaters"); // bit n: heater module n fitted
        QTest::addColumn<QString>("row");
        // Bank V, FET V, FET temp, diode current; then the model's diode temperatures and heaters.
        QTest::newRow("base, heater 1") << false << 0b010 << "t,350.5,12,30.25,1E-6,25,-3.25,45";
        // Heater1Temp is set only in the heater-1-alone case, so both rows with heater 2 fitted
        // expect 0 in heater 1's column before 61.125.
        QTest::newRow("base, heater 2 only: heater 1 never read")
            << false << 0b100 << "t,350.5,12,30.25,1E-6,25,-3.25,0,61.125";
        QTest::newRow("base, heaters 1 and 2") << false << 0b110 << "t,350.5,12,30.25,1E-6,25,-3.25,0,61.125";
        // With heater 0 fitted, its single temperature replaces the heater 1 and 2 columns even
        // though both are fitted too.
        QTest::newRow("base, heater 0 wins") << false << 0b111 << "t,350.5,12,30.25,1E-6,25,-3.25,35.5";
        QTest::newRow("base, no heaters") << false << 0 << "t,350.5,12,30.25,1E-6,25,-3.25";
        // The small model writes DiodeTempTR where the base model writes the diode and resonator
        // temperatures, then adds heater 0 only if it is fitted.
        QTest::newRow("mini, no heaters") << true << 0 << "t,350.5,12,30.25,1E-6,40.125";
        QTest::newRow("mini, heater 0") << true << 0b001 << "t,350.5,12,30.25,1E-6,40.125,35.5";
    }
    void dataRows()
    {
        QFETCH(bool, small);
        QFETCH(int, heaters);
        QFETCH(QString, row);
        ControllerVariables cs;
        cs.BankVoltage = 350.5;
        cs.FetVoltage = 12.0;
        cs.FetTemp = 30.25;
        // In the row text, 0.000001 is expected as 1E-6 and 12.0 as 12.
        cs.MeasuredDiodeCurrent = 0.000001;
        cs.DiodeTemp = 25;
        cs.ResonatorTemp = -3.25;
        cs.DiodeTempTR = 40.125;
        cs.Heater0Temp = 35.5;
        cs.Heater2Temp = 61.125;
        cs.Heater0Present = heaters & 1;
        cs.Heater1Present = heaters & 2;
        cs.Heater2Present = heaters & 4;
        if (heaters == 0b010)
            cs.Heater1Temp = 45;
        QCOMPARE(DataRow::line("t", cs, small), row);
    }

    void headersByModel()
    {
        // The header depends only on the model flag, so the base header always names both heater
        // columns; the spaces before the heater names are part of the expected text.
        QCOMPARE(DataRow::header(true), QString("Time,Bank V,FET V,FET Temp,Diode I,Resonator Temp, Heater 0 Temp"));
        QCOMPARE(DataRow::header(false),
                 QString("Time,Bank V,FET V,FET Temp,Diode I,Diode Temp,Res(Amb)Temp, Heater 1 Temp, Heater 2 Temp"));
    }

    void longTimeLeavesOutTheZone_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        QTest::newRow("C") << "HH:mm:ss t"
                           << "HH:mm:ss";
        QTest::newRow("en_US") << "h:mm:ss AP t"
                               << "h:mm:ss AP";
        // The zone letter and the space beside it go, whether the zone ends or starts the format;
        // a t inside quotes is literal text and stays.
        QTest::newRow("zone first") << "t HH:mm:ss"
                                    << "HH:mm:ss";
        QTest::newRow("quoted t kept") << "HH 'st' mm"
                                       << "HH 'st' mm";
        QTest::newRow("no zone") << "HH:mm:ss"
                                 << "HH:mm:ss";
    }
    void longTimeLeavesOutTheZone()
    {
        QFETCH(QString, format);
        QFETCH(QString, expected);
        QCOMPARE(SystemTimeText::withoutTimeZone(format), expected);
    }

    void terminalKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("character");
        QTest::newRow("Return") << int(Qt::Key_Return) << 0 << "\r" << 13;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "\r" << 13;
        // Ctrl+Backspace and a key whose text is the DEL character both give 127, while plain
        // Backspace and an ordinary letter give 0.
        QTest::newRow("Ctrl+Backspace") << int(Qt::Key_Backspace) << int(Qt::ControlModifier) << "" << 127;
        QTest::newRow("DEL character") << int(Qt::Key_unknown) << 0 << "\x7f" << 127;
        QTest::newRow("Backspace alone") << int(Qt::Key_Backspace) << 0 << "\b" << 0;
        QTest::newRow("a letter") << int(Qt::Key_A) << 0 << "a" << 0;
    }
    void terminalKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(int, character);
        // Key and modifiers travel through the table as int and are cast back, and the QChar
        // result is compared by its code.
        QCOMPARE(int(TerminalKeyFilter::characterOf(key, Qt::KeyboardModifiers(modifiers), text).unicode()), character);
    }
};

QTEST_GUILESS_MAIN(TestRecordFiles)
#include "tst_recordfiles.moc"
