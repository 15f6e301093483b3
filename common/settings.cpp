#include "common/settings.h"

#include "common/fileops.h"
#include "common/hostdefaults.h"
#include "common/lockedsettings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// SHA-256 of the exercise password "EXAM07_IN_LABS", the password every lab
// starts with. Only digests are kept, so the settings file holds no password.
const char defaultPasswordSha256[]
    = "b75d92483ad9828e446e57056715e074792acd30b8ccf7276c96cfe353640e80";

QString settingsPath()
{
    const QString chosen = qEnvironmentVariable("TARNWELL_SETTINGS");
    if (!chosen.isEmpty())
        return chosen;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Tarnwell/tarnwell.ini");
}

QString systemSettingsPath = QString::fromLatin1(LockedSettings::systemFile);

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QSettings writes its file in a way that hides a failed last write, so
// it writes a scratch copy, which is checked to hold every key and the new
// value before it replaces the file the one checked way. Empty when
// written, else why not.
QString writeSetting(const QString &path, const QString &key, const QString &value)
{
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/tarnwell-settings-XXXXXX"));
    if (!scratch.isValid())
        return QStringLiteral("cannot make a folder in %1: %2")
            .arg(QDir::tempPath(), scratch.errorString());
    const QString copy = scratch.filePath(QStringLiteral("tarnwell.ini"));
    const QByteArray old = fileBytes(path);
    QString failed = old.isEmpty() ? QString() : writeWholeFile(copy, old);
    if (!failed.isEmpty())
        return failed;
    QStringList keys = QSettings(path, QSettings::IniFormat).allKeys() << key;
    {
        QSettings changed(copy, QSettings::IniFormat);
        changed.setValue(key, value);
    }
    const QSettings written(copy, QSettings::IniFormat);
    keys.removeDuplicates();
    if (written.allKeys().size() != keys.size() || written.value(key).toString() != value)
        return QStringLiteral("cannot write %1: its scratch copy in %2 came out short")
            .arg(path, QDir::tempPath());
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("cannot make the folder %1").arg(QFileInfo(path).absolutePath());
    return writeWholeFile(path, fileBytes(copy));
}

QString value(const QString &key, const QString &fallback)
{
    const QString stored = LockedSettings::resolve(key, settingsPath(), systemSettingsPath);
    return stored.isEmpty() ? fallback : stored;
}

// A leading ~ means the home folder, and the result is absolute.
QString absoluteFolder(QString chosen)
{
    if (chosen == QLatin1String("~") || chosen.startsWith(QLatin1String("~/")))
        chosen = QDir::homePath() + chosen.mid(1);
    return QDir::cleanPath(QDir(chosen).absolutePath());
}

} // namespace

namespace Settings {

// A work directory from the settings is made absolute once, here: the
// judge changes its current directory to it, and a relative name would then
// point somewhere else.
QString workDir()
{
    const QString chosen = value(QStringLiteral("workDir"), QString());
    if (chosen.isEmpty())
        return HostDefaults::defaultWorkDir();
    return absoluteFolder(chosen);
}

QString resultsDir()
{
    const QString chosen = value(QStringLiteral("resultsDir"), QString());
    return chosen.isEmpty() ? QString() : absoluteFolder(chosen);
}

QString problemSet()
{
    const QString chosen = value(QStringLiteral("problemSet"), QString());
    return chosen.isEmpty() ? QString() : absoluteFolder(chosen);
}

bool problemSetLocked()
{
    if (!LockedSettings::systemFileProblem(systemSettingsPath).isEmpty())
        return true;
    const QSettings system(systemSettingsPath, QSettings::IniFormat);
    return system.contains(QStringLiteral("problemSet"));
}

QString chooseProblemSet(const QString &folder)
{
    if (problemSetLocked())
        return QStringLiteral("The lab's settings file %1 fixes the problem set.")
            .arg(systemSettingsPath);
    const QString failed = writeSetting(settingsPath(), QStringLiteral("problemSet"), folder);
    return failed.isEmpty() ? QString()
                            : QStringLiteral("Cannot write the settings file: %1.").arg(failed);
}

void useSystemFile(const QString &path)
{
    systemSettingsPath = path;
}

QString sandboxMode()
{
    return value(QStringLiteral("sandbox"), QStringLiteral("auto")).trimmed().toLower();
}

QString jobIds()
{
    return value(QStringLiteral("jobIds"), QString()).trimmed();
}

QString fileOf(const QString &key)
{
    if (LockedSettings::isLocked(key)
        && QSettings(systemSettingsPath, QSettings::IniFormat).contains(key))
        return systemSettingsPath;
    return settingsPath();
}

QString lockProblem()
{
    return LockedSettings::systemFileProblem(systemSettingsPath);
}

bool passwordMatches(const QString &password)
{
    if (!lockProblem().isEmpty())
        return false;
    const QByteArray expected
        = value(QStringLiteral("passwordSha256"), QString::fromLatin1(defaultPasswordSha256))
              .trimmed()
              .toLower()
              .toLatin1();
    const QByteArray given
        = QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256).toHex();
    return given == expected;
}

} // namespace Settings
