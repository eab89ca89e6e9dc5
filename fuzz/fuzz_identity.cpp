// The identity reply "company,model,serial,versions" as it comes off the wire.
#include "FuzzCheck.h"

#include "controller/ControllerState.h"
#include "controller/Identification.h"
#include "protocol/Communication.h"
#include "base/EightBit.h"

namespace {

// The serial field as an independent reading: blanks, an optional sign, then decimal digits.
bool referenceSerial(const QString &field, qint64 &value)
{
    // Only leading spaces are stripped, so an all-blank field is refused by the empty test rather
    // than handed on; tabs and a trailing remainder are left for toLongLong to judge.
    QString t = field;
    while (t.startsWith(QLatin1Char(' ')))
        t.remove(0, 1);
    if (t.isEmpty())
        return false;
    bool ok = false;
    // On a refused field toLongLong leaves ok false and the caller sees false, so whatever it
    // stores in value is never compared.
    value = t.toLongLong(&ok, 10);
    return ok;
}

// True only for a non-empty run of ASCII digits, with no sign and no blanks.
bool plainDigits(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString reply = fromEightBit(fuzz::bytes(data, size));
    const IdentityFields f = DeviceIdentification::parseIdentity(reply);
    const QString why = QStringLiteral("reply \"%1\"").arg(fuzz::shown(reply));

    for (const QString *field : {&f.company, &f.model, &f.firmware, &f.fpga})
        FUZZ_CHECK(field->size() <= reply.size(), why);
    // Every field is a piece of the reply, never text from elsewhere.
    for (const QString *field : {&f.company, &f.model, &f.firmware, &f.fpga})
        FUZZ_CHECK(reply.contains(*field), why);

    // The minimum reply length is measured after trailing blanks go, so padding alone never lifts
    // a short reply into an identity.
    const QString trimmed = Communication::trimTrailing(reply);
    if (trimmed.size() < DeviceIdentification::MinimumReplyLength) {
        FUZZ_CHECK(f.result == IdentityFields::Result::NoIdentity, why);
        FUZZ_CHECK(f.company.isEmpty() && f.model.isEmpty() && f.serial == 0, why);
    } else {
        FUZZ_CHECK(f.result != IdentityFields::Result::NoIdentity, why);
    }

    // The comma pieces of the trimmed reply give the expected fields: "Acme,Korvel,123,1.0" gives
    // four parts, company "Acme", model "Korvel" and serial 123.
    const QStringList parts = trimmed.split(QLatin1Char(','));
    if (f.result == IdentityFields::Result::Parsed) {
        FUZZ_CHECK(parts.size() >= 4, why);
        FUZZ_CHECK(f.company == Communication::trimTrailing(parts.at(0)), why);
        FUZZ_CHECK(f.model == Communication::trimTrailing(parts.at(1)), why);
        qint64 expected = 0;
        FUZZ_CHECK(referenceSerial(Communication::trimTrailing(parts.at(2)), expected), why);
        FUZZ_CHECK(expected == f.serial, why + QStringLiteral(" serial %1").arg(f.serial));
        FUZZ_CHECK(f.family == modelFamilyFor(f.model), why);
        // A model of unknown family yields no version fields at all.
        if (f.family == ModelFamily::Unknown)
            FUZZ_CHECK(f.firmware.isEmpty() && f.fpga.isEmpty(), why);
        // An FPGA version is only ever kept for the Base family.
        if (f.family != ModelFamily::Base)
            FUZZ_CHECK(f.fpga.isEmpty(), why);
    } else if (f.result == IdentityFields::Result::BadSerial) {
        FUZZ_CHECK(f.serial == 0 && f.firmware.isEmpty() && f.fpga.isEmpty(), why);
        // A plain short number in the third place of a long enough reply is always read.
        FUZZ_CHECK(parts.size() < 4 || !plainDigits(parts.at(2)) || parts.at(2).size() > 9, why);
    }

    // Storing writes what the reply established and nothing it did not.
    ControllerVariables cs;
    // Seeded with non-default values so the checks below can tell a field storeIdentity wrote from
    // one it left alone.
    cs.DeviceSerial = 77;
    cs.FirmwareVersion = QStringLiteral("old");
    cs.ModelKorvel = true;
    DeviceIdentification::storeIdentity(f, cs);
    switch (f.result) {
    // NoIdentity clears company, model and serial but leaves the model flags as they were, so
    // ModelKorvel stays true.
    case IdentityFields::Result::NoIdentity:
        FUZZ_CHECK(cs.DeviceCompany.isEmpty() && cs.DeviceModel.isEmpty() && cs.DeviceSerial == 0, why);
        FUZZ_CHECK(cs.ModelKorvel, why);
        break;
    case IdentityFields::Result::BadSerial:
        // BadSerial keeps the old serial and firmware yet still stores the model.
        FUZZ_CHECK(cs.DeviceSerial == 77 && cs.FirmwareVersion == QLatin1String("old"), why);
        FUZZ_CHECK(cs.DeviceModel == f.model, why);
        break;
    case IdentityFields::Result::Parsed:
        FUZZ_CHECK(cs.DeviceSerial == f.serial, why);
        if (f.family != ModelFamily::Unknown) {
            // A known family sets exactly one of the four model flags, which also clears the
            // seeded ModelKorvel when another family wins.
            FUZZ_CHECK(int(cs.ModelKorvel) + int(cs.ModelMicro) + int(cs.ModelMini) + int(cs.ModelVantor) == 1, why);
            FUZZ_CHECK(cs.FirmwareVersion == f.firmware, why);
        }
        break;
    }
    return 0;
}
