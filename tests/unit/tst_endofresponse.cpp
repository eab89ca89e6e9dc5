/*
 * Checks how TDVComPort turns its end-of-response text into the raw marker bytes it matches
 * replies against. Literal characters pass through, and each "#" followed by decimal digits
 * becomes the byte with that code. If any code is empty, signed, followed by letters or above 255,
 * the whole text becomes the raw marker unchanged. Each data row sets the text on a fresh,
 * unopened port. The other tests check that a later setting replaces an earlier one and that
 * SetVersion does not change Version.
 */
#include "serial/DVComPort.h"

#include <QtTest>

class TestEndOfResponse : public QObject {
    Q_OBJECT
private slots:
    void derivesMarker_data();
    void derivesMarker();
    void keepsTextAndLeavesPortAlone();
    void versionIgnoresAssignment();
};

void TestEndOfResponse::derivesMarker_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("raw");
    QTest::newRow("plain CR") << QByteArray("\r") << QByteArray("\r");
    QTest::newRow("CR LF codes") << QByteArray("#13#10") << QByteArray("\r\n");
    QTest::newRow("literal then code") << QByteArray("abc#13") << QByteArray("abc\r");
    // A "#" with no digits after it adds nothing, so "#65#" yields only the byte 65 and "#" alone
    // yields an empty marker.
    QTest::newRow("trailing hash") << QByteArray("#65#") << QByteArray("A");
    QTest::newRow("lone hash is empty") << QByteArray("#") << QByteArray();
    QTest::newRow("literal before lone hash") << QByteArray("ok#") << QByteArray("ok");
    QTest::newRow("code zero") << QByteArray("#0") << QByteArray(1, '\0');
    QTest::newRow("empty code fails") << QByteArray("##") << QByteArray("##");
    QTest::newRow("letters after code fail") << QByteArray("#13x") << QByteArray("#13x");
    QTest::newRow("sign fails") << QByteArray("#-1") << QByteArray("#-1");
    // One bad code spoils the whole text, including the good codes on either side of it.
    QTest::newRow("one bad code spoils all") << QByteArray("#13#x#10") << QByteArray("#13#x#10");
    QTest::newRow("code above 127") << QByteArray("#233") << QByteArray("\xE9");
    QTest::newRow("code 255") << QByteArray("#255") << QByteArray("\xFF");
    // No byte has such a code; a stray "?" marker would end replies early.
    QTest::newRow("code beyond a byte fails") << QByteArray("#256") << QByteArray("#256");
    QTest::newRow("huge code fails") << QByteArray("#99999999999") << QByteArray("#99999999999");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestEndOfResponse::derivesMarker()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, raw);
    TDVComPort port;
    port.SetEndOfResponse(text);
    QCOMPARE(port.EndOfResponseRaw(), raw);
}

void TestEndOfResponse::keepsTextAndLeavesPortAlone()
{
    TDVComPort port;
    port.SetEndOfResponse("abc#13");
    // The second setting replaces the first, both as kept text and as raw bytes, and setting it
    // never opens the port.
    port.SetEndOfResponse("#13#10");
    QCOMPARE(port.EndOfResponse(), QByteArray("#13#10"));
    QCOMPARE(port.EndOfResponseRaw(), QByteArray("\r\n"));
    QVERIFY(!port.Opened());
}

void TestEndOfResponse::versionIgnoresAssignment()
{
    TDVComPort port;
    port.SetVersion("9.9");
    QCOMPARE(port.Version(), QByteArray("2.0.2"));
}

QTEST_GUILESS_MAIN(TestEndOfResponse)
#include "tst_endofresponse.moc"
