#pragma once

// Starts programs from a thread of ours that has joined their control group
// beforehand, so that a program is born in its group and nobody has to move
// it in. On cgroup v1 moving another task into a group waits for an RCU
// grace period (some 10 ms on a quiet machine, more than the rest of the
// sandbox costs); a thread that moves itself alone does not, and the
// thread makes its move as tarnwell-cmd starts, while the window is still
// getting the script ready, off the program's way.
//
// cgroup v1 only (a v2 group takes whole processes, never one thread), and
// so root only. The thread is a task of the group and nothing more: its
// pages are tarnwell-cmd's and stay charged to our own group, and the
// out-of-memory killer chooses among a group's processes, never a thread
// whose process lives elsewhere. It lives as long as tarnwell-cmd: a
// program's parent-death signal is tied to the thread that started it.

#include "cgroup.h"

#include <cstdint>
#include <functional>

namespace tarnwell {

class GroupLauncher
{
public:
    // Starts the thread, which makes the first group with these limits and
    // joins it, then removes the groups earlier starts left behind.
    GroupLauncher(std::int64_t memoryBytes, std::int64_t processes);
    GroupLauncher(const GroupLauncher &) = delete;
    GroupLauncher &operator=(const GroupLauncher &) = delete;
    // Does not wait for the thread, which may be in the middle of a move.
    ~GroupLauncher();

    // Waits until the thread is in a fresh group that no program has used;
    // false when it cannot be, and then never again: the caller moves its
    // program in itself.
    bool ready();
    // Runs start on the thread, in the group ready() made ready.
    void startInside(const std::function<void()> &start);
    // Gives the group ready() made ready to a process that joins it itself
    // (RunGroup::openJoinFiles), in place of a start of ours.
    const RunGroup &lend();
    // The group the last start ran in, for its figures, until the next ready().
    const RunGroup &group() const;
    // Starts making the next fresh group now, when a program used the
    // present one, without waiting; ready() then waits for it.
    void renew();
    // Whether the thread has done every job: it then only waits for the
    // next, holding no lock a raw clone of the main thread could copy.
    bool settled();

private:
    struct Shared;
    Shared *m_shared; // outlives us: the thread may still be moving when we go
};

} // namespace tarnwell
