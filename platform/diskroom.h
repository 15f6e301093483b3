#pragma once

// Whether a run may have lost a write to a full disk. A program writes its
// redirected output straight into the file we opened for it, so a write the
// disk refused is seen by the program alone, and its output is merely cut.
// Each file system the run writes to (its output files, its working folder)
// is therefore measured before it starts and after it ends: a file system
// with less than contract::diskFullMarginBytes available afterwards, or
// with less than that left of what was there once the run's files grew by
// what they did, may have refused a write, and the run's output proves
// nothing against the program.

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tarnwell {

class DiskRoom
{
public:
    DiskRoom() = default;
    ~DiskRoom();
    DiskRoom(const DiskRoom &) = delete;
    DiskRoom &operator=(const DiskRoom &) = delete;

    // A file the run writes (a redirected output): regular files only.
    void watchFile(int fd);
    // A folder the run writes in; one that cannot be opened is left out.
    void watchFolder(const std::string &path);
    // KiB left on the fullest watched file system when one ran out of room;
    // nullopt when every one kept its margin.
    std::optional<std::int64_t> fullAfterRun() const;

private:
    struct File
    {
        int fd;
        std::int64_t sizeBefore;
    };
    struct FileSystem
    {
        dev_t device;
        int probeFd; // a descriptor on it, ours or a watched file's
        std::int64_t availableBefore;
        std::vector<File> files;
    };
    FileSystem *fileSystemOf(int fd, dev_t device);

    std::vector<FileSystem> m_fileSystems;
    std::vector<int> m_folders; // descriptors we opened, closed with us
};

} // namespace tarnwell
