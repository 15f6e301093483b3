// A compile's folder, in and out of its sandbox. The compile works in a
// capped tmpfs holding a copy of its folder's files (to a bounded depth);
// once it has ended, only the files named to keep are copied back out, into
// the real folder as tarnwell-cmd opened it. Neither side follows a link.

#include "sandboxinit.h"

#include "common/contract.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwell::sandboxinit {

namespace {

// How deep a compile's folder is copied into its tmpfs.
constexpr int copyDepthLimit = 8;

// Copies a regular file between folders, its mode's permission bits kept;
// neither side follows a symbolic link.
bool copyFile(int fromFolder, int toFolder, const char *name, std::int64_t cap)
{
    const int from = ::openat(fromFolder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info;
    if (from < 0 || ::fstat(from, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > cap) {
        if (from >= 0 && errno == 0)
            errno = EFBIG;
        if (from >= 0)
            ::close(from);
        return false;
    }
    const int to = ::openat(
        toFolder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, info.st_mode & 0777);
    bool copied = to >= 0;
    off_t offset = 0;
    while (copied && offset < info.st_size) {
        const ssize_t sent
            = ::sendfile(to, from, &offset, static_cast<std::size_t>(info.st_size - offset));
        if (sent == 0)
            break;
        copied = sent > 0 || errno == EINTR;
    }
    const int error = errno;
    if (to >= 0 && ::close(to) != 0)
        copied = false;
    ::close(from);
    errno = copied ? 0 : error;
    return copied;
}

bool copySubFolder(int fromFolder, int toFolder, const char *name, int depthLeft);

// Copies a folder's regular files and, to a bounded depth, its
// sub-folders (a validator may come as a package of modules); links
// and anything else stay behind.
bool copyFolder(int fromFolder, int toFolder, int depthLeft)
{
    DIR *entries = ::fdopendir(::fcntl(fromFolder, F_DUPFD_CLOEXEC, 3));
    if (!entries)
        return false;
    bool copied = true;
    while (const dirent *entry = ::readdir(entries)) {
        const char *name = entry->d_name;
        struct stat info;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0
            || ::fstatat(fromFolder, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(info.st_mode))
            copied = copied && copyFile(fromFolder, toFolder, name, contract::compileFolderBytes);
        else if (S_ISDIR(info.st_mode) && depthLeft > 0)
            copied = copied && copySubFolder(fromFolder, toFolder, name, depthLeft - 1);
    }
    ::closedir(entries);
    return copied;
}

bool copySubFolder(int fromFolder, int toFolder, const char *name, int depthLeft)
{
    const int from = ::openat(fromFolder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (from < 0)
        return false;
    int to = -1;
    if (::mkdirat(toFolder, name, 0755) == 0)
        to = ::openat(toFolder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const bool copied = to >= 0 && copyFolder(from, to, depthLeft);
    if (to >= 0)
        ::close(to);
    ::close(from);
    return copied;
}

} // namespace

bool Init::copyFilesIn()
{
    return copyFolder(m_workDirFd, m_compileFolderFd, copyDepthLimit);
}

// Returns the index of the kept file that could not be copied out (errno
// set), or -1. A file the compile did not make is no failure.
int Init::keepFiles()
{
    if (m_compileFolderFd < 0)
        return -1;
    for (std::size_t i = 0; i < m_settings.kept.size(); ++i) {
        const char *name = m_settings.kept[i].c_str();
        struct stat info;
        if (::fstatat(m_compileFolderFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISREG(info.st_mode)) {
            errno = EINVAL;
            return static_cast<int>(i);
        }
        ::unlinkat(m_outsideWorkDirFd, name, 0);
        if (!copyFile(m_compileFolderFd, m_outsideWorkDirFd, name, contract::compileFolderBytes))
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace tarnwell::sandboxinit
