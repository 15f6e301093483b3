#include "cgroup.h"

#include "io.h"

#include "common/contract.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <string_view>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <utility>

namespace tarnwell {

namespace {

struct Hierarchy
{
    std::string mountPoint;
    std::string options; // the super options: which v1 controllers it holds
    bool version2 = false;
};

std::string readText(const std::string &path)
{
    FileDescriptor file(openFile(path, O_RDONLY));
    std::string text;
    if (!file.isValid())
        return text;
    char buffer[4096];
    ssize_t got;
    while ((got = readFull(file.get(), buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

bool writeText(const std::string &path, const std::string &text)
{
    FileDescriptor file(openFile(path, O_WRONLY));
    return file.isValid() && writeAll(file.get(), text);
}

std::int64_t readNumber(const std::string &path)
{
    return std::strtoll(readText(path).c_str(), nullptr, 10);
}

std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return lines;
}

// "36 35 0:33 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory"
std::vector<Hierarchy> hierarchies()
{
    std::vector<Hierarchy> found;
    for (const std::string &line : linesOf(readText("/proc/self/mountinfo"))) {
        const std::size_t dash = line.find(" - ");
        if (dash == std::string::npos)
            continue;
        char point[4096];
        char type[64];
        char options[1024];
        if (std::sscanf(line.c_str(), "%*s %*s %*s %*s %4095s", point) != 1
            || std::sscanf(line.c_str() + dash + 3, "%63s %*s %1023s", type, options) != 2)
            continue;
        if (std::strcmp(type, "cgroup2") == 0)
            found.push_back({ point, options, true });
        else if (std::strcmp(type, "cgroup") == 0)
            found.push_back({ point, options, false });
    }
    return found;
}

bool hasOption(const std::string &options, std::string_view option)
{
    std::string_view rest(options);
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        if (rest.substr(0, comma) == option)
            return true;
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    return false;
}

// Our own group in a hierarchy, from /proc/self/cgroup: "0::/path" for v2,
// "4:memory:/path" (or "4:cpu,cpuacct:/path") for v1.
std::string ownGroup(bool version2, std::string_view controller)
{
    for (const std::string &line : linesOf(readText("/proc/self/cgroup"))) {
        const std::size_t first = line.find(':');
        const std::size_t second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        if ((version2 && line.compare(0, first, "0") == 0 && controllers.empty())
            || (!version2 && hasOption(controllers, controller)))
            return line.substr(second + 1);
    }
    return {};
}

// cgroup v1's hierarchies a run's group is made in.
const char *const runControllers[] = { "memory", "cpuacct", "pids" };

// The cgroup v1 hierarchy that holds controller, or nullptr.
const Hierarchy *versionOneHolding(const std::vector<Hierarchy> &found, const char *controller)
{
    for (const Hierarchy &hierarchy : found) {
        if (!hierarchy.version2 && hasOption(hierarchy.options, controller))
            return &hierarchy;
    }
    return nullptr;
}

constexpr char namePrefix[] = "tarnwell-";

// Our groups' names carry the pid that made them: a group whose maker is
// gone and which holds no process is left over, and goes. A live maker's
// groups stay, empty or not: it may be about to move a process in.
void removeAbandonedBelow(const std::string &parent)
{
    DIR *entries = ::opendir(parent.c_str());
    if (!entries)
        return;
    while (const dirent *entry = ::readdir(entries)) {
        if (std::strncmp(entry->d_name, namePrefix, sizeof namePrefix - 1) != 0)
            continue;
        char *end = nullptr;
        const long maker = std::strtol(entry->d_name + sizeof namePrefix - 1, &end, 10);
        if (maker <= 0 || *end != '-')
            continue;
        const bool makerGone = ::kill(static_cast<pid_t>(maker), 0) != 0 && errno == ESRCH;
        if (!makerGone)
            continue;
        ::rmdir((parent + "/" + entry->d_name).c_str());
    }
    ::closedir(entries);
}

std::string uniqueName()
{
    static unsigned serial = 0;
    struct timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return namePrefix + std::to_string(::getpid()) + "-" + std::to_string(++serial) + "-"
        + std::to_string(now.tv_nsec);
}

} // namespace

RunGroup::RunGroup(RunGroup &&other) noexcept
{
    *this = std::move(other);
}

RunGroup &RunGroup::operator=(RunGroup &&other) noexcept
{
    if (this != &other) {
        remove();
        m_kind = std::exchange(other.m_kind, Kind::None);
        m_folders = std::move(other.m_folders);
        m_memory = std::move(other.m_memory);
        m_cpu = std::move(other.m_cpu);
        other.m_folders.clear();
    }
    return *this;
}

RunGroup::~RunGroup()
{
    remove();
}

RunGroup::Kind RunGroup::create(std::int64_t memoryBytes, std::int64_t processes)
{
    remove();
    const std::vector<Hierarchy> found = hierarchies();
    const std::string name = uniqueName();
    // cgroup v2 first: one group holds every controller, where they are delegated to us.
    for (const Hierarchy &hierarchy : found) {
        if (!hierarchy.version2)
            continue;
        const std::string parent = hierarchy.mountPoint + ownGroup(true, {});
        const std::string enabled = readText(parent + "/cgroup.subtree_control");
        if (enabled.find("memory") == std::string::npos
            || enabled.find("pids") == std::string::npos)
            continue;
        const std::string folder = parent + "/" + name;
        if (::mkdir(folder.c_str(), 0755) != 0)
            continue;
        m_folders = { folder };
        m_memory = m_cpu = folder;
        m_kind = Kind::Version2;
        if ((memoryBytes > 0
                && (!writeText(folder + "/memory.max", std::to_string(memoryBytes))
                    || !writeText(folder + "/memory.swap.max", "0")))
            || (processes > 0 && !writeText(folder + "/pids.max", std::to_string(processes)))) {
            remove();
            continue;
        }
        return m_kind;
    }
    // cgroup v1: a group in each of the memory, cpuacct and pids hierarchies.
    std::vector<std::string> folders;
    for (const char *controller : runControllers) {
        const Hierarchy *hierarchy = versionOneHolding(found, controller);
        const std::string folder = hierarchy
            ? hierarchy->mountPoint + ownGroup(false, controller) + "/" + name
            : std::string();
        if (folder.empty() || ::mkdir(folder.c_str(), 0755) != 0) {
            for (const std::string &made : folders)
                ::rmdir(made.c_str());
            return m_kind;
        }
        folders.push_back(folder);
    }
    m_folders = folders;
    m_memory = folders[0];
    m_cpu = folders[1];
    m_kind = Kind::Version1;
    if ((memoryBytes > 0
            && !writeText(m_memory + "/memory.limit_in_bytes", std::to_string(memoryBytes)))
        || (processes > 0 && !writeText(folders[2] + "/pids.max", std::to_string(processes)))) {
        remove();
        return m_kind;
    }
    // Swap would let a run hold more than its limit; where the kernel counts it, it may not.
    if (memoryBytes > 0 && ::access((m_memory + "/memory.memsw.limit_in_bytes").c_str(), W_OK) == 0)
        writeText(m_memory + "/memory.memsw.limit_in_bytes", std::to_string(memoryBytes));
    return m_kind;
}

bool RunGroup::attach(pid_t pid) const
{
    const std::string text = std::to_string(pid);
    for (const std::string &folder : m_folders) {
        if (!writeText(folder + "/cgroup.procs", text))
            return false;
    }
    return true;
}

// A thread that names itself as 0 moves alone, and the kernel then spares
// the machine-wide lock that makes any other move wait for an RCU grace
// period (some 10 ms on a quiet machine, more than a whole sandbox costs).
bool RunGroup::joinSelf() const
{
    if (m_kind != Kind::Version1)
        return false;
    for (const std::string &folder : m_folders) {
        if (!writeText(folder + "/tasks", "0"))
            return false;
    }
    return true;
}

std::vector<FileDescriptor> RunGroup::openJoinFiles() const
{
    std::vector<FileDescriptor> files;
    if (m_kind != Kind::Version1)
        return files;
    for (const std::string &folder : m_folders) {
        files.emplace_back(::open((folder + "/tasks").c_str(), O_WRONLY | O_CLOEXEC));
        if (!files.back().isValid())
            return {};
    }
    return files;
}

bool RunGroup::versionOneMounted()
{
    const std::vector<Hierarchy> found = hierarchies();
    return std::all_of(std::begin(runControllers), std::end(runControllers),
        [&](const char *controller) { return versionOneHolding(found, controller) != nullptr; });
}

void RunGroup::removeAbandoned()
{
    const std::vector<Hierarchy> found = hierarchies();
    for (const char *controller : runControllers) {
        if (const Hierarchy *hierarchy = versionOneHolding(found, controller))
            removeAbandonedBelow(hierarchy->mountPoint + ownGroup(false, controller));
    }
}

double RunGroup::cpuMs() const
{
    if (m_kind == Kind::Version1)
        return static_cast<double>(readNumber(m_cpu + "/cpuacct.usage")) / 1e6;
    if (m_kind == Kind::Version2) {
        const std::string stat = readText(m_cpu + "/cpu.stat");
        const std::size_t at = stat.find("usage_usec ");
        if (at != std::string::npos)
            return static_cast<double>(std::strtoll(stat.c_str() + at + 11, nullptr, 10)) / 1e3;
    }
    return 0;
}

std::int64_t RunGroup::peakKib() const
{
    if (m_kind == Kind::Version1)
        return readNumber(m_memory + "/memory.max_usage_in_bytes") / 1024;
    if (m_kind == Kind::Version2)
        return readNumber(m_memory + "/memory.peak") / 1024;
    return 0;
}

void RunGroup::remove()
{
    // The last processes may still be leaving: a few short tries.
    for (const std::string &folder : m_folders) {
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (::rmdir(folder.c_str()) == 0 || errno == ENOENT)
                break;
            const struct timespec pause = { 0, 2000000 };
            ::nanosleep(&pause, nullptr);
        }
    }
    m_folders.clear();
    m_kind = Kind::None;
}

void RunGroup::abandon()
{
    m_folders.clear();
    m_kind = Kind::None;
}

const char *limitsName(RunGroup::Kind kind)
{
    switch (kind) {
    case RunGroup::Kind::Version2:
        return contract::limitsCgroup2;
    case RunGroup::Kind::Version1:
        return contract::limitsCgroup1;
    case RunGroup::Kind::None:
        break;
    }
    return contract::limitsProcess;
}

} // namespace tarnwell
