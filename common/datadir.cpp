#include "common/datadir.h"

#include <QDir>
#include <QFileInfo>

// The install rules pass the way from the program's folder to the data when
// the install folders differ from the usual ones.
#ifndef TARNWELL_DATA_FROM_BIN
#define TARNWELL_DATA_FROM_BIN "../share/tarnwell/database"
#endif

namespace DataDir {

QStringList candidates(const QString &startDir, const QString &programDir)
{
    return { QDir::cleanPath(startDir + QStringLiteral("/database")),
        QDir::cleanPath(programDir + QLatin1Char('/') + QLatin1String(TARNWELL_DATA_FROM_BIN)) };
}

QString locate(const QString &startDir, const QString &programDir)
{
    const QStringList tried = candidates(startDir, programDir);
    for (const QString &folder : tried) {
        if (QFileInfo(folder).isDir())
            return folder;
    }
    return tried.first();
}

QString notFoundMessage(const QString &startDir, const QString &programDir)
{
    const QStringList tried = candidates(startDir, programDir);
    return QStringLiteral("The test data folder was not found: Tarnwell looked for \"%1\" and "
                          "for \"%2\". Please contact TA or teacher for help.")
        .arg(tried.at(0), tried.at(1));
}

} // namespace DataDir
