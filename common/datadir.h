#pragma once

#include <QString>
#include <QStringList>

// Where the built-in test data and statements are: database/ below the
// folder the program was started from, as a source checkout has it, else
// the installed share/tarnwell/database beside the program's bin/.
namespace DataDir {

// The folders tried, in order.
QStringList candidates(const QString &startDir, const QString &programDir);

// The first candidate that exists; the first of all when none does, so that
// later messages name the usual place.
QString locate(const QString &startDir, const QString &programDir);

// Says that no candidate exists, naming each.
QString notFoundMessage(const QString &startDir, const QString &programDir);

} // namespace DataDir
