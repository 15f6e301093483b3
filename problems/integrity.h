#pragma once

#include <QString>

// The MD5 digest of a file's bytes as stored, in lower-case hex, or an empty
// string when it cannot be read, which then matches no expected digest.
QString md5OfFile(const QString &path);

bool digestMatches(const QString &path, const QString &expectedDigest);
