/*
 * These tests check the status history store. Each add() records a poll time and a status word,
 * and the store derives on/off transitions of bits 0 to 13 between consecutive words, starting
 * from an all-clear word. With fault bits set through setFaultBits before the polls, it also
 * tracks the first poll since the last clearFirstFault that turns a fault bit on, and emits
 * firstFaultChanged. Lookups go by poll index or by time. StatusHistoryCsv renders one poll per
 * line using the captions and fault bits of StatusRows, and writes the whole history as a file.
 */
#include <QtTest>

#include "history/HistoryTimeText.h"
#include "history/StatusHistory.h"
#include "history/StatusHistoryCsv.h"
#include "history/StatusRows.h"

// The status history store: transitions, the first fault, times, and its CSV export.
namespace {

using Transitions = QList<QList<int>>; // {poll, bit, on}
using Words = QList<int>;

constexpr qint64 Start = 1765580400000; // some afternoon, in ms since the epoch
// Bits 6 to 9, matching the captions at those indices in baseRows.
constexpr quint32 Interlock = 0x0040, DiodeTemp = 0x0080, ElectTemp = 0x0100, PowerFail = 0x0200;
constexpr quint32 Faults = Interlock | DiodeTemp | ElectTemp | PowerFail;

// Word i is added at Start + i*stepMs, so polls are one second apart by default.
void fill(StatusHistory &h, const Words &words, qint64 stepMs = 1000)
{
    for (int i = 0; i < words.size(); ++i)
        h.add(Start + i * stepMs, words[i]);
}

Transitions transitionsOf(const StatusHistory &h)
{
    Transitions out;
    for (qsizetype k = 0; k < h.transitionCount(); ++k) {
        const StatusHistory::Transition t = h.transition(k);
        out.append({int(t.poll), t.bit, int(t.on)});
    }
    return out;
}

StatusRows baseRows()
{
    StatusRows rows;
    // There are fourteen captions, one per bit 0 to 13. The repeated "Unused" ones are told apart
    // by name() and in the CSV header.
    rows.captions = QStringList{"Enabled",      "Firing",     "Unused",        "Diode Ext Trig", "Unused",
                                "Unused",       "Ext Intlk",  "Diode-Temp",    "Elect-Temp",     "Power Fail",
                                "Ok to Enable", "Ok to Fire", "Normal Energy", "Unused"};
    rows.faultBits = Faults;
    return rows;
}

} // namespace

class TestStatusHistory : public QObject {
    Q_OBJECT
private slots:
    void transitions_data()
    {
        QTest::addColumn<Words>("words");
        QTest::addColumn<Transitions>("expected");
        QTest::newRow("first poll against all clear")
            << Words{0x0C01} << Transitions{{0, 0, 1}, {0, 10, 1}, {0, 11, 1}};
        QTest::newRow("an unchanged word makes none") << Words{1, 1, 1} << Transitions{{0, 0, 1}};
        QTest::newRow("several in one poll, in bit order")
            << Words{0x0C01, 0x0040}
            << Transitions{{0, 0, 1}, {0, 10, 1}, {0, 11, 1}, {1, 0, 0}, {1, 6, 1}, {1, 10, 0}, {1, 11, 0}};
        // 0x4000 is bit 14, the first bit above the fourteen tiles.
        QTest::newRow("bits above the tiles make none") << Words{0x4000, 0x7FFF0000, 0} << Transitions{};
        QTest::newRow("a negative word sets every tile")
            << Words{0, -1, 0x3FFF}
            << Transitions{{1, 0, 1}, {1, 1, 1}, {1, 2, 1}, {1, 3, 1},  {1, 4, 1},  {1, 5, 1},  {1, 6, 1},
                           {1, 7, 1}, {1, 8, 1}, {1, 9, 1}, {1, 10, 1}, {1, 11, 1}, {1, 12, 1}, {1, 13, 1}};
        QTest::newRow("off and on again") << Words{2, 0, 2} << Transitions{{0, 1, 1}, {1, 1, 0}, {2, 1, 1}};
    }

    void transitions()
    {
        QFETCH(Words, words);
        QFETCH(Transitions, expected);
        StatusHistory h;
        fill(h, words);
        QCOMPARE(transitionsOf(h), expected);
        // Asking one past the last transition gives poll -1.
        QCOMPARE(h.transition(h.transitionCount()).poll, qsizetype(-1));
    }

    void firstFault_data()
    {
        QTest::addColumn<Words>("words");
        QTest::addColumn<int>("clearBefore"); // the operator clears before this poll; -1: never
        QTest::addColumn<int>("firstFault");
        QTest::addColumn<int>("bits");
        // 0x0C01 holds no fault bit, so it makes a fault-free first poll.
        const int ready = 0x0C01;
        QTest::newRow("interlock, then temperature two polls later")
            << Words{ready, 0x0040, 0x0040, 0x00C0} << -1 << 1 << int(Interlock);
        QTest::newRow("two faults in one poll") << Words{ready, 0x0240} << -1 << 1 << int(Interlock | PowerFail);
        QTest::newRow("a fault already on at the first poll") << Words{0x0080, 0x0080} << -1 << 0 << int(DiodeTemp);
        QTest::newRow("tiles that are no faults") << Words{0, 0x0003, 0x0C00, 0x3000} << -1 << -1 << 0;
        // A fault that stays on through a clear is no new fault; only a fault bit turning on
        // afresh counts.
        QTest::newRow("cleared while on: still on is no new fault") << Words{0x0040, 0x0040, 0x0040} << 1 << -1 << 0;
        QTest::newRow("cleared, then off and on again") << Words{0x0040, 0, 0x0100} << 1 << 2 << int(ElectTemp);
        QTest::newRow("cleared: a second fault beside one still on")
            << Words{0x0040, 0x0040, 0x0240} << 1 << 2 << int(PowerFail);
        QTest::newRow("cleared with nothing after") << Words{0x0040} << 1 << -1 << 0;
    }

    void firstFault()
    {
        QFETCH(Words, words);
        QFETCH(int, clearBefore);
        QFETCH(int, firstFault);
        QFETCH(int, bits);
        StatusHistory h;
        h.setFaultBits(Faults);
        QSignalSpy changed(&h, &StatusHistory::firstFaultChanged);
        // The loop runs one past the last word so a clearBefore equal to the word count clears
        // after the final poll.
        for (int i = 0; i <= words.size(); ++i) {
            if (i == clearBefore)
                h.clearFirstFault(Start + i * 1000 - 1);
            if (i < words.size())
                h.add(Start + i * 1000, words[i]);
        }
        QCOMPARE(h.firstFault(), qsizetype(firstFault));
        QCOMPARE(h.firstFaultBits(), quint32(bits));
        // A later fault never moves the first one.
        h.add(Start + 100000, 0);
        h.add(Start + 101000, int(PowerFail));
        if (firstFault >= 0)
            QCOMPARE(h.firstFault(), qsizetype(firstFault));
        // At least one signal is expected whenever a first fault was found.
        QVERIFY(changed.count() >= (firstFault >= 0 ? 1 : 0));
        h.clearFirstFault(Start + 102000);
        QCOMPARE(h.firstFault(), qsizetype(-1));
        QCOMPARE(h.firstFaultBits(), 0u);
        // clearedAt reports the time given to the last clearFirstFault.
        QCOMPARE(h.clearedAt(), Start + 102000);
    }

    // Times survive block boundaries, a clock set back and a gap longer than a 32-bit
    // millisecond offset holds; the lookup by time finds the poll shown at that moment.
    void timesStayExact()
    {
        StatusHistory h;
        const int n = 10000;
        // These are polls 1003 ms apart. The indices checked below sit on both sides of multiples
        // of 4096.
        for (int i = 0; i < n; ++i)
            h.add(Start + i * 1003, i);
        h.add(Start - 5000, 7); // the clock went back
        // 60 days is 5,184,000,000 ms, more than the 4,294,967,295 an unsigned 32-bit offset
        // holds.
        const qint64 later = Start + 60LL * 24 * 3600 * 1000;
        h.add(later, 8);
        h.add(later + 1000, 9);
        QCOMPARE(h.size(), qsizetype(n + 3));
        for (int i : {0, 4095, 4096, 8191, 8192, n - 1})
            QCOMPARE(h.timeAt(i), Start + i * 1003);
        // A time earlier than the previous poll is stored as that poll's time, so times never
        // decrease. The poll's word is still 7.
        QCOMPARE(h.timeAt(n), h.timeAt(n - 1));
        QCOMPARE(h.wordAt(n), 7);
        QCOMPARE(h.timeAt(n + 1), later);
        QCOMPARE(h.timeAt(n + 2), later + 1000);
        QCOMPARE(h.pollAtOrBefore(Start - 1), qsizetype(-1));
        QCOMPARE(h.pollAtOrBefore(Start), qsizetype(0));
        // A time between polls 4096 and 4097 finds 4096.
        QCOMPARE(h.pollAtOrBefore(Start + 4096 * 1003 + 500), qsizetype(4096));
        // Polls n-1 and n share a time, and the later index, n, is returned.
        QCOMPARE(h.pollAtOrBefore(later - 1), qsizetype(n));
        QCOMPARE(h.pollAtOrBefore(later + 5000), qsizetype(n + 2));
    }

    // Many polls with random words: every transition the store lists is the one a plain
    // comparison of neighbouring words gives, across the blocks the store keeps them in.
    void transitionsOfALongRun()
    {
        StatusHistory h;
        QRandomGenerator rng(17);
        Transitions expected;
        // Zero matches the all-clear word the store compares the first poll against.
        quint32 before = 0;
        for (int i = 0; i < 20000; ++i) {
            // Mostly unchanged words, now and then a few bits flipped.
            const quint32 word = rng.bounded(8) == 0 ? before ^ rng.bounded(1u << 16) : before;
            h.add(Start + i * 1000, qint32(word));
            for (int bit = 0; bit < 14; ++bit)
                if (((word ^ before) >> bit) & 1)
                    expected.append({i, bit, int((word >> bit) & 1)});
            before = word;
        }
        QCOMPARE(h.transitionCount(), qsizetype(expected.size()));
        QCOMPARE(transitionsOf(h), expected);
    }

    void csvLines()
    {
        StatusHistory h;
        h.setFaultBits(Faults);
        fill(h, {0x0C01, 0x0040, 0x0040, 0x00C0, 0x4000});
        const StatusRows rows = baseRows();
        QCOMPARE(StatusHistoryCsv::header(rows),
                 QStringLiteral("time,word,Enabled,Firing,Unused (bit 2),Diode Ext Trig,Unused (bit 4),Unused (bit 5),"
                                "Ext Intlk,Diode-Temp,Elect-Temp,Power Fail,Ok to Enable,Ok to Fire,Normal Energy,"
                                "Unused (bit 13),changes,first fault"));
        const QString t0 = HistoryTimeText::dateAndClock(Start);
        QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}$").match(t0).hasMatch());
        // The word is written in decimal, with 0x0C01 as 3073. Changes are joined by "; ", and the
        // first-fault field is empty because poll 0 has no fault.
        QCOMPARE(StatusHistoryCsv::line(h, rows, 0),
                 t0 + ",3073,1,0,0,0,0,0,0,0,0,0,1,1,0,0,Enabled on; Ok to Enable on; Ok to Fire on,");
        // 64 is 0x0040, the interlock; the first-fault field names it at the poll where it came
        // on.
        QCOMPARE(StatusHistoryCsv::line(h, rows, 1),
                 HistoryTimeText::dateAndClock(Start + 1000) + ",64,0,0,0,0,0,0,1,0,0,0,0,0,0,0,Enabled off; Ext Intlk "
                                                               "on; Ok to Enable off; Ok to Fire off,Ext Intlk");
        // An unchanged poll has an empty changes field, and the first-fault field is filled only
        // on the first-fault poll itself.
        QCOMPARE(StatusHistoryCsv::line(h, rows, 2),
                 HistoryTimeText::dateAndClock(Start + 2000) + ",64,0,0,0,0,0,0,1,0,0,0,0,0,0,0,,");
        // Diode-Temp turns on beside the interlock that is still on, yet the first-fault field
        // stays empty.
        QVERIFY(StatusHistoryCsv::line(h, rows, 3).endsWith(",0,0,0,0,0,0,1,1,0,0,0,0,0,0,Diode-Temp on,"));
        // The word as polled, bits above the tiles included; the tiles show none of them.
        QVERIFY(StatusHistoryCsv::line(h, rows, 4)
                    .endsWith(",16384,0,0,0,0,0,0,0,0,0,0,0,0,0,0,Ext Intlk off; Diode-Temp off,"));
        // Two faults at once: the field holding a comma is quoted.
        StatusHistory two;
        two.setFaultBits(Faults);
        fill(two, {0, int(Interlock | PowerFail)});
        QVERIFY(
            StatusHistoryCsv::line(two, rows, 1).endsWith(",Ext Intlk on; Power Fail on,\"Ext Intlk, Power Fail\""));
    }

    void csvFile()
    {
        StatusHistory h;
        h.setFaultBits(Faults);
        fill(h, {0x0C01, 0x0040, 0x00C0});
        QTemporaryDir dir;
        const QString path = dir.filePath("history.csv");
        QString error;
        QVERIFY2(StatusHistoryCsv::write(path, h, baseRows(), &error), qPrintable(error));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // A header and three polls, each line ending in CR LF and no bare LF anywhere.
        QVERIFY(bytes.endsWith("\r\n"));
        // Four CR LF pairs and four LF bytes mean every LF is preceded by a CR.
        QCOMPARE(bytes.count("\r\n"), 4);
        QCOMPARE(bytes.count('\n'), 4);
        const QList<QByteArray> lines = bytes.chopped(2).split('\n');
        // Removing the final CR LF and splitting on LF leaves a CR at the end of every line except
        // the last. That is why the header is chopped by one character, while lines[3], poll 2, is
        // compared as it stands.
        QCOMPARE(QString::fromUtf8(lines[0].chopped(1)), StatusHistoryCsv::header(baseRows()));
        QCOMPARE(QString::fromUtf8(lines[3]), StatusHistoryCsv::line(h, baseRows(), 2));

        // A write into a missing folder returns false and names the path in the error text.
        QVERIFY(!StatusHistoryCsv::write(dir.filePath("no/such/folder/history.csv"), h, baseRows(), &error));
        QVERIFY2(error.contains("no/such/folder/history.csv"), qPrintable(error));
    }

    void namesTellBitsApart()
    {
        const StatusRows rows = baseRows();
        QCOMPARE(rows.name(0), QStringLiteral("Enabled"));
        QCOMPARE(rows.name(13), QStringLiteral("Unused (bit 13)"));
        QCOMPARE(rows.names(Interlock | PowerFail), QStringLiteral("Ext Intlk, Power Fail"));
        // A bit beyond the captions is named by its number.
        QCOMPARE(rows.caption(20), QStringLiteral("Bit 20"));
    }
};

QTEST_GUILESS_MAIN(TestStatusHistory)
#include "tst_statushistory.moc"
