#include "grading/handedin.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::shared_ptr<const int> owned(int fd)
{
    return std::shared_ptr<const int>(new int(fd), [](const int *held) {
        ::close(*held);
        delete held;
    });
}

QString kindOfMode(mode_t mode)
{
    if (S_ISLNK(mode))
        return QStringLiteral("a symbolic link, not followed");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISREG(mode))
        return QStringLiteral("a file");
    return QStringLiteral("not a file");
}

int openBelow(int folder, const QString &name, int flags)
{
    const QByteArray encoded = QFile::encodeName(name);
    int fd;
    do {
        fd = ::openat(folder, encoded.constData(), flags | O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool isPlainName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/'));
}

} // namespace

HandedFolder HandedFolder::open(const QString &path, QString *why)
{
    HandedFolder folder;
    folder.where = path;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *why = QString::fromLocal8Bit(std::strerror(errno));
        return folder;
    }
    folder.descriptor = owned(fd);
    return folder;
}

QStringList HandedFolder::names() const
{
    QStringList found;
    if (!descriptor)
        return found;
    // fdopendir takes the descriptor over, so it gets a copy of ours.
    const int copy = ::fcntl(*descriptor, F_DUPFD_CLOEXEC, 0);
    DIR *listing = copy < 0 ? nullptr : ::fdopendir(copy);
    if (!listing) {
        if (copy >= 0)
            ::close(copy);
        return found;
    }
    ::rewinddir(listing);
    while (const dirent *entry = ::readdir(listing)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            found << name;
    }
    ::closedir(listing);
    std::sort(found.begin(), found.end());
    return found;
}

QString HandedFolder::kindOf(const QString &name) const
{
    struct stat status;
    if (!descriptor
        || ::fstatat(*descriptor, QFile::encodeName(name).constData(), &status, AT_SYMLINK_NOFOLLOW)
            != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return kindOfMode(status.st_mode);
}

HandedFolder HandedFolder::folder(const QString &name, QString *why) const
{
    HandedFolder below;
    below.where = where + QLatin1Char('/') + name;
    if (!descriptor || !isPlainName(name)) {
        *why = QStringLiteral("not a name of a folder in %1").arg(where);
        return below;
    }
    const int fd = openBelow(*descriptor, name, O_DIRECTORY | O_NONBLOCK);
    if (fd < 0) {
        *why = errno == ELOOP || errno == ENOTDIR ? kindOf(name)
                                                  : QString::fromLocal8Bit(std::strerror(errno));
        return below;
    }
    below.descriptor = owned(fd);
    return below;
}

std::optional<HandedFile> HandedFolder::file(const QString &name, qint64 cap, QString *why) const
{
    if (!descriptor || !isPlainName(name)) {
        *why = QStringLiteral("not a name of a file in %1").arg(where);
        return std::nullopt;
    }
    // Non-blocking, so that a FIFO cannot hold the grader up before fstat
    // tells it is one.
    const int fd = openBelow(*descriptor, name, O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        *why = errno == ELOOP ? kindOf(name) : QString::fromLocal8Bit(std::strerror(errno));
        return std::nullopt;
    }
    const auto held = owned(fd);
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        *why = QString::fromLocal8Bit(std::strerror(errno));
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) {
        *why = kindOfMode(status.st_mode);
        return std::nullopt;
    }
    if (status.st_size > cap) {
        *why = QStringLiteral("larger than %1 KiB").arg(cap / 1024);
        return std::nullopt;
    }
    HandedFile file;
    file.owner = status.st_uid;
    file.changedNs = qint64(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
    file.modified = QDateTime::fromMSecsSinceEpoch(
        qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000, Qt::UTC);
    QFile reader;
    if (!reader.open(
            fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle)) {
        *why = reader.errorString();
        return std::nullopt;
    }
    // It may have grown since fstat: never more than the cap.
    file.bytes = reader.read(cap + 1);
    if (file.bytes.size() > cap) {
        *why = QStringLiteral("larger than %1 KiB").arg(cap / 1024);
        return std::nullopt;
    }
    return file;
}

QString accountName(uint uid)
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    QByteArray buffer(size > 0 ? int(size) : 16384, '\0');
    passwd entry;
    passwd *found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), size_t(buffer.size()), &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

QString accountText(uint uid)
{
    const QString name = accountName(uid);
    if (name == QString::number(uid))
        return QStringLiteral("uid %1").arg(uid);
    return QStringLiteral("%1 (uid %2)").arg(name).arg(uid);
}

std::optional<uint> accountUid(const QString &nameOrUid)
{
    bool number = false;
    const uint uid = nameOrUid.toUInt(&number);
    if (number)
        return uid;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    QByteArray buffer(size > 0 ? int(size) : 16384, '\0');
    passwd entry;
    passwd *found = nullptr;
    if (nameOrUid.isEmpty()
        || ::getpwnam_r(QFile::encodeName(nameOrUid).constData(), &entry, buffer.data(),
               size_t(buffer.size()), &found)
            != 0
        || !found)
        return std::nullopt;
    return uint(found->pw_uid);
}
