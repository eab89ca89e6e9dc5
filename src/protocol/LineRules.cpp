/*
 * Splits a line into commands at ";", CR or LF and finds each command's mnemonic after blanks and
 * an optional "LA:" or "LC:" prefix; the emission checks and password masking work on those
 * positions, while problemWith checks the line as a whole.
 */
#include "protocol/LineRules.h"

#include <QRegularExpression>

namespace {

// The mask has a fixed length, so it gives away nothing of the password's length.
const QString Masked = QStringLiteral("********");

// One command of a line: where its mnemonic starts (after blanks and a prefix) and ends.
struct Command {
    qsizetype head = 0;
    qsizetype headEnd = 0;
    qsizetype end = 0;
};

bool isSeparator(QChar c)
{
    return c == QLatin1Char(';') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// The commands of a line in order; a prefix "LA:" or "LC:" belongs to none.
template <typename Visit>
void forEachCommand(const QString &line, Visit visit)
{
    qsizetype start = 0;
    // "<=" also visits the empty text after a final separator: "EN 1;" gives "EN 1" and then an
    // empty command at 5..5, and an empty line gives one empty command.
    while (start <= line.size()) {
        qsizetype end = start;
        while (end < line.size() && !isSeparator(line.at(end)))
            ++end;
        Command c;
        c.end = end;
        c.head = start;
        while (c.head < end && isBlank(line.at(c.head)))
            ++c.head;
        const QStringView rest = QStringView(line).mid(c.head, end - c.head);
        if (rest.startsWith(QLatin1String("LA:"), Qt::CaseInsensitive) ||
            rest.startsWith(QLatin1String("LC:"), Qt::CaseInsensitive)) {
            // The prefix is three characters: " la: FL 1" leaves head on "FL".
            c.head += 3;
            while (c.head < end && isBlank(line.at(c.head)))
                ++c.head;
        }
        c.headEnd = c.head;
        while (c.headEnd < end && !isBlank(line.at(c.headEnd)))
            ++c.headEnd;
        visit(c);
        start = end + 1;
    }
}

bool switchesOn(const QString &line, bool enableCounts)
{
    bool on = false;
    forEachCommand(line, [&](const Command &c) {
        const QString head = line.mid(c.head, c.headEnd - c.head).toUpper();
        const bool fire = head.startsWith(QLatin1String("FL"));
        const bool enable = head.startsWith(QLatin1String("EN"));
        // Queries such as "FL?" never count; "EN" counts only when enableCounts is true.
        if ((!fire && !(enable && enableCounts)) || head.contains(QLatin1Char('?')))
            return;
        bool number = false;
        const double v = line.mid(c.headEnd, c.end - c.headEnd).trimmed().toDouble(&number);
        // Only the exact mnemonic with the number 0 switches off: "FL 0.0" is off, while "FL" with
        // no argument and "FLX 0" are on. One "on" command makes the whole line on.
        const bool switchesOff = (head == QLatin1String("EN") || head == QLatin1String("FL")) && number && v == 0;
        on = on || !switchesOff;
    });
    return on;
}

} // namespace

namespace LineRules {

bool startsEmission(const QString &line)
{
    return switchesOn(line, true);
}

bool startsFiring(const QString &line)
{
    return switchesOn(line, false);
}

QString maskSecret(const QString &line)
{
    // Everything after the first password command's mnemonic goes: a password may itself hold
    // a ";" or a line break, and what follows it on the line is worth less than the password.
    qsizetype secret = -1;
    forEachCommand(line, [&](const Command &c) {
        // Only the first command whose text starts with "PW" is masked.
        if (secret >= 0 ||
            !QStringView(line).mid(c.head, c.end - c.head).startsWith(QLatin1String("PW"), Qt::CaseInsensitive))
            return;
        // after runs to the line's end, past later separators.
        QStringView after = QStringView(line).mid(c.head + 2);
        if (after.startsWith(QLatin1Char('?')))
            return;
        if (after.startsWith(QLatin1Char(' ')))
            after = after.mid(1);
        // "PW" with nothing after it keeps its line unchanged. For ";LA:PW secret;EN 1", head is 4
        // and secret is 6, which gives ";LA:PW ********".
        if (!after.isEmpty())
            secret = c.head + 2;
    });
    if (secret < 0)
        return line;
    return line.left(secret) + QLatin1Char(' ') + Masked;
}

QString problemWith(const QString &line)
{
    if (line.trimmed().isEmpty())
        return QStringLiteral("the line is blank; the laser answers no blank line");
    // The length counts UTF-16 code units.
    if (line.size() > MaxLineChars)
        return QStringLiteral("the line has %1 characters; the laser takes at most %2")
            .arg(line.size())
            .arg(MaxLineChars);
    for (const QChar c : line) {
        // Anything above 0xFF lies outside Latin-1.
        if (c.unicode() > 0xFF)
            return QStringLiteral("the line holds \"%1\", which the laser's 8-bit text does not have").arg(c);
    }
    return QString();
}

} // namespace LineRules
