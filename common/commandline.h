#pragma once

#include <QString>
#include <QStringList>

// What may go into a line typed into the command interpreter. A name from
// outside (a package's file, a test, a folder, a student's source) is data:
// it stands in a line only when this gate shows that the interpreter cannot
// read any of it as syntax: no quote, no variable sign, no operator or
// escape, no control character. Every line the judge builds passes its
// names through canCarryName; a name that fails is refused, never mended.
namespace CommandLine {

bool canCarryName(const QString &name);
// The characters canCarryName refuses, for messages that list them.
QString refusedCharacters();
bool canCarryFlags(const QString &flags);
QString quoted(const QString &word);

} // namespace CommandLine
