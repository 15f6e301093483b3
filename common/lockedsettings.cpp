#include "common/lockedsettings.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {

// An unquoted comma makes QSettings read a list; a path may hold one.
QString text(const QSettings &settings, const QString &key)
{
    const QVariant value = settings.value(key);
    if (value.type() == QVariant::StringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

} // namespace

namespace LockedSettings {

const char systemFile[] = "/etc/xdg/Tarnwell/tarnwell.ini";

const QStringList &keys()
{
    static const QStringList locked = {
        QStringLiteral("passwordSha256"),
        QStringLiteral("workDir"),
        QStringLiteral("problemSet"),
        QStringLiteral("resultsDir"),
        QStringLiteral("sandbox"),
        QStringLiteral("jobIds"),
    };
    return locked;
}

bool isLocked(const QString &key)
{
    return keys().contains(key);
}

QString systemFileProblem(const QString &systemFile)
{
    if (!QFileInfo::exists(systemFile))
        return QString();
    QFile file(systemFile);
    if (file.open(QIODevice::ReadOnly))
        return QString();
    return QStringLiteral("Cannot read the lab's settings file %1: %2")
        .arg(systemFile, file.errorString());
}

// A key the system file sets wins even when its value is empty: the lab
// then locks the built-in default.
QString resolve(const QString &key, const QString &userFile, const QString &systemFile)
{
    if (isLocked(key)) {
        const QSettings system(systemFile, QSettings::IniFormat);
        if (system.contains(key))
            return text(system, key);
    }
    return text(QSettings(userFile, QSettings::IniFormat), key);
}

} // namespace LockedSettings
