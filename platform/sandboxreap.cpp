// The init as a reaper: it waits for the program and every orphan of the
// namespace until the program itself ends. Without a control group it also
// counts the namespace's memory as it waits, and ends everything over the
// limit.

#include "sandboxinit.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <utility>

namespace tarnwell::sandboxinit {

namespace {

std::int64_t fieldKib(const std::string &path, const char *field)
{
    std::int64_t kib = 0;
    if (FILE *file = ::fopen(path.c_str(), "re")) {
        char line[256];
        const std::size_t length = std::strlen(field);
        while (std::fgets(line, sizeof line, file)) {
            if (std::strncmp(line, field, length) == 0) {
                kib = std::strtoll(line + length, nullptr, 10);
                break;
            }
        }
        std::fclose(file);
    }
    return kib;
}

// memfd files a process holds, each counted once however many hold it.
std::int64_t memfdBytes(const std::string &folder, std::vector<std::pair<dev_t, ino_t>> &seen)
{
    std::int64_t bytes = 0;
    DIR *descriptors = ::opendir(folder.c_str());
    while (const dirent *entry = descriptors ? ::readdir(descriptors) : nullptr) {
        char target[256];
        const ssize_t length
            = ::readlinkat(::dirfd(descriptors), entry->d_name, target, sizeof target - 1);
        if (length <= 0)
            continue;
        // Ended here: a short target must not match with a longer one's leftovers.
        target[length] = '\0';
        if (std::strncmp(target, "/memfd:", 7) != 0)
            continue;
        struct stat info;
        if (::fstatat(::dirfd(descriptors), entry->d_name, &info, 0) != 0)
            continue;
        const std::pair<dev_t, ino_t> id(info.st_dev, info.st_ino);
        if (std::find(seen.begin(), seen.end(), id) != seen.end())
            continue;
        seen.push_back(id);
        bytes += static_cast<std::int64_t>(info.st_blocks) * 512;
    }
    if (descriptors)
        ::closedir(descriptors);
    return bytes;
}

std::int64_t namespaceMemory()
{
    std::int64_t bytes = 0;
    std::vector<std::pair<dev_t, ino_t>> memfds;
    DIR *processes = ::opendir("/proc");
    while (const dirent *entry = processes ? ::readdir(processes) : nullptr) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9'
            || std::strcmp(entry->d_name, "1") == 0)
            continue;
        const std::string folder = std::string("/proc/") + entry->d_name;
        bytes += fieldKib(folder + "/smaps_rollup", "Pss:") * 1024;
        bytes += memfdBytes(folder + "/fd", memfds);
    }
    if (processes)
        ::closedir(processes);
    // "key shmid perms size cpid lpid nattch uid gid cuid cgid atime dtime ctime rss swap"
    if (FILE *segments = ::fopen("/proc/sysvipc/shm", "re")) {
        char line[512];
        long long rss = 0;
        while (std::fgets(line, sizeof line, segments)) {
            if (std::sscanf(
                    line, "%*d %*d %*o %*u %*d %*d %*u %*u %*u %*u %*u %*u %*u %*u %lld", &rss)
                == 1)
                bytes += rss;
        }
        std::fclose(segments);
    }
    return bytes;
}

} // namespace

// Without a control group we count the namespace's memory ourselves:
// every 10 ms the proportional set size of each of its processes, the
// memfd files they hold and the SysV segments of its IPC namespace. Over
// the limit, everything in the namespace ends. Returns the program's
// wait status, like reapUntil.
int Init::reapWhileCounting(pid_t program)
{
    for (;;) {
        int status = 0;
        pid_t ended;
        while ((ended = ::waitpid(-1, &status, WNOHANG)) > 0) {
            if (ended == program)
                return status;
        }
        if (ended < 0 && errno == ECHILD)
            return 0;
        const std::int64_t used = namespaceMemory();
        m_countedPeakBytes = std::max(m_countedPeakBytes, used);
        if (used > m_settings.countedMemoryBytes)
            endEverything(0);
        const struct timespec pause = { 0, 10000000 };
        ::nanosleep(&pause, nullptr);
    }
}

int reapUntil(pid_t program)
{
    for (;;) {
        int status = 0;
        const pid_t ended = ::wait(&status);
        if (ended == program)
            return status;
        if (ended < 0 && errno != EINTR)
            return 0;
    }
}

} // namespace tarnwell::sandboxinit
