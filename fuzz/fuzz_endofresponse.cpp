// The end-of-response marker as the user writes it ("#13#10", "OK#13", ...) and the bytes
// derived from it.
#include "FuzzCheck.h"

#include "serial/DVComPort.h"

namespace {

// The derivation read straight from its rules: "#" starts a decimal code, other characters
// are literal; one unconvertible code (empty, not decimal, no byte has it) keeps the text.
QByteArray referenceMarker(const QByteArray &text)
{
    QByteArray raw, digits;
    bool inCode = false, ok = true;
    const auto convert = [&] {
        int value = 0;
        bool good = !digits.isEmpty();
        for (char c : digits) {
            if (c < '0' || c > '9') {
                good = false;
                break;
            }
            value = value * 10 + (c - '0');
            if (value > 255) {
                good = false;
                break;
            }
        }
        if (good)
            raw.append(char(value));
        ok = ok && good;
        digits.clear();
    };
    for (char c : text) {
        if (c == '#') {
            if (inCode)
                convert();
            inCode = true;
        } else if (inCode) {
            digits.append(c);
        } else {
            raw.append(c);
        }
    }
    if (!digits.isEmpty())
        convert();
    return ok ? raw : text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text = fuzz::bytes(data, size);
    const QString why = QStringLiteral("marker \"%1\"").arg(fuzz::shown(text));

    TDVComPort port;
    port.setShowErrors(false);
    port.SetEndOfResponse(text);
    const QByteArray raw = port.EndOfResponseRaw();
    FUZZ_CHECK(port.EndOfResponse() == text, why);
    FUZZ_CHECK(raw == referenceMarker(text), why + QStringLiteral(" gave \"%1\"").arg(fuzz::shown(raw)));
    FUZZ_CHECK(raw.size() <= text.size(), why);
    if (!text.contains('#'))
        FUZZ_CHECK(raw == text, why);
    // Setting the marker never touches the port.
    FUZZ_CHECK(!port.Opened(), why);

    // The derived bytes, set as a marker of their own, stand for themselves as long as they
    // hold no "#".
    if (!raw.contains('#')) {
        TDVComPort again;
        again.SetEndOfResponse(raw);
        FUZZ_CHECK(again.EndOfResponseRaw() == raw, why);
    }
    // Setting the same text twice gives the same bytes; the old marker leaves nothing behind.
    port.SetEndOfResponse(QByteArray("#13"));
    port.SetEndOfResponse(text);
    FUZZ_CHECK(port.EndOfResponseRaw() == raw, why);
    return 0;
}
