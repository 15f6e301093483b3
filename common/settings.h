#pragma once

#include <QString>

// What a lab may change without rebuilding: the exercise password, the work
// directory and the folder that collects results. They live in an INI file,
// by default the user's Tarnwell/tarnwell.ini; TARNWELL_SETTINGS names
// another file instead. A key the system-wide file sets wins over both
// (see LockedSettings).
namespace Settings {

QString workDir();
// Never true while the system file exists but cannot be read.
bool passwordMatches(const QString &password);
// "fallback" skips the namespaces and confines programs the simpler way.
QString sandboxMode();
// The ids a grading's jobs run their programs as, in the fallback under
// root: "FIRST-LAST", as the file has it; empty for the default range.
QString jobIds();
// The file a key's value is read from, to name it when the value is wrong.
QString fileOf(const QString &key);
// What keeps the lab's locks from being read; empty when nothing does.
QString lockProblem();
// Empty when results are not collected.
QString resultsDir();
// The folder of the problem set to offer, absolute; empty for the built-in
// problems.
QString problemSet();

// The lab's file sets the problem set, or cannot be read: the student may
// not choose one.
bool problemSetLocked();
// Keeps the student's choice of set (a folder, absolute) in their own
// settings file. Empty when kept, else why not.
QString chooseProblemSet(const QString &folder);

// Reads the locked keys from path instead of the system-wide file. Only a
// caller inside the program can move it: tests do, with a file of their own.
void useSystemFile(const QString &path);

} // namespace Settings
