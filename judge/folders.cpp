/*
 * Removes and empties work folders without following links. emptyOpened walks depth-first holding
 * one open descriptor, using names relative to it, and climbs back through "..". removeTree and
 * emptyFolder sit on top of it, and dropTree and emptyKeptFolder use them to end or reuse a
 * QTemporaryDir. fullDiskKib tells when the disk is too full to trust a run.
 */
#include "judge/folders.h"

#include "common/contract.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>

#ifndef Q_OS_WIN
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#endif

#ifndef Q_OS_WIN
namespace {

// Removes what it can below the folder open as folder, which it closes.
void emptyOpened(int folder)
{
    // The names that led down here, so each emptied folder can be removed from its parent.
    std::vector<std::string> trail;
    for (;;) {
        // Lists a duplicate descriptor, so closedir leaves folder open. If the duplicate fails,
        // fdopendir fails too and the walk stops.
        DIR *entries = ::fdopendir(::fcntl(folder, F_DUPFD_CLOEXEC, 3));
        if (!entries)
            break;
        std::string below;
        // Each pass unlinks the files it sees and remembers only the first subfolder; the descent
        // waits until the listing is closed.
        while (const dirent *entry = ::readdir(entries)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            struct stat info;
            // Links are not followed, so a link to a folder is unlinked as a file and never
            // entered.
            if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (!S_ISDIR(info.st_mode))
                ::unlinkat(folder, name.c_str(), 0);
            else if (below.empty())
                below = name;
        }
        ::closedir(entries);
        if (!below.empty()) {
            // A folder without permissions is given them: it is ours to remove.
            ::fchmodat(folder, below.c_str(), 0700, 0);
            // O_NOFOLLOW refuses a link put in the subfolder's place between the listing and the
            // open.
            const int next
                = ::openat(folder, below.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // After the removal, continue lists the same folder again for its next subfolder.
            if (next < 0) {
                // Not to be opened: removed if empty, else we give up here.
                if (::unlinkat(folder, below.c_str(), AT_REMOVEDIR) != 0)
                    break;
                continue;
            }
            ::close(folder);
            folder = next;
            trail.push_back(below);
            continue;
        }
        if (trail.empty())
            break;
        // With the current folder emptied, the walk climbs to the parent and removes the emptied
        // child by the name at the end of trail.
        const int parent = ::openat(folder, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        if (parent < 0)
            return;
        folder = parent;
        ::unlinkat(folder, trail.back().c_str(), AT_REMOVEDIR);
        trail.pop_back();
    }
    ::close(folder);
}

int openFolder(const QByteArray &path)
{
    return ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace
#endif

bool removeTree(const QString &path)
{
#ifdef Q_OS_WIN
    return QDir(path).removeRecursively();
#else
    const QByteArray root = QFile::encodeName(path);
    const int folder = openFolder(root);
    // A link (or a file) where the folder was goes itself.
    if (folder < 0 && (errno == ELOOP || errno == ENOTDIR))
        return ::unlink(root.constData()) == 0 || errno == ENOENT;
    if (folder < 0)
        return errno == ENOENT;
    emptyOpened(folder);
    // A folder already gone counts as removed.
    return ::rmdir(root.constData()) == 0 || errno == ENOENT;
#endif
}

bool emptyFolder(const QString &path)
{
#ifndef Q_OS_WIN
    const int folder = openFolder(QFile::encodeName(path));
    if (folder < 0)
        return false;
    emptyOpened(folder);
#endif
    // The result is whatever the folder holds once the removal is done, not whether each removal
    // worked.
    return QDir(path).isEmpty(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

void dropTree(std::unique_ptr<QTemporaryDir> &folder)
{
    if (!folder)
        return;
    // QTemporaryDir's own removal would follow a link put in the folder's place.
    folder->setAutoRemove(false);
    removeTree(folder->path());
    folder.reset();
}

QString emptyKeptFolder(std::unique_ptr<QTemporaryDir> &folder, const QString &parent,
    const QString &pattern, const QString &what)
{
    // A folder that cannot be emptied is kept, and the reason is returned.
    if (folder && !emptyFolder(folder->path()))
        return QStringLiteral("cannot empty the %1 %2").arg(what, folder->path());
    if (folder)
        return QString();
    folder = std::make_unique<QTemporaryDir>(parent + QLatin1Char('/') + pattern);
    if (folder->isValid())
        return QString();
    const QString why
        = QStringLiteral("cannot make a %1 in %2: %3").arg(what, parent, folder->errorString());
    // An invalid folder is dropped, so the next call tries to make it again.
    folder.reset();
    return why;
}

std::optional<qint64> fullDiskKib(const QString &folder, qint64 needed)
{
    const QStorageInfo disk(folder);
    if (!disk.isValid())
        return std::nullopt;
    const qint64 available = disk.bytesAvailable();
    // A negative figure means unknown and passes. The disk counts as full when the room left after
    // needed bytes is below the margin.
    if (available < 0 || available - needed >= tarnwell::contract::diskFullMarginBytes)
        return std::nullopt;
    // The figure is rounded down to whole KiB.
    return available / 1024;
}
