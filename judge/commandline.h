#pragma once

#include <QString>
#include <QStringList>

// What may go into a line typed into the command interpreter. Names are
// quoted, so blanks are fine; what a quoted name still cannot carry (a
// quote, a variable sign, a line break) is refused before any script is
// written.
namespace CommandLine {

QString quoted(const QString &word);
bool canCarryName(const QString &name);
bool canCarryFlags(const QString &flags);
QString quotedFlags(const QString &flags);

} // namespace CommandLine
