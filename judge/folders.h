#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// Removes a folder and everything in it, however deep: one folder open at a
// time and names relative to it, so no path grows past the system's limit.
// Symbolic links are removed, never followed, also one in the folder's
// place. True when it is gone.
bool removeTree(const QString &path);

// Removes everything in a folder, as removeTree does, and keeps the folder.
// True when it is there and empty.
bool emptyFolder(const QString &path);

// A folder a judging keeps for all its tests (what names it in a message):
// made in parent from pattern the first time, emptied every time after.
// Empty when all is well, else why not.
QString emptyKeptFolder(std::unique_ptr<QTemporaryDir> &folder, const QString &parent,
    const QString &pattern, const QString &what);

// A temporary folder a compile, a program or a validator wrote in: removed
// with removeTree, since what it left may nest past the path limit, and
// never by QTemporaryDir, which would follow a link in the folder's place.
void dropTree(std::unique_ptr<QTemporaryDir> &folder);

// The KiB left on the disk holding folder when it is full: less room than
// needed bytes and a run's margin besides; nullopt when there is room, or
// when it cannot be told.
std::optional<qint64> fullDiskKib(const QString &folder, qint64 needed = 0);
