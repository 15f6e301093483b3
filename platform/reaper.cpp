#include "reaper.h"

#include "io.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tarnwell {

namespace {

double milliseconds(const struct timeval &time)
{
    return static_cast<double>(time.tv_sec) * 1000.0 + static_cast<double>(time.tv_usec) / 1000.0;
}

void appendIds(const std::string &path, std::vector<pid_t> &ids)
{
    FileDescriptor file(openFile(path, O_RDONLY));
    if (!file.isValid())
        return;
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = readFull(file.get(), buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(got));
    const char *cursor = text.c_str();
    for (;;) {
        char *end = nullptr;
        const long id = std::strtol(cursor, &end, 10);
        if (end == cursor)
            break;
        if (id > 0)
            ids.push_back(static_cast<pid_t>(id));
        cursor = end;
    }
}

// Our children, living or zombie, as the kernel lists them per thread.
std::vector<pid_t> listChildren()
{
    std::vector<pid_t> ids;
    DIR *tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return ids;
    while (const dirent *entry = ::readdir(tasks)) {
        if (entry->d_name[0] != '.')
            appendIds(std::string("/proc/self/task/") + entry->d_name + "/children", ids);
    }
    ::closedir(tasks);
    return ids;
}

void reap(pid_t pid, Usage &usage)
{
    struct rusage used = {};
    pid_t waited;
    do {
        waited = ::wait4(pid, nullptr, 0, &used);
    } while (waited < 0 && errno == EINTR);
    if (waited == pid)
        usage.add(used);
}

} // namespace

void Usage::add(const struct rusage &usage)
{
    cpuMs += milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime);
    // Linux counts ru_maxrss in KiB.
    if (usage.ru_maxrss > peakKib)
        peakKib = usage.ru_maxrss;
}

bool becomeSubreaper()
{
    return ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
}

void endAllChildren(Usage &usage)
{
    // Killing a parent hands its children to us, so we look again until no one is left.
    for (;;) {
        std::vector<pid_t> children = listChildren();
        if (children.empty()) {
            // Without /proc the kernel still knows: reap whoever has ended already.
            struct rusage used = {};
            while (::wait4(-1, nullptr, WNOHANG, &used) > 0)
                usage.add(used);
            return;
        }
        for (pid_t child : children)
            ::kill(child, SIGKILL);
        for (pid_t child : children)
            reap(child, usage);
    }
}

} // namespace tarnwell
