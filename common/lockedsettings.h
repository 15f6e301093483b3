#pragma once

#include <QString>
#include <QStringList>

// Keys a lab sets once per machine in a system-wide file, the way a kiosk
// locks them: a key that file sets wins over the student's own file and
// over TARNWELL_SETTINGS, both of which the student can write.
namespace LockedSettings {

// Fixed whatever the install prefix; no environment variable moves it.
extern const char systemFile[];

const QStringList &keys();
bool isLocked(const QString &key);

// Why the system file, which exists, cannot be read; empty when it is
// absent or readable. A lab's lock that cannot be read locks nothing, so the
// caller must fail closed.
QString systemFileProblem(const QString &systemFile);

// The value of key: the system file's when the key is locked and that file
// sets it, else the user's (empty when neither sets it).
QString resolve(const QString &key, const QString &userFile, const QString &systemFile);

} // namespace LockedSettings
