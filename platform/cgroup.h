#pragma once

// A control group for each program a line starts, so that its memory
// limit, peak memory and processor time are of the whole run: every process
// it starts, reaped or not, and every page they own (shared memory and
// memfd files included). cgroup v2 where tarnwell-cmd may make groups below
// its own (a delegated subtree); else cgroup v1's memory, cpuacct and pids
// controllers, which only root may use. The controllers are found through
// /proc/self/mountinfo and each run's group is made below tarnwell-cmd's
// own group, never at a hierarchy's root.

#include "io.h"

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tarnwell {

class RunGroup
{
public:
    enum class Kind { None, Version2, Version1 };

    RunGroup() = default;
    RunGroup(const RunGroup &) = delete;
    RunGroup &operator=(const RunGroup &) = delete;
    RunGroup(RunGroup &&other) noexcept;
    RunGroup &operator=(RunGroup &&other) noexcept;
    ~RunGroup();

    // Makes the group, with the memory limit (bytes, 0 for none) and the
    // process limit (0 for none). Kind::None when no group can be had.
    Kind create(std::int64_t memoryBytes, std::int64_t processes);
    // Moves a process in, before it runs anything of the student's.
    bool attach(pid_t pid) const;
    // Moves the calling thread in (cgroup v1 only: a v2 group takes whole
    // processes); what it forks is born in the group.
    bool joinSelf() const;
    // The files through which a thread of another process moves itself in
    // (cgroup v1): opened by us as root, they take in whoever writes "0" to
    // them, and spare that move the wait joinSelf() spares. Empty when they
    // cannot be opened.
    std::vector<FileDescriptor> openJoinFiles() const;
    // Whether this machine mounts the cgroup v1 hierarchies a group of ours
    // would be made in (whether we may make one there is another matter).
    static bool versionOneMounted();
    // Removes the empty groups that tarnwell-cmds now gone left behind.
    static void removeAbandoned();

    // Once every process of the run has ended.
    double cpuMs() const;
    std::int64_t peakKib() const;
    void remove();
    // Forgets the group without removing it: a thread of ours may be in it.
    void abandon();

    Kind kind() const { return m_kind; }

private:
    Kind m_kind = Kind::None;
    std::vector<std::string> m_folders; // one per hierarchy (v2: one)
    std::string m_memory, m_cpu; // the folders holding those controllers' files
};

const char *limitsName(RunGroup::Kind kind);

} // namespace tarnwell
