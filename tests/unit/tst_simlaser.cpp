// The simulated laser's state and handlers, without a pty: replies by model, settings and
// limits, bins, locks, the status word, counters and heaters under a driven tick, and the
// text control interface.
#include "SimControl.h"
#include "SimLaserState.h"
#include "SimServer.h"

#include <QtTest>

using namespace sim;

namespace {
// Only the model differs from a default SimConfig; every other option keeps its default.
SimConfig model(const QByteArray &m)
{
    SimConfig c;
    c.model = m;
    return c;
}
QByteArray ask(SimLaserState &s, const QByteArray &line)
{
    return s.handleLine(line).value_or(QByteArray("<none>"));
}
} // namespace

class TestSimLaser : public QObject {
    Q_OBJECT
private slots:
    void idReplyByModel_data();
    void idReplyByModel();
    void idReplyFieldsAndOverride();
    void offeredByModel();
    void optionsHideFeatures();
    void unknownAndMisused();
    void lcLines();
    void settingsLimitsAndFormats();
    void initialSettingsUnclamped();
    void bins();
    void password();
    void serviceAccess();
    void statusWord();
    void forcedFaults();
    void countersRiseWhileFiring();
    void singleShotAndBurst();
    void heatersApproachSetPoints();
    void measuredValuesPlausible();
    void powerCycle();
    void shotCountWraps();
    void controlCommands();
};

void TestSimLaser::idReplyByModel_data()
{
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("Korvel") << QByteArray("Korvel") << QByteArray("DV,Korvel,1234,1.2.3-4.5.6.7");
    QTest::newRow("uKorvel") << QByteArray("uKorvel") << QByteArray("DV,uKorvel,1234,2.10");
    QTest::newRow("MicroKorvel") << QByteArray("MicroKorvel") << QByteArray("DV,MicroKorvel,1234,2.10");
    QTest::newRow("MiniKorvel") << QByteArray("MiniKorvel") << QByteArray("DV,MiniKorvel,1234,2.10");
    QTest::newRow("miniKorvel") << QByteArray("miniKorvel") << QByteArray("DV,miniKorvel,1234,2.10");
    QTest::newRow("Vantor-100") << QByteArray("Vantor-100") << QByteArray("DV,Vantor-100,1234,2.10");
    // A name in another case is echoed as given, yet it gets the four-part firmware field of the
    // Korvel row rather than the short one of the other models.
    QTest::newRow("wrong case") << QByteArray("korvel") << QByteArray("DV,korvel,1234,1.2.3-4.5.6.7");
}

void TestSimLaser::idReplyByModel()
{
    QFETCH(QByteArray, model);
    QFETCH(QByteArray, reply);
    // ::model reaches the helper, because the fetched variable named model hides it here.
    SimLaserState s(::model(model));
    QCOMPARE(ask(s, ";LA:ID?"), reply);
    // The panel's grammar: at least 11 characters, 4 comma-separated fields.
    QVERIFY(reply.size() >= 11);
    QCOMPARE(reply.split(',').at(1), model);
}

void TestSimLaser::idReplyFieldsAndOverride()
{
    SimConfig c = model("Korvel");
    c.company = "Drevant";
    c.serial = "12a4";
    c.firmware = "3.4.5";
    c.fpga = "6.7.8.9";
    SimLaserState s(c);
    // The company leads the reply, and firmware and FPGA versions are joined by '-' into the
    // fourth field.
    QCOMPARE(ask(s, ";LA:ID?"), QByteArray("Drevant,Korvel,12a4,3.4.5-6.7.8.9"));
    // An override replaces the composed reply verbatim, even one too short for the panel's
    // grammar.
    c.idReply = QByteArray("DV,Korv");
    SimLaserState o(c);
    QCOMPARE(ask(o, ";LA:ID?"), QByteArray("DV,Korv"));
    // A reset override still replaces the composed reply: the line is answered, but with nothing.
    c.idReply = QByteArray();
    SimLaserState e(c);
    QCOMPARE(ask(e, ";LA:ID?"), QByteArray());
}

void TestSimLaser::offeredByModel()
{
    SimLaserState base(model("Korvel"));
    // A reply containing '?' means the query is unknown or not offered by this model.
    for (const char *q : {"QD", "QD:MAX", "QD:MIN", "QE", "QW", "QT", "DE", "DN", "TA", "TB", "SY", "AT", "H1", "H2"})
        QVERIFY2(!ask(base, QByteArray(";LA:") + q + "?").contains('?'), q);
    for (const char *q : {"TR", "CFG", "AT:EN", "AT:AP", "EM", "PW"})
        QVERIFY2(ask(base, QByteArray(";LA:") + q + "?").contains('?'), q);
    QCOMPARE(ask(base, ";LA:AT?"), QByteArray("0")); // offered, not fitted
    // The base model has heater 1 fitted and heater 0 not.
    QCOMPARE(ask(base, ";LA:H0?"), QByteArray("0"));
    QCOMPARE(ask(base, ";LA:H1?"), QByteArray("1"));
    QCOMPARE(ask(base, ";LA:QD?"), QByteArray("0.0000010"));

    // These models refuse the base model's Q-switch, timing and heater-1 queries, but answer CFG,
    // SY, EM and heater 0.
    for (const char *m : {"uKorvel", "MicroKorvel", "MiniKorvel", "miniKorvel", "Vantor-100"}) {
        SimLaserState small(model(m));
        for (const char *q : {"QD", "QD:MAX", "QE", "QW", "QT", "DE", "DN", "TA", "TB", "AT", "H1:TP"})
            QVERIFY2(ask(small, QByteArray(";LA:") + q + "?").contains('?'), q);
        QCOMPARE(ask(small, ";LA:AT:EN?"), QByteArray("0"));
        QCOMPARE(ask(small, ";LA:CFG?"), QByteArray("1"));
        QCOMPARE(ask(small, ";LA:SY?"), QByteArray("0"));
        QCOMPARE(ask(small, ";LA:EM?"), QByteArray("0"));
        QCOMPARE(ask(small, ";LA:H0?"), QByteArray("1"));
        QVERIFY(!ask(small, ";LA:TR?").contains('?'));
        // Diode current and width are asked of every model.
        QCOMPARE(ask(small, ";LA:DC?"), QByteArray("5.00"));
        QCOMPARE(ask(small, ";LA:DW?"), QByteArray("0.0002000"));
    }
}

void TestSimLaser::optionsHideFeatures()
{
    SimConfig c = model("MiniKorvel");
    // An unset cfg and syncOutput off make CFG and SY unknown. With no heater bits, H0? still
    // answers 0 while its temperature and set-point queries are refused.
    c.cfg.reset();
    c.syncOutput = false;
    c.heaterMask = 0;
    SimLaserState s(c);
    QCOMPARE(ask(s, ";LA:CFG?"), QByteArray("?"));
    QCOMPARE(ask(s, ";LA:SY?"), QByteArray("?"));
    QCOMPARE(ask(s, ";LA:H0?"), QByteArray("0"));
    QCOMPARE(ask(s, ";LA:H0:TP?"), QByteArray("?"));
    QCOMPARE(ask(s, ";LA:H0:SP?"), QByteArray("?"));

    c.cfg = 3;
    c.attenuator = true;
    c.heaterMask = 0b101;
    SimLaserState a(c);
    QCOMPARE(ask(a, ";LA:CFG?"), QByteArray("3"));
    QCOMPARE(ask(a, ";LA:AT:EN?"), QByteArray("1"));
    // The attenuator value is shown with two decimals; it starts at 50.00.
    QCOMPARE(ask(a, ";LA:AT:AP?"), QByteArray("50.00"));
    QCOMPARE(ask(a, ";LA:AT:AP 12.5"), QByteArray("OK"));
    QCOMPARE(ask(a, ";LA:AT:AP?"), QByteArray("12.50"));
    QCOMPARE(ask(a, ";LA:H2?"), QByteArray("1"));
    QCOMPARE(ask(a, ";LA:H1?"), QByteArray("0"));

    SimConfig b = model("Korvel");
    b.attenuator = true;
    SimLaserState k(b);
    QCOMPARE(ask(k, ";LA:AT?"), QByteArray("50")); // whole: read as an integer by the presence test
    QCOMPARE(ask(k, ";LA:AT 33.25"), QByteArray("OK"));
    // A value that is not whole keeps its decimals in the reply.
    QCOMPARE(ask(k, ";LA:AT?"), QByteArray("33.25"));
}

void TestSimLaser::unknownAndMisused()
{
    SimLaserState s;
    // Unknown mnemonics get "?" whether queried or set, while blank lines get no reply at all.
    QCOMPARE(ask(s, ";LA:XYZ?"), QByteArray("?"));
    QCOMPARE(ask(s, ";LA:XYZ 1"), QByteArray("?"));
    QCOMPARE(ask(s, ";LA:SV?"), QByteArray("?"));  // command only
    QCOMPARE(ask(s, ";LA:SS 3"), QByteArray("?")); // query only
    // A known mnemonic with an unparsable value gives ERR rather than "?".
    QCOMPARE(ask(s, ";LA:RR abc"), QByteArray("ERR"));
    QCOMPARE(ask(s, ";LA:"), QByteArray("?"));
    QVERIFY(!s.handleLine("").has_value());
    QVERIFY(!s.handleLine("   ").has_value());
    QCOMPARE(ask(s, "ID?"), ask(s, ";LA:ID?"));      // unprefixed lines: the ;LA: vocabulary
    QCOMPARE(ask(s, ";la:rr?"), QByteArray("?"));    // the prefix is case-sensitive ...
    QCOMPARE(ask(s, ";LA:rr?"), QByteArray("10.0")); // ... mnemonics are not
}

void TestSimLaser::lcLines()
{
    SimLaserState s;
    QCOMPARE(ask(s, ";LC:SEC 4061739"), QByteArray("OK"));
    QVERIFY(s.deviceCodeAccepted());
    // Each ;LC:SEC line is judged on its own code, so a wrong one after a right one is still
    // refused.
    QCOMPARE(ask(s, ";LC:SEC 1"), QByteArray("ERR"));
    QCOMPARE(ask(s, ";LC:XL 0"), QByteArray("OK"));
    // Leading zeros in the value are accepted.
    QCOMPARE(ask(s, ";LC:SL 038"), QByteArray("OK"));
    QVERIFY(s.sleeping());
    // The ;LC: prefix has no ID query.
    QCOMPARE(ask(s, ";LC:ID?"), QByteArray("?"));
    QCOMPARE(ask(s, ";LA:EC 0"), QByteArray("OK"));
    QCOMPARE(ask(s, ";LA:SAV"), QByteArray("OK"));
    // SAV is accepted with or without an argument, and no save is left pending afterwards.
    QCOMPARE(ask(s, ";LA:SAV 0"), QByteArray("OK"));
    QVERIFY(!s.eepromSaving());
}

void TestSimLaser::settingsLimitsAndFormats()
{
    SimLaserState s;
    // Each setting has its own format: RR has one decimal, DC two, DW and QD seven.
    QCOMPARE(ask(s, ";LA:RR?"), QByteArray("10.0"));
    QCOMPARE(ask(s, ";LA:RR:MAX?"), QByteArray("100.0"));
    QCOMPARE(ask(s, ";LA:RR:MIN?"), QByteArray("1.0"));
    QCOMPARE(ask(s, ";LA:RR 20.0"), QByteArray("OK"));
    QCOMPARE(ask(s, ";LA:RR?"), QByteArray("20.0"));
    QCOMPARE(ask(s, ";LA:RR 1000.0"), QByteArray("OK")); // clamped to the limit
    QCOMPARE(ask(s, ";LA:RR?"), QByteArray("100.0"));
    // CAL:MAX moves the limit itself. RR, clamped to 100.0 just before, is pulled down to the new
    // 50.0.
    QCOMPARE(ask(s, ";LA:RR:CAL:MAX 50.0000000"), QByteArray("OK"));
    QCOMPARE(ask(s, ";LA:RR:MAX?"), QByteArray("50.0"));
    QCOMPARE(ask(s, ";LA:RR?"), QByteArray("50.0")); // kept inside the new limit
    // Input digits need not match the format; the reply is reformatted, so "05.00" reads back as
    // "5.00".
    QCOMPARE(ask(s, ";LA:DC 05.00"), QByteArray("OK"));
    QCOMPARE(ask(s, ";LA:DC?"), QByteArray("5.00"));
    QCOMPARE(ask(s, ";LA:DC:MAX?"), QByteArray("10.00"));
    QCOMPARE(ask(s, ";LA:DW 0.0003000"), QByteArray("OK"));
    QCOMPARE(ask(s, ";LA:DW?"), QByteArray("0.0003000"));
    QCOMPARE(ask(s, ";LA:QD 0.0000020"), QByteArray("OK"));
    QCOMPARE(ask(s, ";LA:QD?"), QByteArray("0.0000020"));
    QCOMPARE(ask(s, ";LA:PM 2"), QByteArray("OK"));
    QCOMPARE(ask(s, ";LA:PM?"), QByteArray("2"));
    QCOMPARE(ask(s, ";LA:PM 3"), QByteArray("ERR")); // indexes are refused, not clamped
    QCOMPARE(ask(s, ";LA:PM?"), QByteArray("2"));
    QCOMPARE(ask(s, ";LA:BC 25"), QByteArray("OK"));
    QCOMPARE(ask(s, ";LA:BC?"), QByteArray("25"));
    QCOMPARE(ask(s, ";LA:QE 0"), QByteArray("OK"));
    QCOMPARE(ask(s, ";LA:QE?"), QByteArray("0"));
    QCOMPARE(ask(s, ";LA:DN 4"), QByteArray("OK"));
    QCOMPARE(ask(s, ";LA:DN?"), QByteArray("4"));
    QCOMPARE(ask(s, ";LA:SY 3"), QByteArray("OK"));
    // CAL:SP sets a heater set point, read back through SP with one decimal, so "45.0000000" reads
    // back as "45.0".
    QCOMPARE(ask(s, ";LA:H1:CAL:SP 41.5"), QByteArray("OK"));
    QCOMPARE(ask(s, ";LA:H1:SP?"), QByteArray("41.5"));
    QCOMPARE(ask(s, ";LA:H2:CAL:SP 45.0000000"), QByteArray("OK"));
    QCOMPARE(ask(s, ";LA:H2:SP?"), QByteArray("45.0"));
    QCOMPARE(ask(s, ";LA:H0:CAL:SP 45.0"), QByteArray("?")); // heater 0 not fitted on this base model
}

void TestSimLaser::initialSettingsUnclamped()
{
    SimConfig c;
    // Start-up lines carry no ;LA: prefix and bypass the limits. DC 12 stays above its 10.00
    // maximum, and DW:MAX is itself replaced.
    c.initialSettings = {"DC 12", "DW:MAX 0.0001", "RR 20", "AT 40"};
    SimLaserState s(c);
    QCOMPARE(ask(s, ";LA:DC?"), QByteArray("12.00"));
    QCOMPARE(ask(s, ";LA:DC:MAX?"), QByteArray("10.00"));
    QCOMPARE(ask(s, ";LA:DW:MAX?"), QByteArray("0.0001000"));
    QCOMPARE(ask(s, ";LA:RR?"), QByteArray("20.0"));
    // value() returns the stored number directly, without a query.
    QCOMPARE(s.value("AT"), 40.0);
}

void TestSimLaser::bins()
{
    SimLaserState s;
    QCOMPARE(ask(s, ";LA:RR 20.0"), QByteArray("OK"));
    QCOMPARE(ask(s, ";LA:PM 1"), QByteArray("OK"));
    // SV stores the current settings in a bin and RC restores them. Here RR 20.0 and PM 1 go to
    // bin 3, are then changed, and come back on recall.
    QCOMPARE(ask(s, ";LA:SV 3"), QByteArray("OK"));
    QCOMPARE(ask(s, ";LA:RR 30.0"), QByteArray("OK"));
    QCOMPARE(ask(s, ";LA:PM 0"), QByteArray("OK"));
    QCOMPARE(ask(s, ";LA:RC 3"), QByteArray("OK"));
    QCOMPARE(ask(s, ";LA:RR?"), QByteArray("20.0"));
    QCOMPARE(ask(s, ";LA:PM?"), QByteArray("1"));
    QCOMPARE(ask(s, ";LA:RC 0"), QByteArray("OK")); // bin 0: the power-up defaults
    QCOMPARE(ask(s, ";LA:RR?"), QByteArray("10.0"));
    QCOMPARE(ask(s, ";LA:SV 6"), QByteArray("OK"));
    // On this model bins run from 0 to 6; a bin out of range or not a number gives ERR.
    QCOMPARE(ask(s, ";LA:SV 7"), QByteArray("ERR"));
    QCOMPARE(ask(s, ";LA:RC -1"), QByteArray("ERR"));
    QCOMPARE(ask(s, ";LA:SV x"), QByteArray("ERR"));

    SimLaserState small(model("MicroKorvel"));
    QCOMPARE(ask(small, ";LA:SV 4"), QByteArray("OK"));
    QCOMPARE(ask(small, ";LA:SV 5"), QByteArray("ERR")); // small models: bins 0..4
    QCOMPARE(ask(small, ";LA:RC 6"), QByteArray("ERR"));
}

void TestSimLaser::password()
{
    SimLaserState open(model("MiniKorvel"));
    QCOMPARE(ask(open, ";LA:PW?"), QByteArray("?")); // no password: no lock
    // Without a password, EN works straight away.
    QCOMPARE(ask(open, ";LA:EN 1"), QByteArray("OK"));

    SimConfig c = model("MiniKorvel");
    c.password = "s3cret word";
    SimLaserState s(c);
    QCOMPARE(ask(s, ";LA:PW?"), QByteArray("0"));
    // While locked, OkToEnable is clear and EN is refused.
    QVERIFY(!(s.statusWord() & Status::OkToEnable));
    QCOMPARE(ask(s, ";LA:EN 1"), QByteArray("ERR"));
    QVERIFY(!s.enabled());
    // A prefix of the password does not unlock, and PW? stays 0. Only a matching password gets a
    // reply containing "Unsecured".
    const QByteArray wrong = ask(s, ";LA:PW s3cret");
    QVERIFY(!wrong.contains("Unsecured"));
    QCOMPARE(ask(s, ";LA:PW?"), QByteArray("0"));
    QVERIFY(!ask(s, ";LA:PW ").contains("Unsecured"));           // empty password (Cancel)
    QVERIFY(ask(s, ";LA:PW s3cret word").contains("Unsecured")); // blanks are part of it
    QCOMPARE(ask(s, ";LA:PW?"), QByteArray("1"));
    // Unlocking sets OkToEnable, and EN then succeeds.
    QVERIFY(s.statusWord() & Status::OkToEnable);
    QCOMPARE(ask(s, ";LA:EN 1"), QByteArray("OK"));
    QVERIFY(s.enabled());
}

void TestSimLaser::serviceAccess()
{
    SimLaserState s;
    QCOMPARE(ask(s, ";LA:SEC?"), QByteArray("0"));
    QCOMPARE(ask(s, ";LA:SEC 30952"), QByteArray("OK"));
    QCOMPARE(ask(s, ";LA:SEC?"), QByteArray("1"));
    // A wrong code after a good one drops service access back to 0.
    QCOMPARE(ask(s, ";LA:SEC 30953"), QByteArray("ERR"));
    QCOMPARE(ask(s, ";LA:SEC?"), QByteArray("0"));
    QCOMPARE(ask(s, ";LC:SEC 30952"), QByteArray("ERR")); // the ;LC: code is another one
    QCOMPARE(ask(s, ";LA:SEC?"), QByteArray("0"));
}

void TestSimLaser::statusWord()
{
    SimLaserState s; // base: Q-switch enabled, low power, ok to enable
    // The initial word is exactly these three flags and nothing else.
    QCOMPARE(s.statusWord(), Status::QSwitchEnabled | Status::OkToEnable | Status::LowPower);
    QCOMPARE(ask(s, ";LA:SS?"), QByteArray::number(s.statusWord()));
    QCOMPARE(ask(s, ";LA:FL 1"), QByteArray("ERR")); // not enabled
    QCOMPARE(ask(s, ";LA:EN 1"), QByteArray("OK"));
    QCOMPARE(ask(s, ";LA:EN?"), QByteArray("1"));
    QVERIFY(s.statusWord() & Status::Enabled);
    // Enabling also sets OkToFire, which FL needs.
    QVERIFY(s.statusWord() & Status::OkToFire);
    QCOMPARE(ask(s, ";LA:FL 1"), QByteArray("OK"));
    QVERIFY(s.statusWord() & Status::Firing);
    QCOMPARE(ask(s, ";LA:FL 0"), QByteArray("OK"));
    QVERIFY(!(s.statusWord() & Status::Firing));
    QCOMPARE(ask(s, ";LA:DT 1"), QByteArray("OK"));
    QCOMPARE(ask(s, ";LA:QT 1"), QByteArray("OK"));
    QVERIFY(s.statusWord() & Status::DiodeExtTrig);
    QVERIFY(s.statusWord() & Status::QSwitchExtTrig);
    // Raising DC to 9.00, within its 10.00 maximum, turns the power flag to HighPower.
    QCOMPARE(ask(s, ";LA:DC 9.00"), QByteArray("OK"));
    QVERIFY(s.statusWord() & Status::HighPower);
    QCOMPARE(ask(s, ";LA:EN 0"), QByteArray("OK"));
    // EN 0 clears Enabled and OkToFire together.
    QVERIFY(!(s.statusWord() & (Status::Enabled | Status::OkToFire)));

    SimConfig c = model("uKorvel");
    // With cfg 1 this model starts without QSwitchEnabled, and EM 1 swaps LowPower for HighPower.
    c.cfg = 1;
    SimLaserState small(c);
    QCOMPARE(small.statusWord(), Status::OkToEnable | Status::LowPower);
    QCOMPARE(ask(small, ";LA:EM 1"), QByteArray("OK"));
    QCOMPARE(small.statusWord(), Status::OkToEnable | Status::HighPower);
}

void TestSimLaser::forcedFaults()
{
    SimLaserState s;
    QCOMPARE(ask(s, ";LA:EN 1"), QByteArray("OK"));
    QCOMPARE(ask(s, ";LA:FL 1"), QByteArray("OK"));
    // A forced fault masks Enabled, Firing, OkToEnable and OkToFire, and makes EN fail until it is
    // lifted with 0.
    s.setForcedStatus(Status::DiodeTempFault);
    const quint32 w = s.statusWord();
    QVERIFY(w & Status::DiodeTempFault);
    QVERIFY(!(w & (Status::Enabled | Status::Firing | Status::OkToEnable | Status::OkToFire)));
    QCOMPARE(ask(s, ";LA:EN 1"), QByteArray("ERR"));
    s.setForcedStatus(0);
    QCOMPARE(ask(s, ";LA:EN 1"), QByteArray("OK"));
    // Non-fault bits are simply shown.
    s.setForcedStatus(0x0800 | 0x0020);
    QVERIFY(s.enabled());
    QVERIFY(s.statusWord() & 0x0020);
    QCOMPARE(ask(s, ";LA:SS?").toInt() & 0x0820, 0x0820);
}

void TestSimLaser::countersRiseWhileFiring()
{
    SimLaserState s;
    // Ticks while not firing add no shots.
    s.tick(5.0);
    QCOMPARE(ask(s, ";LA:SC?"), QByteArray("0"));
    QCOMPARE(ask(s, ";LA:EN 1"), QByteArray("OK"));
    QCOMPARE(ask(s, ";LA:FL 1"), QByteArray("OK"));
    s.tick(1.0); // 10 Hz: the first pulse at once, then one every 100 ms
    const int sc = ask(s, ";LA:SC?").toInt();
    // At the 10.0 Hz default, one second gives 10 pulses plus the one fired at once. The range
    // allows for whether the pulse at the window's end falls inside it.
    QVERIFY2(sc >= 10 && sc <= 11, QByteArray::number(sc));
    QCOMPARE(ask(s, ";LA:UC?").toInt(), sc);
    for (int i = 0; i < 10; ++i)
        s.tick(0.1);
    // Ten 0.1 s ticks give at least nine more, allowing for fractional time carried between ticks.
    QVERIFY(ask(s, ";LA:SC?").toInt() >= sc + 9);
    // UC follows SC until it is reset on its own; SC:CL clears SC separately.
    QCOMPARE(ask(s, ";LA:UC 0"), QByteArray("OK"));
    QCOMPARE(ask(s, ";LA:UC?"), QByteArray("0"));
    QVERIFY(ask(s, ";LA:SC?").toInt() > 0);
    QCOMPARE(ask(s, ";LA:SC:CL"), QByteArray("OK"));
    QCOMPARE(ask(s, ";LA:SC?"), QByteArray("0"));
    QCOMPARE(ask(s, ";LA:FL 0"), QByteArray("OK"));
    s.tick(2.0);
    QCOMPARE(ask(s, ";LA:SC?"), QByteArray("0"));
    QCOMPARE(ask(s, ";LA:IM?"), QByteArray("0.00"));
}

void TestSimLaser::singleShotAndBurst()
{
    SimLaserState s;
    QCOMPARE(ask(s, ";LA:EN 1"), QByteArray("OK"));
    QCOMPARE(ask(s, ";LA:PM 1"), QByteArray("OK"));
    QCOMPARE(ask(s, ";LA:FL 1"), QByteArray("OK"));
    // PM 1 fires a single pulse, after which firing ends by itself and further ticks add none.
    s.tick(0.01);
    QCOMPARE(s.shotCount(), 1u);
    QVERIFY(!s.firing());
    s.tick(1.0);
    QCOMPARE(s.shotCount(), 1u);

    QCOMPARE(ask(s, ";LA:PM 2"), QByteArray("OK"));
    QCOMPARE(ask(s, ";LA:BC 5"), QByteArray("OK"));
    QCOMPARE(ask(s, ";LA:FL 1"), QByteArray("OK"));
    // At 10 Hz, 0.25 s holds pulses at 0, 0.1 and 0.2 s, so the burst has fired 3 of its 5 and is
    // still firing.
    s.tick(0.25);
    QCOMPARE(s.shotCount(), 1u + 3u);
    QVERIFY(s.firing());
    s.tick(1.0);
    // The burst stops at BC, 5 pulses, and leaves the laser enabled.
    QCOMPARE(s.shotCount(), 1u + 5u);
    QVERIFY(!s.firing());
    QVERIFY(!(s.statusWord() & Status::Firing));
    QVERIFY(s.enabled());
}

void TestSimLaser::heatersApproachSetPoints()
{
    SimConfig c = model("MiniKorvel");
    // Only heater 0 is fitted. It starts near 25.0 and rises every second without passing its set
    // point.
    c.heaterMask = 0b001;
    SimLaserState s(c);
    QCOMPARE(ask(s, ";LA:H0?"), QByteArray("1"));
    QCOMPARE(ask(s, ";LA:H0:SP?"), QByteArray("35.0"));
    QCOMPARE(ask(s, ";LA:H0:CAL:SP 45.0"), QByteArray("OK"));
    QCOMPARE(ask(s, ";LA:H0:SP?"), QByteArray("45.0"));
    double last = ask(s, ";LA:H0:TP?").toDouble();
    QVERIFY(qAbs(last - 25.0) < 0.1);
    for (int i = 0; i < 10; ++i) {
        s.tick(1.0);
        const double t = s.heaterTemp(0);
        QVERIFY(t > last);
        QVERIFY(t < 45.0);
        last = t;
    }
    for (int i = 0; i < 60; ++i)
        s.tick(1.0);
    // Sixty more seconds bring it within 0.2 of 45.0, and lowering the set point later cools it to
    // 30.0 the same way.
    QVERIFY(qAbs(ask(s, ";LA:H0:TP?").toDouble() - 45.0) < 0.2);
    QCOMPARE(ask(s, ";LA:H0:CAL:SP 30.0"), QByteArray("OK"));
    for (int i = 0; i < 60; ++i)
        s.tick(1.0);
    QVERIFY(qAbs(s.heaterTemp(0) - 30.0) < 0.2);
}

void TestSimLaser::measuredValuesPlausible()
{
    SimLaserState s;
    // Each measured value must parse as a number between 0 and 100, exclusive.
    for (const char *q : {"BV", "AB:BSET", "FV", "AB:FDRO", "AB:FDRA", "AB:FSOU", "FT", "TA", "TB"}) {
        bool ok = false;
        const double v = ask(s, QByteArray(";LA:") + q + "?").toDouble(&ok);
        QVERIFY2(ok && v > 0 && v < 100, q);
    }
    QCOMPARE(ask(s, ";LA:EN 1"), QByteArray("OK"));
    QCOMPARE(ask(s, ";LA:FL 1"), QByteArray("OK"));
    QVERIFY(qAbs(ask(s, ";LA:IM?").toDouble() - 5.0) < 0.1);
    const double ft0 = ask(s, ";LA:FT?").toDouble();
    s.tick(30);
    QVERIFY(ask(s, ";LA:FT?").toDouble() > ft0 + 1.0); // the FET warms while firing
}

void TestSimLaser::powerCycle()
{
    SimConfig c = model("MiniKorvel");
    c.password = "pw";
    SimLaserState s(c);
    QCOMPARE(ask(s, ";LA:RR 20.0"), QByteArray("OK"));
    QCOMPARE(ask(s, ";LA:SV 2"), QByteArray("OK"));
    QCOMPARE(ask(s, ";LA:SEC 30952"), QByteArray("OK"));
    QVERIFY(ask(s, ";LA:PW pw").contains("Unsecured"));
    QCOMPARE(ask(s, ";LA:EN 1"), QByteArray("OK"));
    QCOMPARE(ask(s, ";LA:FL 1"), QByteArray("OK"));
    s.tick(1.0);
    const quint32 shots = s.shotCount();
    // A power cycle restores the defaults, drops service access and the password unlock, and
    // disables the laser. The shot count and saved bins are kept.
    s.powerCycle();
    QCOMPARE(ask(s, ";LA:RR?"), QByteArray("10.0"));
    QCOMPARE(ask(s, ";LA:SEC?"), QByteArray("0"));
    QCOMPARE(ask(s, ";LA:PW?"), QByteArray("0"));
    QCOMPARE(ask(s, ";LA:EN?"), QByteArray("0"));
    QCOMPARE(s.shotCount(), shots);
    QCOMPARE(ask(s, ";LA:RC 2"), QByteArray("OK")); // bins survive
    QCOMPARE(ask(s, ";LA:RR?"), QByteArray("20.0"));
}

void TestSimLaser::shotCountWraps()
{
    SimConfig c;
    // The count starts at the largest 32-bit value, 4294967295. The single pulse in PM 1 wraps it
    // to 0.
    c.initialShotCount = 4294967295ull;
    SimLaserState s(c);
    QCOMPARE(ask(s, ";LA:SC?"), QByteArray("4294967295"));
    QCOMPARE(ask(s, ";LA:EN 1"), QByteArray("OK"));
    QCOMPARE(ask(s, ";LA:PM 1"), QByteArray("OK"));
    QCOMPARE(ask(s, ";LA:FL 1"), QByteArray("OK"));
    s.tick(0.5);
    QCOMPARE(ask(s, ";LA:SC?"), QByteArray("0"));
}

void TestSimLaser::controlCommands()
{
    SimServer srv; // not started: the control API works on the configuration alone
    // applyControl returns ok, a message and a quit flag, and changes the server's fault
    // configuration in place.
    QVERIFY(applyControl(srv, "fault slow 5100").ok);
    QCOMPARE(srv.faults().slowMs, 5100);
    QVERIFY(applyControl(srv, "fault silent on").ok);
    QVERIFY(srv.faults().silent);
    QVERIFY(applyControl(srv, "fault garbage before").ok);
    QCOMPARE(srv.faults().garbage, GarbageMode::Before);
    QVERIFY(applyControl(srv, "fault split on 35").ok);
    QVERIFY(srv.faults().splitCrLf);
    QCOMPARE(srv.faults().splitGapMs, 35);
    QVERIFY(applyControl(srv, "fault random 0.25 7").ok);
    QCOMPARE(srv.faults().randomProbability, 0.25);
    QCOMPARE(srv.faults().randomSeed, 7u);
    // status force accepts hex with 0x and plain decimal.
    QVERIFY(applyControl(srv, "status force 0x0800").ok);
    QCOMPARE(srv.forcedStatus(), 0x0800u);
    QVERIFY(applyControl(srv, "status force 640").ok);
    QCOMPARE(srv.forcedStatus(), 640u);
    QVERIFY(applyControl(srv, "pace on").ok);
    QVERIFY(srv.pacing());
    // send passes the line to the simulated laser and returns its reply as the message.
    QCOMPARE(applyControl(srv, "send ;LA:RR 20").message, QStringLiteral("OK"));
    QCOMPARE(applyControl(srv, "send ;LA:RR?").message, QStringLiteral("20.0"));
    // restart brings settings back to power-up values, so RR reads 10.0 again.
    QVERIFY(applyControl(srv, "restart").ok);
    QCOMPARE(applyControl(srv, "send ;LA:RR?").message, QStringLiteral("10.0"));
    // fault off clears every fault option checked here, and the forced status too.
    QVERIFY(applyControl(srv, "fault off").ok);
    QVERIFY(!srv.faults().silent);
    QCOMPARE(srv.faults().slowMs, 0);
    QCOMPARE(srv.forcedStatus(), 0u);
    // An unknown fault name, an on/off value that is neither, and an unknown verb each fail.
    QVERIFY(!applyControl(srv, "fault nonsense on").ok);
    QVERIFY(!applyControl(srv, "fault silent maybe").ok);
    QVERIFY(!applyControl(srv, "bogus").ok);
    QVERIFY(applyControl(srv, "quit").quit);
    QVERIFY(applyControl(srv, "help").message.contains("fault vanish"));
}

QTEST_GUILESS_MAIN(TestSimLaser)
#include "tst_simlaser.moc"
