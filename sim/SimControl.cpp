/*
 * Parses one text control line and turns it into calls on SimServer, returning a ControlResult
 * with an ok flag, a message to print and a quit flag. applyControl trims the line, splits it into
 * words and dispatches on the first word. Fault commands go through applyFault, and the short
 * aliases (restart, vanish, appear) are rewritten into fault word lists so they pass the same
 * checks. Small helpers parse on/off words and status masks, and describe assembles the one-line
 * state summary that show prints.
 */
#include "SimControl.h"

#include "SimServer.h"

#include <QList>

namespace sim {

namespace {

// Accepts the switch words case-insensitively; any other word, including an empty one, returns
// false and leaves *on untouched, which is how callers detect a missing or bad switch.
bool parseSwitch(const QByteArray &w, bool *on)
{
    const QByteArray l = w.toLower();
    if (l == "on" || l == "1" || l == "true" || l == "yes") {
        *on = true;
        return true;
    }
    if (l == "off" || l == "0" || l == "false" || l == "no") {
        *on = false;
        return true;
    }
    return false;
}

// Reads a mask as "off"/"none" (zero), a "0x" hex number or a decimal number, so "0x0040" and "64"
// both give 64; on a parse failure *mask keeps its old value.
bool parseMask(const QByteArray &w, quint32 *mask)
{
    bool ok = false;
    const QByteArray l = w.toLower();
    if (l == "off" || l == "none") {
        *mask = 0;
        return true;
    }
    const qulonglong v = l.startsWith("0x") ? l.mid(2).toULongLong(&ok, 16) : l.toULongLong(&ok, 10);
    if (ok)
        *mask = quint32(v);
    return ok;
}

// The quit field is always false here, so only applyControl's quit/exit branch ends the simulator.
ControlResult fail(const QString &m)
{
    return {false, m, false};
}
ControlResult done(const QString &m = QStringLiteral("ok"))
{
    return {true, m, false};
}

// Builds the show text: the active fault switches in a fixed order, then device and laser state
// read under the server's lock; the status word appears twice, once in decimal and once as four
// hex digits.
QString describe(SimServer &s)
{
    const SimFaults f = s.faults();
    QStringList on;
    if (f.silent)
        on << "silent";
    if (f.slowMs)
        on << QStringLiteral("slow %1").arg(f.slowMs);
    if (f.garbage == GarbageMode::Before)
        on << "garbage before";
    if (f.garbage == GarbageMode::Instead)
        on << "garbage instead";
    if (f.partial)
        on << "partial";
    if (f.splitCrLf)
        on << QStringLiteral("split %1").arg(f.splitGapMs);
    if (f.byteWise)
        on << QStringLiteral("bytewise %1").arg(f.byteGapMs);
    if (f.crlf)
        on << "crlf";
    if (f.flood)
        on << "flood";
    if (f.doubleReply)
        on << "double";
    if (f.trailing)
        on << "trailing";
    if (f.late)
        on << "late";
    if (f.stopReading)
        on << "stopread";
    if (f.randomProbability > 0)
        on << QStringLiteral("random %1 %2").arg(f.randomProbability).arg(f.randomSeed);
    // Each answer override is listed with its line key; an override that suppresses the reply
    // prints as "none".
    for (auto it = f.answers.constBegin(); it != f.answers.constEnd(); ++it)
        on << QStringLiteral("answer %1 %2")
                  .arg(QString::fromLatin1(it.key()),
                       it.value() ? QString::fromLatin1(*it.value()) : QStringLiteral("none"));
    if (s.vanished())
        on << "vanished";
    const QString path = s.devicePath(); // before withState: the server's lock is not recursive
    return s.withState([&](SimLaserState &st) {
        return QStringLiteral("device %1 model %2 (%3) status %4 (0x%5, forced 0x%6) enabled %7 firing %8 "
                              "SC %9 UC %10 faults: %11")
            .arg(path, QString::fromLatin1(st.config().model), QLatin1String(familyName(st.family())))
            .arg(st.statusWord())
            .arg(st.statusWord(), 4, 16, QLatin1Char('0'))
            .arg(st.forcedStatus(), 4, 16, QLatin1Char('0'))
            .arg(int(st.enabled()))
            .arg(int(st.firing()))
            .arg(st.shotCount())
            .arg(st.userCount())
            .arg(on.isEmpty() ? QStringLiteral("none") : on.join(QStringLiteral(", ")));
    });
}

ControlResult applyFault(SimServer &s, const QList<QByteArray> &w)
{
    // w[0] == "fault"
    if (w.size() < 2)
        return fail(QStringLiteral("fault: name missing"));
    // Fault names match case-insensitively, but the arguments a and b keep their case, which
    // matters for answer texts.
    const QByteArray name = w[1].toLower();
    const QByteArray a = w.size() > 2 ? w[2] : QByteArray();
    const QByteArray b = w.size() > 3 ? w[3] : QByteArray();
    bool on = false;
    // The switch is parsed up front for every fault; only the branches that need one look at
    // haveSwitch.
    const bool haveSwitch = parseSwitch(a, &on);
    const auto needSwitch = [&]() {
        return fail(QStringLiteral("fault %1: on or off expected").arg(QString::fromLatin1(name)));
    };

    // Clearing also brings back a vanished port, so a single "fault off" returns the simulator to
    // a reachable state.
    if (name == "off" || name == "none" || name == "clear") {
        s.clearFaults();
        if (s.vanished())
            s.reappear();
        return done();
    }
    if (name == "silent") {
        if (!haveSwitch)
            return needSwitch();
        s.setSilent(on);
        return done();
    }
    if (name == "partial") {
        if (!haveSwitch)
            return needSwitch();
        s.setPartialReply(on);
        return done();
    }
    if (name == "crlf") {
        if (!haveSwitch)
            return needSwitch();
        s.setCrLf(on);
        return done();
    }
    if (name == "flood") {
        if (!haveSwitch)
            return needSwitch();
        s.setFlood(on);
        return done();
    }
    if (name == "double") {
        if (!haveSwitch)
            return needSwitch();
        s.setDoubleReply(on);
        return done();
    }
    if (name == "trailing" || name == "extra") {
        if (!haveSwitch)
            return needSwitch();
        s.setTrailingBytes(on);
        return done();
    }
    if (name == "late") {
        if (!haveSwitch)
            return needSwitch();
        s.setLateReply(on);
        return done();
    }
    if (name == "stopread" || name == "stop-reading") {
        if (!haveSwitch)
            return needSwitch();
        s.setStopReading(on);
        return done();
    }
    if (name == "split" || name == "bytewise") {
        if (!haveSwitch)
            return needSwitch();
        bool okGap = true;
        // Without a gap argument, split uses 20 ms and bytewise 1 ms; a gap that is not a whole
        // number, or is negative, is refused before any setter runs.
        const int gap = b.isEmpty() ? (name == "split" ? 20 : 1) : b.toInt(&okGap);
        if (!okGap || gap < 0)
            return fail(QStringLiteral("fault %1: bad gap").arg(QString::fromLatin1(name)));
        if (name == "split")
            s.setSplitCrLf(on, gap);
        else
            s.setByteWise(on, gap);
        return done();
    }
    // Slow takes a number rather than a switch: "off" means zero delay, and "0" has the same
    // effect.
    if (name == "slow") {
        if (a.toLower() == "off") {
            s.setSlowReplies(0);
            return done();
        }
        bool okMs = false;
        const int ms = a.toInt(&okMs);
        if (!okMs || ms < 0)
            return fail(QStringLiteral("fault slow: milliseconds or off expected"));
        s.setSlowReplies(ms);
        return done();
    }
    if (name == "garbage") {
        // "on" is accepted as a synonym for instead.
        const QByteArray m = a.toLower();
        if (m == "before")
            s.setGarbage(GarbageMode::Before);
        else if (m == "instead" || m == "on")
            s.setGarbage(GarbageMode::Instead);
        else if (m == "off")
            s.setGarbage(GarbageMode::Off);
        else
            return fail(QStringLiteral("fault garbage: before, instead or off expected"));
        return done();
    }
    if (name == "random") {
        if (a.toLower() == "off") {
            s.setRandomFaults(0);
            return done();
        }
        bool okP = false, okSeed = true;
        const double p = a.toDouble(&okP);
        // The seed defaults to 1 when omitted; the probability must lie in 0..1 inclusive, so
        // "random 1" gives every reply one random fault.
        const quint32 seed = b.isEmpty() ? 1u : b.toUInt(&okSeed);
        if (!okP || p < 0 || p > 1 || !okSeed)
            return fail(QStringLiteral("fault random: probability 0..1 [seed] or off expected"));
        s.setRandomFaults(p, seed);
        return done();
    }
    // a is the line key as sent without ";LA:" (e.g. "SS?"); the reply text is everything from the
    // third argument on, rejoined with single spaces, so "fault answer ID? A B" answers "A B".
    if (name == "answer") {
        if (a.isEmpty() || b.isEmpty())
            return fail(QStringLiteral("fault answer: LINE TEXT|empty|none|off expected"));
        const QByteArray text = w.mid(3).join(' ');
        // The keywords off, none and empty are compared case-insensitively against the whole text,
        // so a text that merely contains one of them is sent as it is.
        const QByteArray word = text.toLower();
        if (word == "off")
            s.clearAnswer(a);
        else if (word == "none")
            s.setAnswer(a, std::nullopt);
        else
            s.setAnswer(a, word == "empty" ? QByteArray() : text);
        return done();
    }
    if (name == "restart") {
        s.restart();
        return done();
    }
    // "vanish off" reports the path, because the reappeared port gets a new device path.
    if (name == "vanish") {
        if (a.toLower() == "off") {
            QString e;
            if (!s.reappear(&e))
                return fail(QStringLiteral("reappear failed: %1").arg(e));
            return done(QStringLiteral("reappeared at %1").arg(s.devicePath()));
        }
        s.vanish();
        return done(QStringLiteral("vanished"));
    }
    return fail(QStringLiteral("unknown fault \"%1\"").arg(QString::fromLatin1(name)));
}

} // namespace

ControlResult applyControl(SimServer &s, const QByteArray &rawLine)
{
    // Blank lines and lines starting with '#' succeed with no message, so scripts of control lines
    // may carry comments.
    const QByteArray line = rawLine.trimmed();
    if (line.isEmpty() || line.startsWith('#'))
        return {true, QString(), false};
    // simplified() collapses whitespace runs, so w has at least one word here and none of its
    // words is empty.
    const QList<QByteArray> w = line.simplified().split(' ');
    const QByteArray cmd = w[0].toLower();

    if (cmd == "quit" || cmd == "exit")
        return {true, QString(), true};
    if (cmd == "help" || cmd == "?")
        return done(controlHelp());
    if (cmd == "fault" || cmd == "faults")
        return applyFault(s, w);
    // These aliases build the same word list that a "fault" line would, so they behave exactly
    // like the long form.
    if (cmd == "restart")
        return applyFault(s, {"fault", "restart"});
    if (cmd == "vanish")
        return applyFault(s, {"fault", "vanish"});
    if (cmd == "appear" || cmd == "reappear")
        return applyFault(s, {"fault", "vanish", "off"});
    if (cmd == "status") {
        const QByteArray sub = w.size() > 1 ? w[1].toLower() : QByteArray();
        // "status force off" and "status clear" both zero the forced mask; any other force
        // argument must parse as a mask.
        if (sub == "clear" || (sub == "force" && w.size() > 2 && w[2].toLower() == "off")) {
            s.forceStatus(0);
            return done();
        }
        quint32 mask = 0;
        if (sub == "force" && w.size() > 2 && parseMask(w[2], &mask)) {
            s.forceStatus(mask);
            return done();
        }
        if (sub.isEmpty())
            return done(QStringLiteral("status %1").arg(s.statusWord()));
        return fail(QStringLiteral("status: force MASK | force off | clear expected"));
    }
    if (cmd == "pace") {
        bool on = false;
        if (w.size() < 2 || !parseSwitch(w[1], &on))
            return fail(QStringLiteral("pace: on or off expected"));
        s.setPacing(on);
        return done();
    }
    if (cmd == "tick") {
        bool on = false;
        if (w.size() > 1 && parseSwitch(w[1], &on)) {
            s.setAutoTick(on);
            return done();
        }
        bool okS = false;
        // A number advances simulated time by that many seconds in one step; a missing or negative
        // value fails.
        const double sec = w.size() > 1 ? w[1].toDouble(&okS) : 0;
        if (!okS || sec < 0)
            return fail(QStringLiteral("tick: on, off or seconds expected"));
        s.tick(sec);
        return done();
    }
    if (cmd == "send") {
        // The laser line is cut from the trimmed original rather than rebuilt from the simplified
        // words, so its internal spacing reaches execute unchanged.
        const int sp = line.indexOf(' ');
        if (sp < 0)
            return fail(QStringLiteral("send: line expected"));
        return done(QString::fromLatin1(s.execute(line.mid(sp + 1).trimmed())));
    }
    if (cmd == "show" || cmd == "state")
        return done(describe(s));
    return fail(QStringLiteral("unknown command \"%1\" (try help)").arg(QString::fromLatin1(cmd)));
}

// The grammar text is kept apart from the parsers above, so a new command or argument also needs
// its line here.
QString controlHelp()
{
    return QStringLiteral(
        "Control commands (stdin of korvel-sim, one per line; --fault \"NAME ARGS\" on the command line):\n"
        "  fault silent on|off          read lines, never answer (nothing is handled)\n"
        "  fault slow MS|off            wait MS milliseconds before each reply\n"
        "  fault garbage before|instead|off\n"
        "                               random bytes (NUL and 0xFF among them, no CR) before\n"
        "                               the reply, or instead of it (then a CR)\n"
        "  fault partial on|off         replies without their CR\n"
        "  fault split on|off [GAP]     reply+CR in one write, LF GAP ms later (default 20)\n"
        "  fault bytewise on|off [GAP]  every byte in its own write, GAP ms apart (default 1)\n"
        "  fault crlf on|off            replies end with CR LF instead of CR\n"
        "  fault flood on|off           endless bytes without CR (about 6 kB/s) until off\n"
        "  fault double on|off          every reply sent twice\n"
        "  fault trailing on|off        a few bytes without CR after each reply's CR\n"
        "  fault late on|off            a reply goes out only when the next line arrived\n"
        "  fault stopread on|off        stop draining the port (the panel's writes back up)\n"
        "  fault random P [SEED]|off    each reply gets one random fault with probability P\n"
        "  fault answer LINE TEXT       answer LINE (without \";LA:\", e.g. SS?) with TEXT instead\n"
        "                               of the laser's value; TEXT empty: an empty reply, none:\n"
        "                               no reply at all, off: the laser's own answer again\n"
        "  fault restart                power cycle: settings, enable, locks back to power-up\n"
        "  fault vanish                 close the pty and remove the links (adapter pulled)\n"
        "  fault vanish off | appear    a new pty (new device path), links made again\n"
        "  fault off                    all of the above off, forced status cleared\n"
        "  status force MASK|off        OR MASK (0x.. or decimal) into the status word; fault\n"
        "                               bits 0x0040..0x0200 drop enable and block EN/FL\n"
        "  status clear                 same as status force off\n"
        "  pace on|off                  57600 8E1 pacing both ways (about 191 us a character)\n"
        "  tick on|off|SECONDS          real-time ticking on/off, or advance simulated time\n"
        "  send LINE                    handle LINE as if received and print the reply\n"
        "  show                         device path, status word, counters, faults\n"
        "  help                         this text\n"
        "  quit                         end the simulator\n");
}

} // namespace sim
