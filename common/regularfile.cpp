#include "common/regularfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwell {

int openRegularFile(const std::string &path, Follow follow, std::string &error)
{
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    if (follow == Follow::NoLinks)
        flags |= O_NOFOLLOW;
    int fd;
    do {
        fd = ::open(path.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = errno == ELOOP ? "it is a symbolic link" : std::strerror(errno);
        return -1;
    }
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        error = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(status.st_mode)) {
        error = S_ISDIR(status.st_mode)                          ? "it is a directory"
            : S_ISFIFO(status.st_mode)                           ? "it is a FIFO"
            : S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) ? "it is a device"
                                                                 : "it is not a regular file";
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK & O_ACCMODE);
    return fd;
}

} // namespace tarnwell
