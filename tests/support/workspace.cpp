#include "workspace.h"

#include "common/lockedsettings.h"
#include "common/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

Workspace::Workspace()
{
    previousCurrent = QDir::currentPath();
    previousSettings = qgetenv("TARNWELL_SETTINGS");
    previousData = qgetenv("XDG_DATA_HOME");

    QDir(root()).mkpath(QStringLiteral("database"));
    const QDir shipped(sourceTree() + QStringLiteral("/database"));
    for (const QString &name : shipped.entryList({ QStringLiteral("*.txt") }, QDir::Files))
        QFile::copy(shipped.filePath(name), database() + QLatin1Char('/') + name);

    setSetting(QStringLiteral("workDir"), work());
    qputenv("TARNWELL_SETTINGS", settingsFile().toLocal8Bit());
    // A student's own tests are kept in their data folder, never the real one's.
    qputenv("XDG_DATA_HOME", data().toLocal8Bit());
    // A lab's system file on this machine must not steer the tests.
    Settings::useSystemFile(systemSettingsFile());
    QDir::setCurrent(root());
}

Workspace::~Workspace()
{
    Settings::useSystemFile(QString::fromLatin1(LockedSettings::systemFile));
    QDir::setCurrent(previousCurrent);
    if (previousSettings.isNull())
        qunsetenv("TARNWELL_SETTINGS");
    else
        qputenv("TARNWELL_SETTINGS", previousSettings);
    if (previousData.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", previousData);
}

void Workspace::setSetting(const QString &key, const QString &value)
{
    QSettings settings(settingsFile(), QSettings::IniFormat);
    settings.setValue(key, value);
}

QString Workspace::writeFile(const QString &relativePath, const QByteArray &content)
{
    const QString path = root() + QLatin1Char('/') + relativePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
    return path;
}

QByteArray Workspace::readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString Workspace::sourceTree()
{
    return QStringLiteral(TARNWELL_SOURCE_DIR);
}
