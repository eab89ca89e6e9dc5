#pragma once
// The options of one simulated Korvel-family laser: identity, fitted options and initial
// settings. Everything here is chosen once when the laser is built (command line of
// korvel-sim, or a test); run-time behaviour is switched through SimServer's fault API.
#include <QByteArray>
#include <QList>
#include <optional>

namespace sim {

// The family decides which mnemonics the laser offers, as on the real lasers.
enum class Family { Auto, Base, Micro, Mini, Vantor };

struct SimConfig {
    // Model text in the identity reply, sent as given (the six accepted ones are "Korvel",
    // "uKorvel", "MicroKorvel", "MiniKorvel", "miniKorvel", "Vantor-100"; any other text is
    // allowed for tests).
    QByteArray model = "Korvel";
    // Company field. "DV" is what the panel shows as the maker's name "Drevant";
    // any other text makes the panel show "Unknown".
    QByteArray company = "DV";
    // Serial number field, sent as given (text, so a test can send "12a4").
    QByteArray serial = "1234";
    // Firmware version; empty means the family's default ("1.2.3" base, "2.10" small).
    QByteArray firmware;
    // FPGA version, only in the base family's reply ("firmware-fpga").
    QByteArray fpga = "4.5.6.7";
    // When set, the "ID?" reply is exactly this text (may be empty or odd).
    std::optional<QByteArray> idReply;
    // Family override; Auto derives it from the model text (exact names first, then a
    // case-insensitive match, otherwise the base family).
    Family family = Family::Auto;

    // Heater modules fitted: bit n set = "Hn?" answers 1. -1 = the family's default
    // (base: heaters 1 and 2; small models: heater 0).
    int heaterMask = -1;
    // Attenuator fitted ("AT?" non-zero on the base model, "AT:EN?" 1 on the others).
    bool attenuator = false;
    // Configuration word of the small models ("CFG?"); bit 0 = enhanced energy mode.
    // std::nullopt: the laser answers "?" (no CFG). The base model always answers "?".
    std::optional<int> cfg = 1;
    // Small models: sync output selection offered ("SY?" answers a number, else "?").
    bool syncOutput = true;
    // Laser password; empty = no lock ("PW?" answers "?"). Otherwise "PW?" answers 0 until
    // "PW <password>" was received, then 1.
    QByteArray password;
    // Lines applied at power-up, after the defaults, before anything is received, e.g.
    // "RR 20", "DC:MAX 8", "DC 12" (values are stored as given: no clamping, so a test can
    // make a set point exceed its maximum). Mnemonic paths as on the wire, no prefix.
    QList<QByteArray> initialSettings;
    // Shot counter at power-up (a real laser keeps it in EEPROM).
    quint64 initialShotCount = 0;
    // Ambient temperature in degrees C; heaters start here.
    double ambient = 25.0;
    // Seed of the random jitter of measured values (and of garbage bytes in the server).
    quint32 seed = 1;
};

Family familyForModel(const QByteArray &model);
const char *familyName(Family f);

} // namespace sim
