#include "diskroom.h"

#include "io.h"

#include "common/contract.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace tarnwell {

namespace {

// What an unprivileged writer may still take: the program never runs with
// the right to the blocks kept for root.
std::optional<std::int64_t> availableBytes(int fd)
{
    struct statvfs room;
    if (::fstatvfs(fd, &room) != 0)
        return std::nullopt;
    return static_cast<std::int64_t>(room.f_bavail) * static_cast<std::int64_t>(room.f_frsize);
}

// Allocated or written, whichever is more: a file system may reserve its
// blocks late, or round them up.
std::int64_t usedBytes(const struct stat &info)
{
    return std::max<std::int64_t>(info.st_size, static_cast<std::int64_t>(info.st_blocks) * 512);
}

} // namespace

DiskRoom::~DiskRoom()
{
    for (const int fd : m_folders)
        closeFile(fd);
}

DiskRoom::FileSystem *DiskRoom::fileSystemOf(int fd, dev_t device)
{
    for (FileSystem &fileSystem : m_fileSystems) {
        if (fileSystem.device == device)
            return &fileSystem;
    }
    const std::optional<std::int64_t> available = availableBytes(fd);
    if (!available)
        return nullptr;
    m_fileSystems.push_back({ device, fd, *available, {} });
    return &m_fileSystems.back();
}

void DiskRoom::watchFile(int fd)
{
    struct stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return;
    FileSystem *fileSystem = fileSystemOf(fd, info.st_dev);
    if (!fileSystem)
        return;
    for (const File &file : fileSystem->files) {
        if (file.fd == fd)
            return;
    }
    fileSystem->files.push_back({ fd, usedBytes(info) });
}

void DiskRoom::watchFolder(const std::string &path)
{
    if (path.empty())
        return;
    const int fd = openFile(path, O_PATH | O_DIRECTORY);
    struct stat info;
    if (fd < 0)
        return;
    m_folders.push_back(fd);
    if (::fstat(fd, &info) == 0)
        fileSystemOf(fd, info.st_dev);
}

std::optional<std::int64_t> DiskRoom::fullAfterRun() const
{
    std::optional<std::int64_t> fullest;
    for (const FileSystem &fileSystem : m_fileSystems) {
        const std::optional<std::int64_t> available = availableBytes(fileSystem.probeFd);
        if (!available)
            continue;
        std::int64_t grown = 0;
        for (const File &file : fileSystem.files) {
            struct stat info;
            if (::fstat(file.fd, &info) == 0)
                grown += std::max<std::int64_t>(0, usedBytes(info) - file.sizeBefore);
        }
        // Space freed since (by the program, or anyone else) must not hide
        // that the run's own files took the last of it.
        const std::int64_t left = std::min(*available, fileSystem.availableBefore - grown);
        if (left >= contract::diskFullMarginBytes)
            continue;
        const std::int64_t kib = std::max<std::int64_t>(0, left) / 1024;
        fullest = fullest ? std::min(*fullest, kib) : kib;
    }
    return fullest;
}

} // namespace tarnwell
