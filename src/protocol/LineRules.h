#pragma once
// What a protocol line says about itself, read the way the laser reads it: a line may hold
// several commands separated by ";" or a line break, each with or without the ";LA:" or
// ";LC:" prefix, in any letter case.
#include <QString>

namespace LineRules {

// The longest line the panel hands to the laser, CR LF not counted. The program's own lines
// are under 30 characters (";LA:QD 0.0000010", ";LA:PW " and a password); 128 leaves room for
// a few commands joined by ";" and stays within a small controller's line buffer.
constexpr int MaxLineChars = 128;

// A line that switches the laser on or starts emission ("EN" or "FL" with any argument but the
// number 0; queries excepted).
bool startsEmission(const QString &line);
// A line that starts emission ("FL" with any argument but 0): what a Stop must not leave behind.
bool startsFiring(const QString &line);

// Replaces the argument of every password command ("PW", however prefixed, spaced or cased;
// "PW?" is a query and stays) with asterisks, so that a password never reaches the log, the
// terminal or a client.
QString maskSecret(const QString &line);

// Why the laser could not take this line from a client, or empty when it can: blank, too
// long, or holding a character outside its 8-bit text.
QString problemWith(const QString &line);

} // namespace LineRules
