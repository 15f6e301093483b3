#include "reaper.h"

#include "io.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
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
        waited = ::wait4(pid, nullptr, __WALL, &used);
    } while (waited < 0 && errno == EINTR);
    if (waited == pid)
        usage.add(used);
}

// The decimal digits of a number at the end of text, for a path built
// without allocating.
char *appendNumber(char *text, long number)
{
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number > 0);
    while (count > 0)
        *text++ = digits[--count];
    *text = '\0';
    return text;
}

// Ends the children the kernel lists for one thread of ours (those it
// started, and orphans handed to it); false when it had none to reap.
bool endChildrenOfThreadNow(long threadId)
{
    char path[64] = "/proc/self/task/";
    char *end = appendNumber(path + std::strlen(path), threadId);
    std::memcpy(end, "/children", sizeof "/children");
    const int file = ::open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    char text[4096];
    ssize_t length = 0;
    for (ssize_t got = 1; got > 0 && length < ssize_t(sizeof text);) {
        got = ::read(file, text + length, sizeof text - static_cast<std::size_t>(length));
        if (got > 0)
            length += got;
        else if (got < 0 && errno == EINTR)
            got = 1;
    }
    ::close(file);
    // A full buffer may have cut the last id: it waits for the next round.
    if (length == ssize_t(sizeof text))
        while (length > 0 && text[length - 1] != ' ')
            --length;
    pid_t ids[sizeof text / 2];
    int count = 0;
    long id = 0;
    for (ssize_t at = 0; at <= length; ++at) {
        if (at < length && text[at] >= '0' && text[at] <= '9') {
            id = id * 10 + (text[at] - '0');
            continue;
        }
        if (id > 0)
            ids[count++] = static_cast<pid_t>(id);
        id = 0;
    }
    if (count == 0)
        return false;
    for (int index = 0; index < count; ++index)
        ::kill(ids[index], SIGKILL);
    // __WALL: a child cloned with another exit signal than SIGCHLD (a
    // sanitizer's helper, say) is reaped too, else it would be listed forever.
    bool reaped = false;
    for (int index = 0; index < count; ++index) {
        pid_t waited;
        while ((waited = ::waitpid(ids[index], nullptr, __WALL)) < 0 && errno == EINTR) { }
        reaped = reaped || waited == ids[index];
    }
    return reaped;
}

volatile sig_atomic_t launcherThread = 0;

} // namespace

void noteLauncherThread(pid_t threadId)
{
    launcherThread = threadId;
}

void endAllChildrenNow()
{
    // Reaped, their own children come to us, to either thread, to be ended
    // in the next round.
    for (;;) {
        bool ended = endChildrenOfThreadNow(::getpid());
        if (const long launcher = launcherThread)
            ended = endChildrenOfThreadNow(launcher) || ended;
        if (!ended)
            return;
    }
}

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
