// The digits typed into a TPlusSpinEdit, read in the control's base (first input byte).
#include "FuzzCheck.h"

#include "ui/PlusSpinEdit.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace {

int digitOf(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'Z')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'z')
        return u - 'a' + 10;
    return 99;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const quint8 base = data[0];
    const QString text = QString::fromUtf8(fuzz::bytes(data + 1, size - 1));
    const QString why = QStringLiteral("base %1 text \"%2\"").arg(base).arg(fuzz::shown(text));

    // What the rules accept: an optional "-", digits of the base and at most one ".", with
    // at least one digit.
    bool expected = base >= 2 && base <= 36;
    const bool negative = text.startsWith(QLatin1Char('-'));
    int digits = 0, points = 0, pointAt = -1;
    QString intDigits;
    for (int k = negative ? 1 : 0; k < text.size() && expected; ++k) {
        const QChar c = text.at(k);
        if (c == QLatin1Char('.')) {
            ++points;
            pointAt = k;
        } else if (digitOf(c) < base) {
            ++digits;
            if (pointAt < 0)
                intDigits += c;
        } else {
            expected = false;
        }
    }
    expected = expected && digits > 0 && points <= 1;

    double value = -12345.0;
    QString error;
    const bool ok = TPlusSpinEdit::ParseDigits(text, base, value, &error);
    FUZZ_CHECK(ok == expected, why + QStringLiteral(" accepted %1").arg(ok));
    if (!ok) {
        FUZZ_CHECK(error == QLatin1String("Not a valid number"), why);
        FUZZ_CHECK(value == -12345.0, why);
        return 0;
    }
    FUZZ_CHECK(std::isfinite(value), why);
    FUZZ_CHECK(negative ? value <= 0 : value >= 0, why);
    const double magnitude = std::fabs(value);

    if (base == 10) {
        QString plain = negative ? text.mid(1) : text;
        if (plain.startsWith(QLatin1Char('.')))
            plain.prepend(QLatin1Char('0'));
        const double ref = std::strtod(plain.toLatin1().constData(), nullptr);
        FUZZ_CHECK(magnitude == (std::isinf(ref) ? DBL_MAX : ref),
                   why + QStringLiteral(" gave %1, expected %2").arg(value, 0, 'g', 17).arg(ref, 0, 'g', 17));
    } else {
        // The whole part is exact while it fits a double's mantissa; the fraction adds less
        // than one unit.
        long double whole = 0;
        for (QChar c : intDigits)
            whole = whole * base + digitOf(c);
        if (whole < 9007199254740992.0L) {
            FUZZ_CHECK(magnitude >= double(whole), why + QStringLiteral(" gave %1").arg(value, 0, 'g', 17));
            // A fraction of all top digits may round up to the next unit, and a little past it.
            FUZZ_CHECK(magnitude <= (double(whole) + 1.0) * (1 + 1e-12),
                       why + QStringLiteral(" gave %1").arg(value, 0, 'g', 17));
            if (pointAt < 0)
                FUZZ_CHECK(magnitude == double(whole), why + QStringLiteral(" gave %1").arg(value, 0, 'g', 17));
        } else {
            FUZZ_CHECK(magnitude >= 9007199254740992.0 * 0.999999, why);
        }
    }
    return 0;
}
