/*
 * Simulates the laser's line interpreter and its physical state. The constructor registers a
 * handler table for ";LA:" and bare lines and another for ";LC:" lines; each entry holds an
 * optional query, an optional command and an optional predicate saying whether the family and
 * fitted options offer it. handleLine parses a line and dispatches into these lambdas, which read
 * and write the shared values_ map, lock flags and counters. tick advances simulated time,
 * counting shots and moving temperatures toward targets, and powerCycle returns settings and locks
 * to power-up while keeping the counters; forced fault bits are applied before each line and tick.
 */
#include "SimLaserState.h"

#include <QList>
#include <algorithm>
#include <cmath>

namespace sim {

namespace {
constexpr char kServiceCode[] = "30952";
constexpr char kDeviceCode[] = "4061739";
constexpr char kAtten[] = "ATTEN"; // attenuator position ("AT" base, "AT:AP" small models)
constexpr double kHeaterTau = 8.0; // s, heater approach time constant
constexpr double kBodyTau = 20.0;  // s, diode / resonator / FET temperature time constant

QByteArray ok()
{
    return QByteArrayLiteral("OK");
}
QByteArray err()
{
    return QByteArrayLiteral("ERR");
}
QByteArray unknown()
{
    return QByteArrayLiteral("?");
}

// Exponential approach: from 25 toward 35 with dt 8 s and tau 8 s gives 25 + 10 * (1 - e^-1),
// about 31.32; for a positive dt the result never passes the target.
double approach(double from, double to, double dt, double tau)
{
    return from + (to - from) * (1.0 - std::exp(-dt / tau));
}
} // namespace

// family_ is fixed here: an explicit family wins, and Auto derives it from the model text.
SimLaserState::SimLaserState(const SimConfig &config)
    : config_(config), family_(config.family == Family::Auto ? familyForModel(config.model) : config.family),
      rng_(config.seed)
{
    shots_ = config_.initialShotCount;
    userShots_ = 0;
    for (double &t : heaterTemp_)
        t = config_.ambient;
    diodeTemp_ = config_.ambient;
    // Resonator and FET start at the same offsets above ambient that tick settles them to while
    // idle, so an idle laser reads steady from the start.
    resTemp_ = config_.ambient + 5.0;
    fetTemp_ = config_.ambient + 3.0;
    // Tables before defaults works because the handlers only look values_ up when called; the bin
    // snapshot below needs the defaults and initial settings already in values_.
    buildTables();
    loadDefaults();
    std::map<QByteArray, double> snapshot;
    for (const QByteArray &p : binPaths())
        snapshot[p] = values_[p];
    // All seven bins start as copies of the power-up settings, so recalling an unsaved bin
    // restores those values.
    bins_.assign(7, snapshot);
}

// ---------------------------------------------------------------------------------------------
// Defaults and tables

void SimLaserState::loadDefaults()
{
    // Clearing first drops any key a command created, so a power cycle returns to exactly the
    // defaults plus the initial settings.
    values_.clear();
    const std::pair<const char *, double> defaults[] = {
        {"RR", 10.0},        {"RR:MAX", 100.0}, {"RR:MIN", 1.0},     {"DC", 5.0},
        {"DC:MAX", 10.0},    {"DC:MIN", 0.5},   {"DW", 0.0002},      {"DW:MAX", 0.0005},
        {"DW:MIN", 0.00001}, {"QD", 0.000001},  {"QD:MAX", 0.00001}, {"QD:MIN", 0.0000001},
        {"QE", 1},           {"QW", 10},        {"QT", 0},           {"DE", 0},
        {"DN", 1},           {"PM", 0},         {"BC", 10},          {"DT", 0},
        {"SY", 0},           {"EM", 0},         {kAtten, 50.0},      {"H0:SP", 35.0},
        {"H1:SP", 40.0},     {"H2:SP", 45.0},
    };
    for (const auto &d : defaults)
        values_[d.first] = d.second;
    // Initial settings from the configuration: stored as given, without clamping.
    for (const QByteArray &raw : config_.initialSettings) {
        QByteArray line = raw.trimmed();
        if (line.startsWith(";LA:"))
            line = line.mid(4);
        const int sp = line.indexOf(' ');
        // A line with no space, or with one at position 0, carries no value and is skipped, as is
        // a non-numeric value; "DC:MAX 8" stores 8 under "DC:MAX".
        if (sp <= 0)
            continue;
        QByteArray path = line.left(sp).toUpper();
        bool okNum = false;
        const double v = line.mid(sp + 1).trimmed().toDouble(&okNum);
        if (!okNum)
            continue;
        // Service-window paths store under the keys the limit queries read, e.g. "RR:CAL:MAX 50"
        // sets "RR:MAX"; unlike the live CAL command, the set point is not pulled inside the new
        // limit.
        if (path.endsWith(":CAL:MAX"))
            path = path.left(path.size() - 8) + ":MAX";
        else if (path.endsWith(":CAL:MIN"))
            path = path.left(path.size() - 8) + ":MIN";
        else if (path.endsWith(":CAL:SP"))
            path = path.left(path.size() - 7) + ":SP";
        if (path == "AT" || path == "AT:AP")
            path = kAtten;
        // SC and UC go to the counters rather than values_, because their queries read the
        // counters.
        if (path == "SC")
            shots_ = quint64(v);
        else if (path == "UC")
            userShots_ = quint64(v);
        else
            values_[path] = v;
    }
}

// The settings a bin saves and restores: set points and modes, but no limits and no heater set
// points.
std::vector<QByteArray> SimLaserState::binPaths() const
{
    return {"RR", "DC", "DW", "PM", "BC", "DT", "SY", "EM", "QD", "QE", "QW", "QT", "DE", "DN", kAtten};
}

// Query and command of a path share one Handler; offered is replaced only when given, so
// registering the second direction without a predicate keeps the one from the first.
void SimLaserState::addQuery(const QByteArray &path, std::function<QByteArray()> q, std::function<bool()> offered)
{
    Handler &h = laTable_[path];
    h.query = std::move(q);
    if (offered)
        h.offered = std::move(offered);
}

void SimLaserState::addCommand(const QByteArray &path, std::function<QByteArray(const QByteArray &)> c,
                               std::function<bool()> offered)
{
    Handler &h = laTable_[path];
    h.command = std::move(c);
    if (offered)
        h.offered = std::move(offered);
}

void SimLaserState::addNumeric(const QByteArray &path, const Numeric &n, std::function<bool()> offered)
{
    numerics_[path] = n;
    addQuery(
        path, [this, path]() { return fmt(values_[path], numerics_[path].decimals); }, offered);
    addCommand(
        path,
        [this, path](const QByteArray &arg) -> QByteArray {
            const auto v = parseNumber(arg);
            if (!v)
                return err();
            const Numeric &rule = numerics_[path];
            // Rules with negative decimals round the argument first, so "PM 1.4" stores 1.
            double x = rule.decimals < 0 ? std::round(*v) : *v;
            // Limits are read from values_ when the command runs, so a changed RR:MAX affects the
            // next "RR" without rebuilding the table.
            const double lo = rule.minPath.isEmpty() ? rule.lo : values_[rule.minPath];
            const double hi = rule.maxPath.isEmpty() ? rule.hi : values_[rule.maxPath];
            if (x < lo || x > hi) {
                if (!rule.clamp)
                    return err();
                // When the rule clamps, the upper bound is raised to lo if the limits cross, which
                // keeps std::clamp's precondition; e.g. with MIN 5 and MAX 2, a value of 9 stores
                // 5.
                x = std::clamp(x, lo, std::max(lo, hi));
            }
            values_[path] = x;
            return ok();
        },
        offered);
}

void SimLaserState::addLimit(const QByteArray &path, int decimals, std::function<bool()> offered)
{
    // "RR:MAX?" reads the limit; "RR:CAL:MAX v" (service window) sets it. Same for MIN.
    addQuery(
        path, [this, path, decimals]() { return fmt(values_[path], decimals); }, offered);
    // The path is split at its first colon, so "DC:MAX" yields the base "DC" and the command path
    // "DC:CAL:MAX".
    const int colon = path.indexOf(':');
    const QByteArray base = path.left(colon);
    const QByteArray which = path.mid(colon + 1);
    addCommand(
        base + ":CAL:" + which,
        [this, path, base, which](const QByteArray &arg) -> QByteArray {
            const auto v = parseNumber(arg);
            // Negative limits are refused; a new limit is not checked against the opposite limit.
            if (!v || *v < 0)
                return err();
            values_[path] = *v;
            // Keep the set point inside the new limits.
            if (which == "MAX" && values_[base] > *v)
                values_[base] = *v;
            if (which == "MIN" && values_[base] < *v)
                values_[base] = *v;
            return ok();
        },
        offered);
}

void SimLaserState::buildTables()
{
    // These predicates run on each line, not at registration.
    const auto base = [this]() { return isBase(); };
    const auto small = [this]() { return !isBase(); };

    // Identity and locks --------------------------------------------------------------------
    addQuery("ID", [this]() { return idReply(); });
    addQuery("SEC", [this]() { return QByteArray(serviceUnlocked_ ? "1" : "0"); });
    addCommand("SEC", [this](const QByteArray &arg) -> QByteArray {
        // A wrong code locks again, because the flag takes the result of the comparison; the
        // argument is compared untrimmed.
        serviceUnlocked_ = arg == kServiceCode;
        return serviceUnlocked_ ? ok() : err();
    });
    const auto hasPassword = [this]() { return !config_.password.isEmpty(); };
    addQuery(
        "PW", [this]() { return QByteArray(pwUnlocked_ ? "1" : "0"); }, hasPassword);
    addCommand(
        "PW",
        [this](const QByteArray &arg) -> QByteArray {
            // A wrong password locks again in the same way, and the replies are texts rather than
            // OK or ERR.
            pwUnlocked_ = arg == config_.password;
            return pwUnlocked_ ? QByteArrayLiteral("Laser Unsecured") : QByteArrayLiteral("Incorrect Password");
        },
        hasPassword);
    addCommand("EC", [this](const QByteArray &arg) -> QByteArray {
        const auto v = parseNumber(arg);
        // The bound keeps the value within int before the conversion.
        if (!v || std::fabs(*v) > 2147483647.0)
            return err();
        echo_ = int(*v);
        return ok();
    });
    addCommand("SAV", [this](const QByteArray &arg) -> QByteArray {
        // SAV with no argument switches saving on, as does any non-zero number.
        if (arg.trimmed().isEmpty()) {
            eepromSaving_ = true;
            return ok();
        }
        const auto v = parseNumber(arg);
        if (!v)
            return err();
        eepromSaving_ = *v != 0;
        return ok();
    });

    // Operating settings and limits ---------------------------------------------------------
    Numeric rr;
    rr.decimals = 1;
    rr.minPath = "RR:MIN";
    rr.maxPath = "RR:MAX";
    addNumeric("RR", rr);
    addLimit("RR:MAX", 1);
    addLimit("RR:MIN", 1);
    Numeric dc;
    dc.decimals = 2;
    dc.minPath = "DC:MIN";
    dc.maxPath = "DC:MAX";
    addNumeric("DC", dc);
    addLimit("DC:MAX", 2);
    addLimit("DC:MIN", 2);
    Numeric dw;
    dw.decimals = 7;
    dw.minPath = "DW:MIN";
    dw.maxPath = "DW:MAX";
    addNumeric("DW", dw);
    addLimit("DW:MAX", 7);
    addLimit("DW:MIN", 7);
    Numeric qd;
    qd.decimals = 7;
    qd.minPath = "QD:MIN";
    qd.maxPath = "QD:MAX";
    addNumeric("QD", qd, base);
    addLimit("QD:MAX", 7, base);
    addLimit("QD:MIN", 7, base);

    // Index rules take whole numbers 0..hi and reject anything outside, so PM with index(2)
    // accepts 0, 1 and 2 and answers ERR to 3.
    const auto index = [](double hi) {
        Numeric n;
        n.decimals = -1;
        n.lo = 0;
        n.hi = hi;
        n.clamp = false;
        return n;
    };
    // Count rules take whole numbers lo..65535, so BC with count(1) refuses 0.
    const auto count = [](double lo) {
        Numeric n;
        n.decimals = -1;
        n.lo = lo;
        n.hi = 65535;
        n.clamp = false;
        return n;
    };
    addNumeric("QE", index(1), base);
    addNumeric("QW", count(0), base);
    addNumeric("QT", index(1), base);
    addNumeric("DE", index(1), base);
    addNumeric("DN", count(1), base);
    addNumeric("PM", index(2));
    addNumeric("BC", count(1));
    addNumeric("DT", index(1));
    // The base family always offers SY; small models offer it only when the sync output option is
    // set.
    addNumeric("SY", index(3), [this]() { return isBase() || config_.syncOutput; });
    addNumeric("EM", index(1), small);

    // Attenuator: "AT" on the base model (the presence test reads it as a whole number, so a
    // whole position is sent without decimals), "AT:EN" / "AT:AP" on the others.
    const auto atText = [this]() {
        const double v = values_[kAtten];
        // A whole position prints without decimals, so 50 gives "50" while 37.5 gives "37.50".
        return v == std::floor(v) ? QByteArray::number(qint64(v)) : fmt(v, 2);
    };
    const auto setAtten = [this](const QByteArray &arg) -> QByteArray {
        // Without an attenuator the setter answers "?", although its table entry is offered.
        if (!config_.attenuator)
            return unknown();
        const auto v = parseNumber(arg);
        if (!v)
            return err();
        // Positions outside 0..100 are clamped rather than refused.
        values_[kAtten] = std::clamp(*v, 0.0, 100.0);
        return ok();
    };
    addQuery(
        "AT", [this, atText]() { return config_.attenuator ? atText() : QByteArray("0"); }, base);
    addCommand("AT", setAtten, base);
    addQuery(
        "AT:EN", [this]() { return QByteArray(config_.attenuator ? "1" : "0"); }, small);
    addQuery(
        "AT:AP", [this]() { return fmt(values_[kAtten], 2); }, [this]() { return !isBase() && config_.attenuator; });
    addCommand("AT:AP", setAtten, small);
    // The predicate requires cfg to hold a value, and handleLine checks it before calling the
    // query, so the dereference always has a value.
    addQuery(
        "CFG", [this]() { return QByteArray::number(*config_.cfg); },
        [this]() { return !isBase() && config_.cfg.has_value(); });

    // Heaters -------------------------------------------------------------------------------
    for (int i = 0; i < 3; ++i) {
        const QByteArray h = "H" + QByteArray::number(i);
        const auto present = [this, i]() { return heaterPresent(i); };
        // The presence query is offered for every index 0..2 and answers 0 for an absent heater,
        // whose temperature and set point answer "?".
        addQuery(h, [this, i]() { return QByteArray(heaterPresent(i) ? "1" : "0"); });
        addQuery(
            h + ":TP", [this, i]() { return fmt(heaterTemp_[i] + jitter(0.03), 2); }, present);
        const QByteArray sp = h + ":SP";
        addQuery(
            sp, [this, sp]() { return fmt(values_[sp], 1); }, present);
        const auto setSp = [this, sp](const QByteArray &arg) -> QByteArray {
            const auto v = parseNumber(arg);
            // Set points outside -20..120 are refused rather than clamped; "Hn:CAL:SP" shares this
            // setter.
            if (!v || *v < -20 || *v > 120)
                return err();
            values_[sp] = *v;
            return ok();
        };
        addCommand(sp, setSp, present);
        addCommand(h + ":CAL:SP", setSp, present);
    }

    // Enable and fire -----------------------------------------------------------------------
    addQuery("EN", [this]() { return QByteArray(enabled_ ? "1" : "0"); });
    addCommand("EN", [this](const QByteArray &arg) -> QByteArray {
        const auto v = parseNumber(arg);
        if (!v)
            return err();
        // Disabling always succeeds and stops firing, even while a fault or lock is active.
        if (*v == 0) {
            enabled_ = false;
            firing_ = false;
            return ok();
        }
        if (faultActive() || passwordLocked())
            return err();
        enabled_ = true;
        // Enabling also ends the sleep entered through ";LC:SL".
        sleeping_ = false;
        return ok();
    });
    addQuery("FL", [this]() { return QByteArray(firing_ ? "1" : "0"); });
    addCommand("FL", [this](const QByteArray &arg) -> QByteArray {
        const auto v = parseNumber(arg);
        if (!v)
            return err();
        if (*v == 0) {
            firing_ = false;
            return ok();
        }
        if (!enabled_ || faultActive())
            return err();
        firing_ = true;
        shotPhase_ = 1.0; // the first pulse leaves at once
        const int pm = int(values_["PM"]);
        // PM 1 fires one shot, PM 2 a burst of BC shots (at least one), and any other mode runs
        // until stopped (-1); PM 2 with BC 10 stops in tick after ten shots.
        shotsLeft_ = pm == 1 ? 1 : pm == 2 ? std::max(1, int(values_["BC"])) : -1;
        return ok();
    });

    // Bins ----------------------------------------------------------------------------------
    const auto binArg = [this](const QByteArray &arg) -> int {
        const auto v = parseNumber(arg);
        // Bin numbers must be whole and within 0..maxBin().
        if (!v || *v != std::floor(*v) || *v < 0 || *v > maxBin())
            return -1;
        return int(*v);
    };
    addCommand("SV", [this, binArg](const QByteArray &arg) -> QByteArray {
        const int n = binArg(arg);
        if (n < 0)
            return err();
        for (const QByteArray &p : binPaths())
            bins_[size_t(n)][p] = values_[p];
        return ok();
    });
    addCommand("RC", [this, binArg](const QByteArray &arg) -> QByteArray {
        const int n = binArg(arg);
        if (n < 0)
            return err();
        // Recalled values are written without checking the current limits.
        for (const auto &kv : bins_[size_t(n)])
            values_[kv.first] = kv.second;
        firing_ = false;
        return ok();
    });

    // Counters ------------------------------------------------------------------------------
    addQuery("SC", [this]() { return QByteArray::number(quint32(shots_)); });
    // The argument is ignored.
    addCommand("SC:CL", [this](const QByteArray &) {
        shots_ = 0;
        return ok();
    });
    addQuery("UC", [this]() { return QByteArray::number(quint32(userShots_)); });
    addCommand("UC", [this](const QByteArray &arg) -> QByteArray {
        const auto v = parseNumber(arg);
        // The counter is 32 bits wide, as its query shows.
        if (!v || *v < 0 || *v > 4294967295.0)
            return err();
        userShots_ = quint64(*v);
        return ok();
    });

    // Measured values -----------------------------------------------------------------------
    addQuery("BV", [this]() { return fmt((enabled_ ? 48.0 : 47.6) + jitter(0.05), 2); });
    addQuery("AB:BSET", [this]() { return fmt(48.0, 2); });
    addQuery("FV", [this]() { return fmt(12.0 + jitter(0.02), 2); });
    addQuery("AB:FDRO", [this]() { return fmt((firing_ ? 0.62 : 0.45) + jitter(0.01), 2); });
    addQuery("AB:FDRA", [this]() { return fmt(11.8 + jitter(0.02), 2); });
    addQuery("AB:FSOU", [this]() { return fmt(0.12 + jitter(0.005), 2); });
    addQuery("FT", [this]() { return fmt(fetTemp_ + jitter(0.05), 2); });
    // The measured current follows the DC set point only while firing, with a jitter of up to 0.5
    // %.
    addQuery("IM", [this]() { return fmt(firing_ ? values_["DC"] * (1.0 + jitter(0.005)) : 0.0, 2); });
    addQuery(
        "TA", [this]() { return fmt(diodeTemp_ + jitter(0.05), 2); }, base);
    addQuery(
        "TB", [this]() { return fmt(resTemp_ + jitter(0.05), 2); }, base);
    addQuery(
        "TR", [this]() { return fmt(diodeTemp_ + jitter(0.05), 2); }, small);
    // The status word is sent as a signed 32-bit decimal number.
    addQuery("SS", [this]() { return QByteArray::number(qint32(statusWord())); });

    // ";LC:" lines ----------------------------------------------------------------------------
    lcTable_["SEC"].command = [this](const QByteArray &arg) -> QByteArray {
        deviceCode_ = arg == kDeviceCode;
        return deviceCode_ ? ok() : err();
    };
    lcTable_["XL"].command = [](const QByteArray &) { return ok(); };
    lcTable_["SL"].command = [this](const QByteArray &) {
        sleeping_ = true;
        enabled_ = false;
        firing_ = false;
        return ok();
    };
}

// ---------------------------------------------------------------------------------------------
// Lines

std::optional<QByteArray> SimLaserState::handleLine(const QByteArray &line)
{
    // Blank lines get no reply at all, not "?".
    if (line.trimmed().isEmpty())
        return std::nullopt;
    // Forced fault bits clear enable and firing before the line runs, so a query right after
    // forcing a fault already reads them off.
    applyFaults();
    QByteArray body = line;
    const std::map<QByteArray, Handler> *table = &laTable_;
    if (body.startsWith(";LA:")) {
        body = body.mid(4);
    } else if (body.startsWith(";LC:")) {
        body = body.mid(4);
        table = &lcTable_;
    }
    // Only the first space separates mnemonic from argument; the argument keeps any further spaces
    // and its case.
    const int sp = body.indexOf(' ');
    QByteArray head = sp < 0 ? body : body.left(sp);
    const QByteArray arg = sp < 0 ? QByteArray() : body.mid(sp + 1);
    const bool isQuery = head.endsWith('?');
    if (isQuery)
        head.chop(1);
    // Mnemonics match case-insensitively, so "rr?" reads RR.
    head = head.toUpper();
    const auto it = table->find(head);
    if (it == table->end())
        return unknown();
    const Handler &h = it->second;
    // An unknown path, a path its predicate withholds and a missing direction all answer "?";
    // "RR:MAX 5" finds only a query and gets "?".
    if (h.offered && !h.offered())
        return unknown();
    if (isQuery)
        return h.query ? h.query() : unknown();
    return h.command ? h.command(arg) : unknown();
}

std::optional<double> SimLaserState::parseNumber(const QByteArray &arg) const
{
    bool okNum = false;
    const double v = arg.trimmed().toDouble(&okNum);
    // Infinite and NaN texts count as non-numbers, so "inf" gets ERR.
    if (!okNum || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QByteArray SimLaserState::fmt(double v, int decimals) const
{
    // Negative decimals print a rounded integer, halves away from zero: 2.5 gives "3".
    if (decimals < 0)
        return QByteArray::number(qint64(std::llround(v)));
    return QByteArray::number(v, 'f', decimals);
}

double SimLaserState::jitter(double amplitude)
{
    // Each call draws from rng_, so the jitter sequence depends on the order of queries.
    std::uniform_real_distribution<double> d(-amplitude, amplitude);
    return d(rng_);
}

QByteArray SimLaserState::idReply() const
{
    if (config_.idReply)
        return *config_.idReply;
    QByteArray fw = config_.firmware;
    if (fw.isEmpty())
        fw = isBase() ? "1.2.3" : "2.10";
    QByteArray versions = isBase() ? fw + "-" + config_.fpga : fw;
    return config_.company + "," + config_.model + "," + config_.serial + "," + versions;
}

QList<QByteArray> SimLaserState::mnemonics() const
{
    QList<QByteArray> out;
    // Keys come out sorted and include mnemonics this configuration does not offer, as well as the
    // ":CAL:" command paths.
    for (const auto &kv : laTable_)
        out << kv.first;
    return out;
}

// ---------------------------------------------------------------------------------------------
// State

bool SimLaserState::passwordLocked() const
{
    return !config_.password.isEmpty() && !pwUnlocked_;
}

bool SimLaserState::heaterPresent(int n) const
{
    int mask = config_.heaterMask;
    // The default mask is 0b110 (heaters 1 and 2) for the base family and 0b001 (heater 0)
    // otherwise; indexes outside 0..2 are never present.
    if (mask < 0)
        mask = isBase() ? 0b110 : 0b001;
    return n >= 0 && n < 3 && (mask & (1 << n));
}

double SimLaserState::heaterSetPoint(int n) const
{
    const auto it = values_.find("H" + QByteArray::number(n) + ":SP");
    return it == values_.end() ? 0.0 : it->second;
}

double SimLaserState::value(const QByteArray &path) const
{
    // Both attenuator mnemonics read the one stored position; an unknown path reads 0.
    const auto it = values_.find(path == "AT" || path == "AT:AP" ? QByteArray(kAtten) : path);
    return it == values_.end() ? 0.0 : it->second;
}

void SimLaserState::setValue(const QByteArray &path, double v)
{
    // Stored without any range check, as with the initial settings.
    values_[path == "AT" || path == "AT:AP" ? QByteArray(kAtten) : path] = v;
}

quint32 SimLaserState::statusWordRaw() const
{
    quint32 s = 0;
    if (enabled_)
        s |= Status::Enabled;
    if (firing_)
        s |= Status::Firing;
    const auto v = [this](const char *p) {
        const auto it = values_.find(p);
        return it == values_.end() ? 0.0 : it->second;
    };
    if (v("DT") == 1)
        s |= Status::DiodeExtTrig;
    if (isBase()) {
        if (v("QE") == 1)
            s |= Status::QSwitchEnabled;
        if (v("QT") == 1)
            s |= Status::QSwitchExtTrig;
        // On the base family, DC above half of DC:MAX counts as high power; the defaults DC 5 and
        // DC:MAX 10 give low power.
        s |= v("DC") > v("DC:MAX") / 2 ? Status::HighPower : Status::LowPower;
    } else {
        // Small models report high power only with configuration bit 0 set and EM at 1.
        const bool enhanced = config_.cfg && (*config_.cfg & 1) && v("EM") == 1;
        s |= enhanced ? Status::HighPower : Status::LowPower;
    }
    const bool fault = (forced_ & Status::FaultMask) != 0;
    if (!fault && !passwordLocked())
        s |= Status::OkToEnable;
    if (enabled_ && !fault)
        s |= Status::OkToFire;
    // Forced bits are ORed in last, so a forced mask can show bits the state itself would not set.
    return s | forced_;
}

quint32 SimLaserState::statusWord() const
{
    return statusWordRaw();
}

void SimLaserState::setForcedStatus(quint32 mask)
{
    forced_ = mask;
    // Applied at once, so forcing a fault drops enable and firing without waiting for the next
    // line or tick.
    applyFaults();
}

void SimLaserState::applyFaults()
{
    if (forced_ & Status::FaultMask) {
        enabled_ = false;
        firing_ = false;
    }
}

void SimLaserState::tick(double seconds)
{
    // Zero, negative and NaN steps do nothing; the negated comparison also catches NaN.
    if (!(seconds > 0))
        return;
    applyFaults();
    if (firing_) {
        // Shots accumulate as rate times time with the fraction carried: RR 10 and a 0.25 s step
        // from 0 count 2 shots and keep 0.5; after FL the phase starts at 1.0, so the first step
        // counts at least one.
        shotPhase_ += std::max(0.0, values_["RR"]) * seconds;
        // A huge step of time or rate must not overflow the count: no run fires more than this.
        const double whole = std::floor(shotPhase_);
        const bool countable = whole >= 0 && whole < 1e18;
        quint64 n = countable ? quint64(whole) : (whole >= 1e18 ? quint64(1e18) : 0);
        shotPhase_ = countable ? shotPhase_ - whole : 0.0;
        // Single shots and bursts clip the count to the shots left and stop firing when none
        // remain.
        if (shotsLeft_ >= 0) {
            n = std::min<quint64>(n, quint64(shotsLeft_));
            shotsLeft_ -= int(n);
            if (shotsLeft_ == 0)
                firing_ = false;
        }
        shots_ += n;
        userShots_ += n;
    }
    for (int i = 0; i < 3; ++i) {
        // Absent heaters drift back to ambient.
        const double target = heaterPresent(i) ? heaterSetPoint(i) : config_.ambient;
        heaterTemp_[i] = approach(heaterTemp_[i], target, seconds, kHeaterTau);
    }
    const double a = config_.ambient;
    // Targets above ambient: the diode gains 1 when enabled and 4 more when firing, the resonator
    // sits 5 up (6 firing), the FET 3 up (13 firing).
    diodeTemp_ = approach(diodeTemp_, a + (enabled_ ? 1.0 : 0.0) + (firing_ ? 4.0 : 0.0), seconds, kBodyTau);
    resTemp_ = approach(resTemp_, a + 5.0 + (firing_ ? 1.0 : 0.0), seconds, kBodyTau);
    fetTemp_ = approach(fetTemp_, a + 3.0 + (firing_ ? 10.0 : 0.0), seconds, kBodyTau);
}

void SimLaserState::powerCycle()
{
    // The counters are saved because loadDefaults would otherwise overwrite them from SC or UC
    // initial settings.
    const quint64 shots = shots_, user = userShots_;
    loadDefaults();
    shots_ = shots;
    userShots_ = user;
    enabled_ = false;
    firing_ = false;
    shotsLeft_ = -1;
    shotPhase_ = 0;
    serviceUnlocked_ = false;
    pwUnlocked_ = false;
    deviceCode_ = false;
    sleeping_ = false;
    // Bins, forced status bits and temperatures are left as they were.
    eepromSaving_ = true;
    echo_ = 0;
}

} // namespace sim
