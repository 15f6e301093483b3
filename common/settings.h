#pragma once

#include <QString>

// The two things a lab may change without rebuilding: the exercise password
// and the work directory. They live in an INI file, by default the user's
// Tarnwell/tarnwell.ini; TARNWELL_SETTINGS names another file instead.
namespace Settings {

QString filePath();
QString workDir();
bool passwordMatches(const QString &password);
// "fallback" skips the namespaces and confines programs the simpler way.
QString sandboxMode();

} // namespace Settings
