#include "common/ownedfolders.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <csignal>

namespace {

// Alive unless the system says no such process: one of another user's
// still counts.
bool processAlive(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno != ESRCH);
}

// The id in "<prefix><pid>-…"; 0 when the name carries none.
qint64 ownerOf(const QString &name, const QString &prefix)
{
    const QString rest = name.mid(prefix.size());
    const int dash = int(rest.indexOf(QLatin1Char('-')));
    bool read = false;
    const qint64 pid = rest.left(dash).toLongLong(&read);
    return dash > 0 && read ? pid : 0;
}

} // namespace

namespace OwnedFolders {

QString pattern(const QString &parent, const QString &prefix)
{
    return QStringLiteral("%1/%2%3-XXXXXX")
        .arg(parent, prefix)
        .arg(QCoreApplication::applicationPid());
}

QStringList abandoned(const QString &parent, const QString &prefix)
{
    QFileInfoList found = QDir(parent).entryInfoList({ prefix + QLatin1Char('*') },
        QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    std::sort(found.begin(), found.end(), [](const QFileInfo &one, const QFileInfo &other) {
        return one.metadataChangeTime() < other.metadataChangeTime();
    });
    QStringList folders;
    for (const QFileInfo &folder : qAsConst(found)) {
        const qint64 owner = ownerOf(folder.fileName(), prefix);
        if (owner > 0 && !processAlive(owner))
            folders << folder.filePath();
    }
    return folders;
}

void removeAbandoned(const QString &parent, const QString &prefix)
{
    for (const QString &folder : abandoned(parent, prefix))
        QDir(folder).removeRecursively();
}

} // namespace OwnedFolders
