#include "common/settings.h"

#include "common/hostdefaults.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace {

// SHA-256 of the exercise password "EXAM07_IN_LABS", the password every lab
// starts with. Only digests are kept, so the settings file holds no password.
const char defaultPasswordSha256[] =
    "b75d92483ad9828e446e57056715e074792acd30b8ccf7276c96cfe353640e80";

QString settingsPath()
{
    const QString chosen = qEnvironmentVariable("TARNWELL_SETTINGS");
    if (!chosen.isEmpty())
        return chosen;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Tarnwell/tarnwell.ini");
}

QString value(const QString &key, const QString &fallback)
{
    const QSettings settings(settingsPath(), QSettings::IniFormat);
    const QString stored = settings.value(key).toString();
    return stored.isEmpty() ? fallback : stored;
}

} // namespace

namespace Settings {

QString filePath()
{
    return settingsPath();
}

// A work directory from the settings is made absolute once, here: the
// judge changes its current directory to it, and a relative name would then
// point somewhere else.
QString workDir()
{
    QString chosen = value(QStringLiteral("workDir"), QString());
    if (chosen.isEmpty())
        return HostDefaults::defaultWorkDir();
    if (chosen == QLatin1String("~") || chosen.startsWith(QLatin1String("~/")))
        chosen = QDir::homePath() + chosen.mid(1);
    return QDir::cleanPath(QDir(chosen).absolutePath());
}

QString sandboxMode()
{
    return value(QStringLiteral("sandbox"), QStringLiteral("auto")).trimmed().toLower();
}

bool passwordMatches(const QString &password)
{
    const QByteArray expected =
        value(QStringLiteral("passwordSha256"), QString::fromLatin1(defaultPasswordSha256))
            .trimmed()
            .toLower()
            .toLatin1();
    const QByteArray given =
        QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256).toHex();
    return given == expected;
}

} // namespace Settings
