// The streams of one line: its redirections opened, in order, over our own
// standard streams. "nul" is /dev/null; a FIFO of the judge's pipe folder is
// opened as it is; anything else must be a regular file, truncated only once
// it is known to be one.

#include "executorparts.h"

#include "io.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwell {

bool Executor::openRedirections(
    const std::vector<Redirection> &redirections, Streams &streams) const
{
    for (const Redirection &redirection : redirections) {
        if (redirection.kind == Redirection::Duplicate) {
            streams.fd[redirection.fd] = streams.fd[redirection.sourceFd];
            continue;
        }
        int fd = -1;
        if (equalsIgnoringCase(redirection.target, "nul")) {
            fd = openFile(
                "/dev/null", redirection.kind == Redirection::Input ? O_RDONLY : O_WRONLY);
            if (fd < 0) {
                reportError(STDERR_FILENO, "/dev/null", errno);
                return false;
            }
        } else if (isPipeOfOurs(redirection.target)) {
            fd = openFile(
                redirection.target, redirection.kind == Redirection::Input ? O_RDONLY : O_WRONLY);
            if (fd < 0) {
                reportError(STDERR_FILENO, redirection.target, errno);
                return false;
            }
        } else {
            int flags = O_WRONLY | O_CREAT;
            if (redirection.kind == Redirection::Input)
                flags = O_RDONLY;
            else if (redirection.kind == Redirection::Append)
                flags |= O_APPEND;
            const OpenedFile opened = openRegularFile(redirection.target, flags, 0666);
            if (!opened.reason.empty()) {
                writeMessage(STDERR_FILENO,
                    "tarnwell-cmd: " + redirection.target + ": " + opened.reason + "\n");
                return false;
            }
            fd = opened.fd;
            // Truncated only now that we know it is a regular file.
            if (redirection.kind == Redirection::Truncate && ::ftruncate(fd, 0) != 0) {
                reportError(STDERR_FILENO, redirection.target, errno);
                closeFile(fd);
                return false;
            }
        }
        streams.owned.push_back(fd);
        streams.fd[redirection.fd] = fd;
    }
    return true;
}

// A FIFO itself (not a link to one) directly inside the pipe folder.
bool Executor::isPipeOfOurs(const std::string &target) const
{
    struct stat info;
    if (m_pipeFolder.empty() || ::lstat(target.c_str(), &info) != 0 || !S_ISFIFO(info.st_mode))
        return false;
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
    char *resolved = ::realpath(folder.empty() ? "/" : folder.c_str(), nullptr);
    if (!resolved)
        return false;
    const bool ours = m_pipeFolder == resolved;
    std::free(resolved);
    return ours;
}

} // namespace tarnwell
