#pragma once

// Small wrappers over POSIX calls that retry EINTR and finish partial transfers.

#include <string>
#include <string_view>
#include <utility>
#include <sys/types.h>

namespace tarnwell {

// Writes everything; false on error (EPIPE included: nobody may be reading).
[[nodiscard]] bool writeAll(int fd, std::string_view data);

// A message about ourselves or a command (standard error, mostly): when it
// cannot be written there is nowhere else to say so, and the level says the rest.
void writeMessage(int fd, std::string_view text);

// Reads until size bytes or end of file. Returns the count, or -1 on error.
ssize_t readFull(int fd, char *buffer, std::size_t size);

// open() with O_CLOEXEC and EINTR retried.
int openFile(const std::string &path, int flags, mode_t mode = 0);

void closeFile(int fd);

struct OpenedFile
{
    int fd = -1;
    std::string reason; // why not, when fd < 0: strerror's words or ours
};

// Opens path (O_CLOEXEC added) only if it is a regular file, without
// following a symbolic link and without blocking on a FIFO.
OpenedFile openRegularFile(const std::string &path, int flags, mode_t mode = 0);

// "tarnwell-cmd: what: strerror(error)\n" to fd.
void reportError(int fd, std::string_view what, int error);

// Closes its descriptor when it goes out of scope.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    ~FileDescriptor() { closeFile(m_fd); }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    FileDescriptor(FileDescriptor &&other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    FileDescriptor &operator=(FileDescriptor &&other) noexcept
    {
        if (this != &other) {
            closeFile(m_fd);
            m_fd = other.m_fd;
            other.m_fd = -1;
        }
        return *this;
    }
    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    // Ours no more: the caller closes it.
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

} // namespace tarnwell
