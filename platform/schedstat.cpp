#include "schedstat.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace tarnwell {

namespace {

bool isNumber(const char *name)
{
    if (*name == '\0')
        return false;
    for (; *name != '\0'; ++name) {
        if (*name < '0' || *name > '9')
            return false;
    }
    return true;
}

// The children of every thread of `pid`, as the kernel lists them.
void appendChildren(pid_t pid, std::vector<pid_t> &children)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR *dir = ::opendir(tasks.c_str());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        if (!isNumber(entry->d_name))
            continue;
        const std::string path = tasks + '/' + entry->d_name + "/children";
        std::FILE *file = std::fopen(path.c_str(), "re");
        if (!file)
            continue;
        long child = 0;
        while (std::fscanf(file, "%ld", &child) == 1)
            children.push_back(static_cast<pid_t>(child));
        std::fclose(file);
    }
    ::closedir(dir);
}

// Every living (or not yet reaped) process whose line of parents leads to `parent`.
std::vector<pid_t> descendantsOf(pid_t parent)
{
    std::vector<pid_t> found;
    appendChildren(parent, found);
    for (std::size_t at = 0; at < found.size() && found.size() < 100000; ++at)
        appendChildren(found[at], found);
    return found;
}

// The CPU time, in clock ticks, of a process and of the children it reaped,
// from /proc/PID/stat: utime, stime, cutime and cstime are fields 14 to 17,
// counted from the state (field 3) that follows the last ')' (the command
// name may hold blanks and parentheses).
unsigned long long cpuTicksOf(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    std::FILE *file = std::fopen(path.c_str(), "re");
    if (!file)
        return 0;
    char text[1024];
    const std::size_t length = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[length] = '\0';
    const char *close = std::strrchr(text, ')');
    if (!close)
        return 0;
    unsigned long long times[4] = {};
    if (std::sscanf(close + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu %llu %llu",
            &times[0], &times[1], &times[2], &times[3])
        != 4)
        return 0;
    return times[0] + times[1] + times[2] + times[3];
}

// Calls found(thread, running, waiting) with the nanoseconds of every
// thread of `pid` whose figures could be read; false when none could.
template <typename Found> bool readThreads(pid_t pid, Found found)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR *dir = ::opendir(tasks.c_str());
    if (!dir)
        return false;
    bool read = false;
    while (const dirent *entry = ::readdir(dir)) {
        if (!isNumber(entry->d_name))
            continue;
        const std::string path = tasks + '/' + entry->d_name + "/schedstat";
        std::FILE *file = std::fopen(path.c_str(), "re");
        if (!file)
            continue;
        unsigned long long running = 0;
        unsigned long long waiting = 0;
        if (std::fscanf(file, "%llu %llu", &running, &waiting) == 2) {
            found(static_cast<pid_t>(std::atol(entry->d_name)), running, waiting);
            read = true;
        }
        std::fclose(file);
    }
    ::closedir(dir);
    return read;
}

} // namespace

std::optional<double> runnableMilliseconds(pid_t parent)
{
    unsigned long long nanoseconds = 0;
    bool read = false;
    for (const pid_t pid : descendantsOf(parent)) {
        read = readThreads(pid, [&](pid_t, unsigned long long running, unsigned long long waiting) {
            nanoseconds += running + waiting;
        }) || read;
    }
    if (!read)
        return std::nullopt;
    return static_cast<double>(nanoseconds) / 1e6;
}

void RunClock::sample()
{
    static const long ticksPerSecond = std::max(1L, ::sysconf(_SC_CLK_TCK));
    unsigned long long ticks = 0;
    for (const pid_t pid : descendantsOf(m_parent)) {
        ticks += cpuTicksOf(pid);
        readThreads(pid, [this](pid_t thread, unsigned long long, unsigned long long waiting) {
            unsigned long long &kept = m_waitedNs[thread];
            kept = std::max(kept, waiting);
        });
    }
    // What was reaped by us is no longer below us: the figure only grows.
    m_cpuMs = std::max(m_cpuMs, static_cast<double>(ticks) * 1000.0 / ticksPerSecond);
}

std::optional<double> RunClock::waitedMs() const
{
    if (m_waitedNs.empty())
        return std::nullopt;
    unsigned long long longest = 0;
    for (const auto &[thread, waited] : m_waitedNs)
        longest = std::max(longest, waited);
    return static_cast<double>(longest) / 1e6;
}

} // namespace tarnwell
