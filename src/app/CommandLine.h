#pragma once
// The program's command line. The switches "log" and "data" are introduced by "-" or "/"
// in any letter case; the rest are this platform's additions, written "--name".
#include <QString>
#include <QStringList>

#include "controller/CommandLineOptions.h"

namespace CommandLine {
// args excludes the program name.
CommandLineOptions parse(const QStringList &args);
// True when args holds the switch name after "-" or "/", in any letter case.
bool hasSwitch(const QStringList &args, const QString &name);
QString usage();
// Why a panel without a screen cannot start with these options (nobody could answer its boxes,
// or an option needs a window), or empty; hasControl: a control socket was asked for.
QString headlessProblem(const CommandLineOptions &options, bool hasControl);
} // namespace CommandLine
