// The numeric replies (integer, float, unsigned count), the trimming applied to every reply,
// and the masking of the password line before it reaches the log or the terminal.
#include "FuzzCheck.h"

#include "protocol/Communication.h"
#include "protocol/LineRules.h"
#include "base/EightBit.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

bool blank(QChar c)
{
    return c.unicode() <= 32;
}

QString asciiTrimmed(const QString &s)
{
    const auto space = [](QChar c) { return c == QLatin1Char(' ') || (c.unicode() >= '\t' && c.unicode() <= '\r'); };
    int from = 0, to = s.size();
    while (from < to && space(s.at(from)))
        ++from;
    while (to > from && space(s.at(to - 1)))
        --to;
    return s.mid(from, to - from);
}

// Independent readings of the reply text: surrounding ASCII white space, an optional sign, then
// decimal digits (and for floats a period and an exponent). Anything else is unconvertible.
bool referenceInteger(const QString &text, long double &value)
{
    const QByteArray t = asciiTrimmed(text).toLatin1();
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        negative = t[i++] == '-';
    if (i >= t.size())
        return false;
    long double v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9')
            return false;
        v = v * 10 + (t[i] - '0');
    }
    value = negative ? -v : v;
    return true;
}

bool referenceFloat(const QString &text, double &value)
{
    // Floats are read by the locale, which also counts Unicode blanks as white space.
    const QByteArray t = text.trimmed().toLatin1();
    if (t.isEmpty())
        return false;
    int i = 0;
    if (t[i] == '+' || t[i] == '-')
        ++i;
    int mantissaDigits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
        ++i;
        ++mantissaDigits;
    }
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            ++i;
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0)
        return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            ++i;
        int expDigits = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            ++i;
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    if (i != t.size())
        return false;
    errno = 0;
    value = std::strtod(t.constData(), nullptr);
    return true;
}

void checkTrimming(const QString &s, const QString &why)
{
    const QString tail = Communication::trimTrailing(s);
    FUZZ_CHECK(s.startsWith(tail), why);
    FUZZ_CHECK(tail.isEmpty() || !blank(tail.back()), why);
    for (int i = tail.size(); i < s.size(); ++i)
        FUZZ_CHECK(blank(s.at(i)), why);
    FUZZ_CHECK(Communication::trimTrailing(tail) == tail, why);

    const QString both = Communication::trimBoth(s);
    FUZZ_CHECK(tail.contains(both), why);
    FUZZ_CHECK(both.isEmpty() || (!blank(both.front()) && !blank(both.back())), why);
    FUZZ_CHECK(Communication::trimBoth(both) == both, why);
    if (!both.isEmpty())
        for (int i = 0; i < s.indexOf(both); ++i)
            FUZZ_CHECK(blank(s.at(i)), why);
}

void checkNumbers(const QString &s, const QString &why)
{
    long double ref = 0;
    const bool refOk = referenceInteger(s, ref);

    qint32 i = -7;
    const bool intOk = Communication::parseInteger(s, i);
    const bool intFits = refOk && ref >= -2147483648.0L && ref <= 2147483647.0L;
    FUZZ_CHECK(intOk == intFits, why + QStringLiteral(" parseInteger %1").arg(intOk));
    if (intOk)
        FUZZ_CHECK(static_cast<long double>(i) == ref, why);
    else
        FUZZ_CHECK(i == -7, why);

    // The count is the low 32 bits of a signed 64-bit reading.
    quint32 u = 7;
    const bool uOk = Communication::parseUnsigned(s, u);
    const bool fits64 = refOk && ref >= -9223372036854775808.0L && ref <= 9223372036854775807.0L;
    FUZZ_CHECK(uOk == fits64, why + QStringLiteral(" parseUnsigned %1").arg(uOk));
    if (uOk) {
        const qint64 wide = static_cast<qint64>(ref);
        FUZZ_CHECK(u == static_cast<quint32>(static_cast<quint64>(wide) & 0xFFFFFFFFu),
                   why + QStringLiteral(" gave %1").arg(u));
    } else {
        FUZZ_CHECK(u == 7, why);
    }

    double d = -7;
    double refD = 0;
    const bool dOk = Communication::parseFloat(s, d);
    const bool refDOk = referenceFloat(s, refD) && std::isfinite(refD);
    if (dOk) {
        // A reading the program accepts is a finite number that the plain reading agrees with.
        FUZZ_CHECK(std::isfinite(d), why);
        FUZZ_CHECK(refDOk, why + QStringLiteral(" parseFloat accepted %1").arg(d));
        FUZZ_CHECK(d == refD, why + QStringLiteral(" %1 != %2").arg(d, 0, 'g', 17).arg(refD, 0, 'g', 17));
    } else {
        FUZZ_CHECK(d == -7, why);
        // Only numbers too small to tell from zero may be refused besides non-numbers.
        FUZZ_CHECK(!refDOk || (refD == 0 || std::fabs(refD) < 2.3e-308),
                   why + QStringLiteral(" parseFloat refused %1").arg(refD));
    }
    // Every integer the program accepts is also a float.
    if (intOk)
        FUZZ_CHECK(dOk && d == double(i), why);
}

void checkMask(const QString &password, const QString &why)
{
    const QString prefix = QStringLiteral(";LA:PW ");
    const QString masked = LineRules::maskSecret(prefix + password);
    if (password.isEmpty())
        FUZZ_CHECK(masked == prefix, why);
    else
        FUZZ_CHECK(masked == prefix + QStringLiteral("********"),
                   why + QStringLiteral(" masked as ") + fuzz::shown(masked));
    // A line with no password command passes unchanged; the argument may itself hold one.
    const QString other = QStringLiteral(";LA:RR ") + password;
    const QString maskedOther = LineRules::maskSecret(other);
    FUZZ_CHECK(maskedOther == other || maskedOther.endsWith(QStringLiteral(" ********")), why);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray raw = fuzz::bytes(data, size);
    // Replies arrive as 8-bit text.
    const QString reply = fromEightBit(raw);
    const QString why = QStringLiteral("text \"%1\"").arg(fuzz::shown(raw));
    checkTrimming(reply, why);
    checkNumbers(reply, why);
    // The number readers see the reply as the transaction layer hands it on.
    checkNumbers(Communication::trimBoth(reply), why);
    // A password is typed by the operator: any text at all.
    checkMask(QString::fromUtf8(raw), why);
    checkMask(reply, why);
    return 0;
}
