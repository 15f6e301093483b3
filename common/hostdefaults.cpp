#include "common/hostdefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

// The install rules pass the way from the program's folder to the
// interpreter's when the install folders differ from the usual ones.
#ifndef TARNWELL_LIBEXEC_FROM_BIN
#define TARNWELL_LIBEXEC_FROM_BIN "../libexec/tarnwell"
#endif

namespace HostDefaults {

#ifdef Q_OS_WIN

QString defaultCompilerPath()
{
    return QStringLiteral("C://MinGW/bin/gcc.exe");
}
QString compilerPickerDir()
{
    return QStringLiteral("C://MinGW/bin/");
}
QString compilerPickerFilter()
{
    return QStringLiteral("Executable (*.exe) ;; All file (*.*) ");
}
QString compilerName()
{
    return QStringLiteral("gcc.exe");
}
QString interpreterProgram()
{
    return QStringLiteral("cmd.exe");
}
QString defaultWorkDir()
{
    return QStringLiteral("C://temp");
}

#else

QString defaultCompilerPath()
{
    return QStringLiteral("/usr/bin/gcc");
}
QString compilerPickerDir()
{
    return QStringLiteral("/usr/bin/");
}
// Programs here carry no ".exe", and "*.*" would hide every name without a dot.
QString compilerPickerFilter()
{
    return QStringLiteral("Executable (*) ;; All file (*) ");
}
QString compilerName()
{
    return QStringLiteral("gcc");
}

// Our own interpreter lies beside the program in the build tree and in
// libexec/tarnwell once installed; it is never looked up through PATH, so
// nothing on PATH can stand in for it.
QString interpreterProgram()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    const QString beside = programDir + QStringLiteral("/tarnwell-cmd");
    if (QFileInfo::exists(beside))
        return beside;
    return QDir::cleanPath(programDir + QLatin1Char('/') + QLatin1String(TARNWELL_LIBEXEC_FROM_BIN)
        + QStringLiteral("/tarnwell-cmd"));
}

// A folder of the user's own, not a shared one such as /tmp where anyone
// could plant files under the names the judge uses.
QString defaultWorkDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/tarnwell/work");
}

#endif

} // namespace HostDefaults
