/*
 * Feeds identification replies through parseIdentity and storeIdentity into the shared
 * ControllerState and checks which fields each reply sets and which it leaves. A reply is
 * comma-separated: company, model, serial, then a version tail whose handling depends on the model
 * family. Each storesIdentity row starts from a known earlier identity, so any field a reply does
 * not set shows its old value. Further tests check that the exact model name picks the family, the
 * family picks the ModelProfile and its tile captions, and the company code picks the company
 * name. init and cleanup reset CS() because every test writes the same shared state.
 */
#include <QtTest>

#include "controller/ControllerState.h"
#include "controller/Identification.h"
#include "controller/ModelProfile.h"
#include "protocol/Discovery.h"
#include "base/EightBit.h"

// Registers ModelFamily so it can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(ModelFamily)

namespace {

// What the state held before the reply, so that a test sees which fields a reply leaves.
void setEarlierIdentity(ControllerState &cs)
{
    cs.DeviceCompany = "OLD";
    cs.DeviceModel = "OldModel";
    cs.DeviceSerial = 99;
    cs.FirmwareVersion = "9.9.9";
    cs.FpgaVersion = "8.8.8.8";
    // Because Mini is set beforehand, rows whose reply leaves the flags alone expect Mini, and
    // rows that pick another family show that Mini was cleared.
    cs.ModelMini = true;
}

int flagsSet(const ControllerState &cs)
{
    // storesIdentity requires this to be exactly 1, so a reply can never leave two model families
    // flagged at once.
    return int(cs.ModelKorvel) + int(cs.ModelMicro) + int(cs.ModelMini) + int(cs.ModelVantor);
}

} // namespace

class TestIdentification : public QObject {
    Q_OBJECT
private slots:
    // Every test writes the one shared ControllerState, so it is reset on both sides of each test
    // to keep rows independent.
    void init() { CS().reset(); }
    void cleanup() { CS().reset(); }

    void storesIdentity_data();
    void storesIdentity();
    void acceptedNamesAreTheModelTable();
    void profileFollowsFlags_data();
    void profileFollowsFlags();
    void tileCaptions();
    void companyName();
};

void TestIdentification::storesIdentity_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("serial");
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QString>("fpga");
    QTest::addColumn<ModelFamily>("flags");

    const auto Base = ModelFamily::Base, Micro = ModelFamily::Micro, Mini = ModelFamily::Mini,
               Vantor = ModelFamily::Vantor;

    QTest::newRow("base") << QByteArray("DV,Korvel,1234,1.2.3-4.5.6.7") << "DV"
                          << "Korvel" << 1234 << "1.2.3"
                          << "4.5.6.7" << Base;
    QTest::newRow("uKorvel keeps FPGA") << QByteArray("DV,uKorvel,55,3.1") << "DV"
                                        << "uKorvel" << 55 << "3.1"
                                        << "8.8.8.8" << Micro;
    QTest::newRow("MicroKorvel") << QByteArray("DV,MicroKorvel,77,2.10") << "DV"
                                 << "MicroKorvel" << 77 << "2.10"
                                 << "8.8.8.8" << Micro;
    QTest::newRow("miniKorvel") << QByteArray("DV,miniKorvel,12,2.0.1") << "DV"
                                << "miniKorvel" << 12 << "2.0.1"
                                << "8.8.8.8" << Mini;
    QTest::newRow("MiniKorvel") << QByteArray("XY,MiniKorvel,13,2.0.2") << "XY"
                                << "MiniKorvel" << 13 << "2.0.2"
                                << "8.8.8.8" << Mini;
    QTest::newRow("Vantor-100") << QByteArray("DV,Vantor-100,5,1.4-7") << "DV"
                                << "Vantor-100" << 5 << "1.4-7"
                                << "8.8.8.8" << Vantor;
    // Commas after the third one stay inside a small model's firmware text.
    QTest::newRow("small tail keeps commas") << QByteArray("DV,uKorvel,55,3.1, beta") << "DV"
                                             << "uKorvel" << 55 << "3.1, beta"
                                             << "8.8.8.8" << Micro;
    QTest::newRow("trailing blanks and controls") << QByteArray("DV \t,Korvel ,1234 ,1.2.3 -4.5.6.7 \r\n") << "DV"
                                                  << "Korvel" << 1234 << "1.2.3"
                                                  << "4.5.6.7" << Base;
    // The two NUL bytes after "DV" are trimmed away like trailing blanks.
    QTest::newRow("embedded NUL trimmed off company")
        << QByteArray("DV") + QByteArray(2, '\0') + ",Korvel,1,1.2.3-4.5.6.7"
        << "DV"
        << "Korvel" << 1 << "1.2.3"
        << "4.5.6.7" << Base;
    // A minus sign and a leading blank on the serial are both accepted by the integer parse.
    QTest::newRow("signed serial") << QByteArray("DV,Korvel,-5,1.2.3-4.5.6.7") << "DV"
                                   << "Korvel" << -5 << "1.2.3"
                                   << "4.5.6.7" << Base;
    QTest::newRow("serial with leading blank") << QByteArray("DV,Korvel, 42,1.2.3-4.5.6.7") << "DV"
                                               << "Korvel" << 42 << "1.2.3"
                                               << "4.5.6.7" << Base;

    // Base-model versions are kept as received, whatever their form.
    QTest::newRow("base without dash") << QByteArray("DV,Korvel,1234,1.2.3") << "DV"
                                       << "Korvel" << 1234 << "1.2.3"
                                       << "" << Base;
    // The split happens only at the first dash: "v1.x-fpga-A" gives "v1.x" and "fpga-A".
    QTest::newRow("base with odd versions") << QByteArray("DV,Korvel,1234,v1.x-fpga-A") << "DV"
                                            << "Korvel" << 1234 << "v1.x"
                                            << "fpga-A" << Base;
    QTest::newRow("base with empty versions") << QByteArray("DV,Korvel,1234,") << "DV"
                                              << "Korvel" << 1234 << ""
                                              << "" << Base;

    // Unknown model texts: serial taken, versions and flags left alone.
    QTest::newRow("blank after comma") << QByteArray("DV, Korvel,1234,1.2.3-4.5.6.7") << "DV"
                                       << " Korvel" << 1234 << "9.9.9"
                                       << "8.8.8.8" << Mini;
    QTest::newRow("wrong letter case") << QByteArray("DV,korvel,1234,1.2.3-4.5.6.7") << "DV"
                                       << "korvel" << 1234 << "9.9.9"
                                       << "8.8.8.8" << Mini;
    // The bytes are kept one character each, so the company and model are stored as received. They
    // are unknown names, so the versions stay.
    QTest::newRow("control and non-ASCII bytes") << QByteArray("D\x01V,Korv\xe9l,12,1.0") << QString("D\x01V")
                                                 << QString::fromLatin1("Korv\xe9l") << 12 << "9.9.9"
                                                 << "8.8.8.8" << Mini;

    // No serial: company and model new, everything else as before.
    QTest::newRow("serial not an integer") << QByteArray("DV,Korvel,12a4,1.2.3-4.5.6.7") << "DV"
                                           << "Korvel" << 99 << "9.9.9"
                                           << "8.8.8.8" << Mini;
    // 2147483648 is one more than the largest int, so it is treated like any other failed parse.
    QTest::newRow("serial overflows") << QByteArray("DV,Korvel,2147483648,1.2.3-4.5.6.7") << "DV"
                                      << "Korvel" << 99 << "9.9.9"
                                      << "8.8.8.8" << Mini;
    QTest::newRow("no third comma") << QByteArray("DV,Korvel,1234") << "DV"
                                    << "Korvel" << 99 << "9.9.9"
                                    << "8.8.8.8" << Mini;
    QTest::newRow("blank serial") << QByteArray("DV,Korvel, ,1.2.3-4.5.6.7") << "DV"
                                  << "Korvel" << 99 << "9.9.9"
                                  << "8.8.8.8" << Mini;
    // Without commas the company and model become empty while everything else stays as before.
    QTest::newRow("no commas") << QByteArray("GARBAGE WITHOUT COMMAS") << ""
                               << "" << 99 << "9.9.9"
                               << "8.8.8.8" << Mini;

    // Too short: the identity is emptied, the flags stay.
    QTest::newRow("empty") << QByteArray() << ""
                           << "" << 0 << ""
                           << "" << Mini;
    QTest::newRow("10 characters") << QByteArray(",Korvel,1,") << ""
                                   << "" << 0 << ""
                                   << "" << Mini;
    QTest::newRow("10 after trimming") << QByteArray(",Korvel,1,  \r\n") << ""
                                       << "" << 0 << ""
                                       << "" << Mini;
    // At 11 characters the reply is parsed: an empty company is allowed, and the model sets the
    // Micro flag.
    QTest::newRow("11 characters") << QByteArray(",uKorvel,1,") << ""
                                   << "uKorvel" << 1 << ""
                                   << "8.8.8.8" << Micro;

    // A model text far longer than any table name is stored whole and still counts as unknown.
    const QByteArray longModel(70000, 'M');
    QTest::newRow("very long model") << QByteArray("DV," + longModel + ",1,2") << "DV" << QString::fromLatin1(longModel)
                                     << 1 << "9.9.9"
                                     << "8.8.8.8" << Mini;
    const QByteArray longVersion(70000, '7');
    // A very long FPGA part of a base-model tail is kept whole.
    QTest::newRow("very long versions") << QByteArray("DV,Korvel,1,1.2.3-" + longVersion) << "DV"
                                        << "Korvel" << 1 << "1.2.3" << QString::fromLatin1(longVersion) << Base;
}

void TestIdentification::storesIdentity()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, company);
    QFETCH(QString, model);
    QFETCH(int, serial);
    QFETCH(QString, firmware);
    QFETCH(QString, fpga);
    QFETCH(ModelFamily, flags);

    ControllerState &cs = CS();
    setEarlierIdentity(cs);
    // fromEightBit turns the reply bytes into text before parsing, and the parsed identity is then
    // written into the shared state.
    DeviceIdentification::storeIdentity(DeviceIdentification::parseIdentity(fromEightBit(reply)), cs);

    QCOMPARE(cs.DeviceCompany, company);
    QCOMPARE(cs.DeviceModel, model);
    QCOMPARE(cs.DeviceSerial, serial);
    QCOMPARE(cs.FirmwareVersion, firmware);
    QCOMPARE(cs.FpgaVersion, fpga);
    QCOMPARE(modelFamilyOf(cs), flags);
    // Exactly one family flag must hold after every reply, whatever the row.
    QCOMPARE(flagsSet(cs), 1);
}

void TestIdentification::acceptedNamesAreTheModelTable()
{
    // Each of these exact names must be accepted and mapped to a known family.
    for (const char *name : {"Korvel", "uKorvel", "MicroKorvel", "MiniKorvel", "miniKorvel", "Vantor-100"}) {
        QVERIFY2(isAcceptedModel(name), name);
        QVERIFY2(modelFamilyFor(name) != ModelFamily::Unknown, name);
    }
    // Case changes, a leading or trailing blank, the bare prefix "Vantor" and the empty name are
    // all rejected and map to Unknown, so matching is exact.
    for (const char *name : {"KORVEL", "korvel", "Ukorvel", "microkorvel", "Minikorvel", "vantor-100", "Vantor-100 ",
                             " Korvel", "Vantor", ""}) {
        QVERIFY2(!isAcceptedModel(name), qPrintable(name));
        QCOMPARE(modelFamilyFor(name), ModelFamily::Unknown);
    }
}

void TestIdentification::profileFollowsFlags_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("small");
    QTest::addColumn<QString>("attenuatorCommand");
    QTest::addColumn<int>("binsSavedByAll");
    QTest::addColumn<QStringList>("pictures");

    // Small models (micro, mini, vantor) get the compact layout. They also hide the Q-switch and
    // diode-current groups and the sixth save bin, use "AT:AP" and save 4 bins. The base model
    // does none of this and saves 6.
    QTest::newRow("base") << QByteArray("DV,Korvel,1,1.2.3-4.5.6.7") << false << "AT" << 6
                          << QStringList{"KorvelAnimate"};
    QTest::newRow("micro") << QByteArray("DV,uKorvel,1,2.1") << true << "AT:AP" << 4
                           << QStringList{"KorvelAnimate", "microLogo"};
    QTest::newRow("mini") << QByteArray("DV,MiniKorvel,1,2.1") << true << "AT:AP" << 4
                          << QStringList{"KorvelAnimate", "miniLogo"};
    QTest::newRow("vantor") << QByteArray("DV,Vantor-100,1,2.1") << true << "AT:AP" << 4 << QStringList{"VantorImg"};
    // Laid out and polled as the base model, but not the base model where that is tested.
    QTest::newRow("unknown model") << QByteArray("DV,Korvel-X,1,2.1") << false << "AT:AP" << 6
                                   << QStringList{"KorvelAnimate"};
}

// What each model loads, polls and needs for enabling is checked on the wire against the
// simulator (the settings load, status poll and enable tests); here the rest of the table.
void TestIdentification::profileFollowsFlags()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, small);
    QFETCH(QString, attenuatorCommand);
    QFETCH(int, binsSavedByAll);
    QFETCH(QStringList, pictures);

    // profileFor reads the family back from the stored flags, so the profile follows the reply.
    DeviceIdentification::storeIdentity(DeviceIdentification::parseIdentity(fromEightBit(reply)), CS());
    const ModelProfile &p = profileFor(CS());

    QCOMPARE(p.smallModel, small);
    QCOMPARE(p.compactLayout, small);
    QCOMPARE(p.hiddenComponents.contains("QSwitchSettingsGrp"), small);
    QCOMPARE(p.hiddenComponents.contains("DiodeCurrentGrp"), small);
    QCOMPARE(p.hiddenMenuEntries.contains("SaveBin6"), small);
    QCOMPARE(p.attenuatorCommand, attenuatorCommand);
    QCOMPARE(p.binsSavedByAll, binsSavedByAll);
    QCOMPARE(p.shownPictures, pictures);
}

void TestIdentification::tileCaptions()
{
    // The second argument picks between two captions for one tile. On micro, tile 13 reads
    // "Unused" with false and "Enh. Energy" with true. Indexes outside the tiles, such as 14 and
    // -1, give an empty string.
    const ModelProfile &base = profileFor(ModelFamily::Base);
    const ModelProfile &micro = profileFor(ModelFamily::Micro);
    QCOMPARE(base.tileCaption(13, true), QString("High Pwr Mode"));
    QCOMPARE(base.tileCaption(2, false), QString("Q-SW Enable"));
    QCOMPARE(micro.tileCaption(2, true), QString("Unused"));
    QCOMPARE(micro.tileCaption(12, false), QString("Normal Energy"));
    QCOMPARE(micro.tileCaption(13, false), QString("Unused"));
    QCOMPARE(micro.tileCaption(13, true), QString("Enh. Energy"));
    QCOMPARE(micro.tileCaption(14, true), QString());
    QCOMPARE(micro.tileCaption(-1, true), QString());
}

void TestIdentification::companyName()
{
    // The company code is matched exactly: "dv" and the empty code both give "Unknown".
    QCOMPARE(DeviceIdentification::companyName("DV"), QString("Drevant"));
    QCOMPARE(DeviceIdentification::companyName("dv"), QString("Unknown"));
    QCOMPARE(DeviceIdentification::companyName(""), QString("Unknown"));
}

QTEST_GUILESS_MAIN(TestIdentification)
#include "tst_identification.moc"
