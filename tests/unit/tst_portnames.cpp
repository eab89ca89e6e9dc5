/*
 * Checks PortNames::numberingOrder on lists of serial device names. ACM names come first, then
 * USB, AMA and plain S, and within one prefix the trailing digits sort by numeric value.
 */
#include "serial/PortNames.h"

#include <QtTest>

class TestPortNames : public QObject {
    Q_OBJECT
private slots:
    void numberingOrder_data();
    void numberingOrder();
};

void TestPortNames::numberingOrder_data()
{
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("numbered");
    QTest::newRow("USB adapters first") << QStringList{"ttyS0", "ttyUSB0", "ttyAMA0", "ttyACM0"}
                                        << QStringList{"ttyACM0", "ttyUSB0", "ttyAMA0", "ttyS0"};
    QTest::newRow("digits by value") << QStringList{"ttyUSB10", "ttyUSB2", "ttyS10", "ttyS9", "ttyUSB1"}
                                     << QStringList{"ttyUSB1", "ttyUSB2", "ttyUSB10", "ttyS9", "ttyS10"};
    // A bare prefix sorts before any numbered name, a name with letters after its digits follows
    // its own number, and ttyS010 counts as 10, so it comes after ttyS2.
    QTest::newRow("leading zeros and prefixes") << QStringList{"ttyS010", "ttyS2", "ttyS", "ttyS1a", "ttyS1"}
                                                << QStringList{"ttyS", "ttyS1", "ttyS1a", "ttyS2", "ttyS010"};
}

void TestPortNames::numberingOrder()
{
    QFETCH(QStringList, listed);
    QFETCH(QStringList, numbered);
    QCOMPARE(PortNames::numberingOrder(listed), numbered);
}

QTEST_GUILESS_MAIN(TestPortNames)
#include "tst_portnames.moc"
