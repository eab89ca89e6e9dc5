/*
 * Parses the laser's identity reply into IdentityFields and copies the result into
 * ControllerState. parseIdentity trims the reply and takes company, model and serial off the front
 * as comma-separated fields. It then splits the remainder into firmware and FPGA texts by model
 * family. storeIdentity writes only as much as the result level allows, and ParseIDN chains the
 * two on a live "ID" query.
 */
#include "controller/Identification.h"

#include "controller/ControllerState.h"
#include "protocol/Communication.h"

namespace {

// Splits off the text before the first comma. Without a comma nothing lies before it and
// the whole text stays as the rest, which makes a reply without commas read as no serial.
QString takeField(QString &rest)
{
    const int comma = rest.indexOf(QLatin1Char(','));
    if (comma < 0)
        return QString();
    const QString field = rest.left(comma);
    rest = rest.mid(comma + 1);
    return Communication::trimTrailing(field);
}

// Accepts leading spaces, one optional sign, then decimal digits only. An empty digit run, any
// other character or a value outside qint32 returns false and leaves out untouched.
bool parseSerial(const QString &text, qint32 &out)
{
    int i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    if (i >= text.size())
        return false;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        value = value * 10 + (c.unicode() - '0');
        // 2147483648 is the largest magnitude still needed, since it is valid once negated.
        // Stopping here keeps the qint64 from ever overflowing.
        if (value > qint64(2147483648LL))
            return false;
    }
    if (negative)
        value = -value;
    if (value > 2147483647LL || value < -2147483648LL)
        return false;
    out = static_cast<qint32>(value);
    return true;
}

} // namespace

IdentityFields DeviceIdentification::parseIdentity(const QString &reply)
{
    IdentityFields f;
    QString rest = Communication::trimTrailing(reply);
    // A reply shorter than MinimumReplyLength after trimming stays NoIdentity, and storeIdentity
    // turns that into cleared strings and serial 0.
    if (rest.size() < MinimumReplyLength)
        return f;

    f.company = takeField(rest);
    f.model = takeField(rest);
    // When the reply has no third comma, takeField gives an empty text, which parseSerial rejects,
    // so the reply counts as BadSerial.
    if (!parseSerial(takeField(rest), f.serial)) {
        f.serial = 0;
        f.result = IdentityFields::Result::BadSerial;
        return f;
    }
    f.result = IdentityFields::Result::Parsed;
    f.family = modelFamilyFor(f.model);

    const QString &tail = rest;
    // Example: a tail of "1.2 -3.4" on a Base model gives firmware "1.2" and FPGA "3.4".
    if (f.family == ModelFamily::Base) {
        // Version texts are kept as received; a reply without "-" gives its whole tail
        // as the firmware version and no FPGA version.
        const int dash = tail.indexOf(QLatin1Char('-'));
        if (dash < 0) {
            f.firmware = tail;
        } else {
            f.firmware = Communication::trimTrailing(tail.left(dash));
            f.fpga = tail.mid(dash + 1);
        }
    } else if (f.family != ModelFamily::Unknown) {
        f.firmware = tail;
    }
    return f;
}

void DeviceIdentification::storeIdentity(const IdentityFields &f, ControllerVariables &cs)
{
    if (f.result == IdentityFields::Result::NoIdentity) {
        cs.DeviceCompany.clear();
        cs.DeviceModel.clear();
        cs.FirmwareVersion.clear();
        cs.FpgaVersion.clear();
        cs.DeviceSerial = 0;
        return;
    }
    cs.DeviceCompany = f.company;
    cs.DeviceModel = f.model;
    if (f.result == IdentityFields::Result::BadSerial)
        return;
    cs.DeviceSerial = f.serial;
    if (f.family == ModelFamily::Unknown)
        return;

    // All four flags are assigned here, so the flag of a model identified earlier is cleared.
    // NoIdentity, BadSerial and Unknown return before this point and leave every flag as it was.
    cs.ModelKorvel = f.family == ModelFamily::Base;
    cs.ModelMicro = f.family == ModelFamily::Micro;
    cs.ModelMini = f.family == ModelFamily::Mini;
    cs.ModelVantor = f.family == ModelFamily::Vantor;
    cs.FirmwareVersion = f.firmware;
    // Other known families keep the FPGA text already stored.
    if (f.family == ModelFamily::Base)
        cs.FpgaVersion = f.fpga;
}

void DeviceIdentification::ParseIDN(Communication &comm)
{
    storeIdentity(parseIdentity(comm.QueryText(QStringLiteral("ID"))), CS());
}

QString DeviceIdentification::companyName(const QString &deviceCompany)
{
    return deviceCompany == QLatin1String("DV") ? QStringLiteral("Drevant") : QStringLiteral("Unknown");
}
