/*
 * Checks ArgFormat's four number formats against a table of pattern, value and expected text; each
 * row chooses its formatter by the pattern string, and "int" falls through to the integer one.
 */
#include <QLocale>
#include <QtTest>

#include "protocol/ArgFormat.h"

class TestArgFormat : public QObject {
    Q_OBJECT
private slots:
    // The German locale uses a comma for decimals and a dot for grouping, so rows that expect a
    // point and no group separator show that the formatters do not follow the default locale.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }

    void formats_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("rep rate 10") << "0.0" << 10.0 << "10.0";
        QTest::newRow("rep rate rounds") << "0.0" << 2.46 << "2.5";
        QTest::newRow("current 5") << "00.00" << 5.0 << "05.00";
        // The width is a minimum: 150 keeps all three integer digits.
        QTest::newRow("current 150") << "00.00" << 150.0 << "150.00";
        QTest::newRow("current below one") << "00.00" << 0.5 << "00.50";
        QTest::newRow("negative padded") << "00.00" << -5.0 << "-05.00";
        // -0.01 rounds to zero at one decimal, and the expected text carries no minus sign.
        QTest::newRow("negative rounding to zero") << "0.0" << -0.01 << "0.0";
        QTest::newRow("delay tiny") << "0.0000000" << 0.000001 << "0.0000010";
        QTest::newRow("delay 0.0002") << "0.0000000" << 0.0002 << "0.0002000";
        QTest::newRow("heater 2 set point") << "0.0000000" << 45.0 << "45.0000000";
        QTest::newRow("no grouping") << "0.0000000" << 5000.0 << "5000.0000000";
        // NaN is expected to give the zero text.
        QTest::newRow("not a number") << "0.0" << qQNaN() << "0.0";
        // 2.5 gives 2 and 3.5 gives 4, so halves go to the even neighbour.
        QTest::newRow("integer halves to even") << "int" << 2.5 << "2";
        QTest::newRow("integer rounds") << "int" << 1000.4 << "1000";
        QTest::newRow("integer three halves") << "int" << 3.5 << "4";
    }
    void formats()
    {
        QFETCH(QString, pattern);
        QFETCH(double, value);
        QFETCH(QString, expected);
        QString got;
        if (pattern == "0.0")
            got = ArgFormat::oneDecimal(value);
        else if (pattern == "00.00")
            got = ArgFormat::twoDigitsTwoDecimals(value);
        else if (pattern == "0.0000000")
            got = ArgFormat::sevenDecimals(value);
        else
            got = ArgFormat::integer(value);
        QCOMPARE(got, expected);
    }
};

QTEST_APPLESS_MAIN(TestArgFormat)
#include "tst_argformat.moc"
