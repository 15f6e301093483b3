#pragma once

#include <QFile>
#include <QString>

// Every file the judge owns is removed this way: only if it is there, and a
// removal that fails is no reason to stop.
inline void removeIfPresent(const QString &path)
{
    if (QFile::exists(path))
        QFile::remove(path);
}
