#include <QtTest>

#include "ui/TerminalList.h"

// The terminal's list keeps the newest lines once it is full.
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

};

QTEST_MAIN(TestTerminalList)
#include "tst_terminallist.moc"
