#pragma once

#include <QString>
#include <QStringList>

// Temporary folders named for the process that made them
// ("<prefix><pid>-XXXXXX"), so that a later run can tell a folder whose
// maker was killed from one still in use, and remove it.
namespace OwnedFolders {

// A QTemporaryDir template under parent carrying this process's id.
QString pattern(const QString &parent, const QString &prefix);

// The folders under parent named by pattern() whose process has ended,
// oldest change first.
QStringList abandoned(const QString &parent, const QString &prefix);

// Removes abandoned(parent, prefix); a folder that cannot be removed is
// left for a later run.
void removeAbandoned(const QString &parent, const QString &prefix);

} // namespace OwnedFolders
