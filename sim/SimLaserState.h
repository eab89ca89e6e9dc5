#pragma once
// SimLaserState: the inner working of one simulated laser, without any I/O.
//
// handleLine() takes one received line (without CR LF, with or without the ";LA:" / ";LC:"
// prefix) and returns the reply text without its CR; tick() moves simulated time (counters,
// single shot and burst ends, heater and diode temperatures). Every mnemonic path has one
// handler in a table (laTable_ for ";LA:" and unprefixed lines, lcTable_ for ";LC:" lines).
//
// Replies:
//   query              the value as decimal text ("10.0", "1", "4294967295", "25.03")
//   accepted command   "OK"
//   refused command    "ERR" (laser locked, not ok to enable/fire, bad argument, bad bin,
//                      wrong service code); a wrong password answers "Incorrect Password",
//                      a right one "Laser Unsecured"
//   unknown path, query not offered by this model or option, command not offered,
//   query of a command-only path or command on a query-only path: "?"
//
// Not thread-safe: SimServer guards it with its mutex.
#include "SimConfig.h"

#include <QByteArray>
#include <QList>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <vector>

namespace sim {

// Status word bits, one per tile of the panel.
namespace Status {
constexpr quint32 Enabled = 0x0001;
constexpr quint32 Firing = 0x0002;
constexpr quint32 QSwitchEnabled = 0x0004;
constexpr quint32 DiodeExtTrig = 0x0008;
constexpr quint32 QSwitchExtTrig = 0x0010;
constexpr quint32 ShutterClosed = 0x0020;
constexpr quint32 ExtInterlock = 0x0040;
constexpr quint32 DiodeTempFault = 0x0080;
constexpr quint32 ElectTempFault = 0x0100;
constexpr quint32 PowerFail = 0x0200;
constexpr quint32 OkToEnable = 0x0400;
constexpr quint32 OkToFire = 0x0800;
constexpr quint32 LowPower = 0x1000;  // small models: "Normal Energy"
constexpr quint32 HighPower = 0x2000; // small models: "Enh. Energy"
constexpr quint32 FaultMask = ExtInterlock | DiodeTempFault | ElectTempFault | PowerFail;
} // namespace Status

class SimLaserState {
public:
    explicit SimLaserState(const SimConfig &config = SimConfig());
    SimLaserState(const SimLaserState &) = delete;
    SimLaserState &operator=(const SimLaserState &) = delete;

    // One received line (CR/LF already removed). std::nullopt: no reply (a blank line).
    std::optional<QByteArray> handleLine(const QByteArray &line);
    // Moves simulated time on by `seconds` (>= 0).
    void tick(double seconds);
    // Power cycle: settings, enable, firing, locks and forced bits back to power-up values.
    // Bins, the shot and user counters and the temperatures survive (as in a real laser).
    void powerCycle();

    const SimConfig &config() const { return config_; }
    Family family() const { return family_; }
    bool isBase() const { return family_ == Family::Base; }
    QByteArray idReply() const;

    quint32 statusWord() const;
    // Status bits ORed into the word; fault bits among them (0x03C0) act as real faults:
    // they drop enable and firing and block "EN 1" / "FL 1".
    void setForcedStatus(quint32 mask);
    quint32 forcedStatus() const { return forced_; }

    bool enabled() const { return enabled_; }
    bool firing() const { return firing_; }
    quint32 shotCount() const { return quint32(shots_); }
    quint32 userCount() const { return quint32(userShots_); }
    bool serviceUnlocked() const { return serviceUnlocked_; }
    bool passwordLocked() const;
    bool deviceCodeAccepted() const { return deviceCode_; }
    bool sleeping() const { return sleeping_; }
    bool eepromSaving() const { return eepromSaving_; }
    double heaterTemp(int n) const { return heaterTemp_[n]; }
    double heaterSetPoint(int n) const;
    bool heaterPresent(int n) const;
    // A stored numeric setting or limit by path ("RR", "DC:MAX", "H0:SP"); 0 when unknown.
    double value(const QByteArray &path) const;
    void setValue(const QByteArray &path, double v); // no clamping, no checks
    // Bin contents (0..6), by setting path.
    std::map<QByteArray, double> bin(int n) const { return bins_.at(size_t(n)); }
    // Paths with a handler (for --help and tests).
    QList<QByteArray> mnemonics() const;

private:
    struct Handler {
        std::function<bool()> offered;                         // null = always
        std::function<QByteArray()> query;                     // null = not a query
        std::function<QByteArray(const QByteArray &)> command; // null = not a command; arg may be empty
    };
    // A numeric setting stored in values_ under its path.
    struct Numeric {
        int decimals = 0;      // reply format; -1 = whole number
        double lo = 0, hi = 0; // fixed range when minPath/maxPath are empty
        QByteArray minPath, maxPath;
        bool clamp = true; // out of range: clamp (true) or refuse (false)
    };

    void buildTables();
    void addNumeric(const QByteArray &path, const Numeric &n, std::function<bool()> offered = {});
    void addLimit(const QByteArray &path, int decimals, std::function<bool()> offered = {});
    void addQuery(const QByteArray &path, std::function<QByteArray()> q, std::function<bool()> offered = {});
    void addCommand(const QByteArray &path, std::function<QByteArray(const QByteArray &)> c,
                    std::function<bool()> offered = {});
    void loadDefaults();
    QByteArray fmt(double v, int decimals) const;
    double jitter(double amplitude);
    bool faultActive() const { return (statusWordRaw() & Status::FaultMask) != 0; }
    quint32 statusWordRaw() const;
    void applyFaults();
    int maxBin() const { return isBase() ? 6 : 4; }
    std::vector<QByteArray> binPaths() const;
    std::optional<double> parseNumber(const QByteArray &arg) const;

    SimConfig config_;
    Family family_;
    std::map<QByteArray, Handler> laTable_;
    std::map<QByteArray, Handler> lcTable_;
    std::map<QByteArray, Numeric> numerics_;
    std::map<QByteArray, double> values_;
    std::vector<std::map<QByteArray, double>> bins_;
    std::mt19937 rng_;

    bool enabled_ = false;
    bool firing_ = false;
    int shotsLeft_ = -1; // -1 = continuous
    double shotPhase_ = 0;
    quint64 shots_ = 0;
    quint64 userShots_ = 0;
    quint32 forced_ = 0;
    bool serviceUnlocked_ = false;
    bool pwUnlocked_ = false;
    bool deviceCode_ = false;
    bool sleeping_ = false;
    bool eepromSaving_ = true;
    int echo_ = 0;
    double heaterTemp_[3];
    double diodeTemp_; // TA / TR
    double resTemp_;   // TB
    double fetTemp_;   // FT
};

} // namespace sim
