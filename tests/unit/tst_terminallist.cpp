#include <QtTest>

#include <QClipboard>
#include <QScrollBar>

#include "ui/TerminalList.h"

// The terminal's list: the newest lines once it is full, whole-line selection and copy, and
// lines that are neither edited nor wrapped.
class TestTerminalList : public QObject {
    Q_OBJECT
private slots:
    void oldestLinesGoWhenFull()
    {
        TerminalList list;
        list.setMaximumLines(3);
        for (int i = 1; i <= 5; ++i)
            list.appendLine(QString::number(i), (i & 1) ? QColor(Qt::black) : QColor(0, 128, 0));
        QCOMPARE(list.lineCount(), 3);
        QCOMPARE(list.lineText(0), QString("3"));
        QCOMPARE(list.lineText(2), QString("5"));
        QCOMPARE(list.lineColour(0), QColor(Qt::black));
        QCOMPARE(list.lineColour(1), QColor(0, 128, 0));
    }

    // A selection follows its lines while older ones drop out, and goes when its lines do.
    void selectionFollowsDroppedLines()
    {
        TerminalList list;
        list.setMaximumLines(4);
        for (int i = 1; i <= 4; ++i)
            list.appendLine(QString::number(i), Qt::black);
        list.selectLines(1, 2);
        list.appendLine("5", Qt::black);
        QCOMPARE(list.selectedText(), QString("2\n3"));
        list.appendLine("6", Qt::black);
        QCOMPARE(list.selectedText(), QString("3"));
        list.appendLine("7", Qt::black);
        QCOMPARE(list.selectionFirst(), -1);
        QCOMPARE(list.selectedText(), QString());
    }

    // Click and Shift+click select whole lines, Ctrl+C copies them, Ctrl+A takes all; keys
    // typed into the list change nothing.
    void mouseAndKeysSelectAndCopy()
    {
        TerminalList list;
        list.resize(300, 200);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        for (int i = 0; i < 5; ++i)
            list.appendLine(QStringLiteral("(12:00:00.00%1) ;LA:RR %1.0").arg(i),
                            i & 1 ? QColor(0, 128, 0) : QColor(Qt::black));
        const int row = list.fontMetrics().lineSpacing();
        QWidget *area = list.viewport();
        QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, QPoint(10, 4 + row + row / 2));
        QTest::mouseClick(area, Qt::LeftButton, Qt::ShiftModifier, QPoint(10, 4 + 3 * row + row / 2));
        QCOMPARE(list.selectionFirst(), 1);
        QCOMPARE(list.selectionLast(), 3);
        QApplication::clipboard()->clear();
        QTest::keyClick(&list, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(),
                 QString("(12:00:00.001) ;LA:RR 1.0\n(12:00:00.002) ;LA:RR 2.0\n(12:00:00.003) ;LA:RR 3.0"));
        QTest::keyClicks(&list, "xyz");
        QTest::keyClick(&list, Qt::Key_Delete);
        QTest::keyClick(&list, Qt::Key_Backspace);
        QCOMPARE(list.lineCount(), 5);
        QCOMPARE(list.lineText(2), QString("(12:00:00.002) ;LA:RR 2.0"));
        QCOMPARE(list.lineColour(1), QColor(0, 128, 0));
        QTest::keyClick(&list, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(list.selectionFirst(), 0);
        QCOMPARE(list.selectionLast(), 4);
        QTest::keyClick(&list, Qt::Key_Up, Qt::ShiftModifier);
        QCOMPARE(list.selectionLast(), 3);
    }

    // A long line stays one line and is reached with the horizontal bar; the list shows its
    // newest line.
    void longLinesAreNotWrapped()
    {
        TerminalList list;
        list.resize(200, 100);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        for (int i = 0; i < 50; ++i)
            list.appendLine(QString(i == 49 ? 400 : 10, QLatin1Char('#')), Qt::black);
        QCOMPARE(list.lineCount(), 50);
        QVERIFY(list.horizontalScrollBar()->maximum() > 0);
        QVERIFY(list.verticalScrollBar()->maximum() > 0);
        QCOMPARE(list.verticalScrollBar()->value(), list.verticalScrollBar()->maximum());
    }
};

QTEST_MAIN(TestTerminalList)
#include "tst_terminallist.moc"
