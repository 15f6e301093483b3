#pragma once

#include <QString>

// Why the chosen source cannot be judged, or an empty string. A symbolic
// link is followed, but it must end at a regular file no larger than the
// output cap: a FIFO, a device or a directory would hang or flood the judge.
QString sourceUnusable(const QString &path);

// Copies a file, refusing what is not a regular file; returns why it could
// not, naming both files, or an empty string.
QString copyFile(const QString &from, const QString &to);
