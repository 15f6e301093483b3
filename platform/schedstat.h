#pragma once

// What a run's processes were doing, as the scheduler counted it: for each
// thread, /proc/PID/task/TID/schedstat holds the time it ran on a processor
// and the time it waited on a run queue for one (both in nanoseconds).
// Together they are the time it could have computed; a thread blocked in a
// read or a sleep adds to neither. Unlike CPU time, their sum does not
// shrink when the machine is loaded. The processes below us are found
// through /proc/PID/task/TID/children, as the reaper finds them.

#include <map>
#include <optional>
#include <sys/types.h>

namespace tarnwell {

// The run and run-queue time, in milliseconds, of every thread of every
// living process below `parent` (its children, theirs, and so on). Read
// before the processes are ended: a process that is gone takes its figures
// along. nullopt when the kernel keeps no such figures or none could be read.
std::optional<double> runnableMilliseconds(pid_t parent);

// The two figures the time limit counts, for the processes below `parent`,
// read again at each sample(): the CPU time they used (each one's own and
// that of the children it reaped), and the longest time any of their
// threads waited on a run queue. A thread that has ended keeps the wait it
// had when last read, so a run sampled often loses little of it.
class RunClock
{
public:
    explicit RunClock(pid_t parent)
        : m_parent(parent)
    {
    }

    void sample();
    double cpuMs() const { return m_cpuMs; }
    // nullopt until a thread's figures could be read.
    std::optional<double> waitedMs() const;

private:
    pid_t m_parent;
    double m_cpuMs = 0;
    std::map<pid_t, unsigned long long> m_waitedNs; // by thread
};

} // namespace tarnwell
