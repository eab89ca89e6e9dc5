// Lines received by the simulated laser, one per input line; the first byte picks the model.
#include "FuzzCheck.h"

#include "SimLaserState.h"

namespace {

sim::SimConfig configFor(uchar b)
{
    static const char *const models[] = {"Korvel", "uKorvel", "MiniKorvel", "Vantor-100"};
    sim::SimConfig c;
    c.model = models[b % 4];
    c.attenuator = b & 4;
    if (b & 8)
        c.password = "secret";
    if (b & 16)
        c.cfg.reset();
    c.syncOutput = !(b & 32);
    return c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    sim::SimLaserState laser(configFor(data[0]));
    const QByteArray input = fuzz::bytes(data + 1, size - 1);
    int n = 0;
    for (const QByteArray &line : fuzz::lines(input)) {
        if (++n > 64)
            break;
        const QString why = QStringLiteral("line \"%1\"").arg(fuzz::shown(line));
        const std::optional<QByteArray> reply = laser.handleLine(line);
        // Only a blank line goes unanswered; every answer is one line without its CR.
        FUZZ_CHECK(reply.has_value() == !line.trimmed().isEmpty(), why);
        if (reply) {
            FUZZ_CHECK(!reply->isEmpty(), why);
            FUZZ_CHECK(!reply->contains('\r') && !reply->contains('\n'),
                       why + QStringLiteral(" answered \"%1\"").arg(fuzz::shown(*reply)));
        }
        // A laser that is not enabled never fires.
        FUZZ_CHECK(!laser.firing() || laser.enabled(), why);
        // Time moves on between lines, as it does on the wire.
        laser.tick(0.25);
    }
    return 0;
}
