#pragma once

// tarnwell-cmd as a child subreaper: whatever a program leaves behind, even
// after setsid(), becomes our child once its parent is gone, and is ended
// before we report on the program.

#include <cstdint>
#include <sys/resource.h>
#include <sys/types.h>

namespace tarnwell {

struct Usage
{
    double cpuMs = 0;
    std::int64_t peakKib = 0;

    void add(const struct rusage &usage);
};

// Returns false (errno set) when the kernel refuses.
bool becomeSubreaper();

// Kills and reaps every child we have until none is left; their usage is added.
void endAllChildren(Usage &usage);

// The same for a signal handler, as we end: system calls only, no usage.
void endAllChildrenNow();

// A second thread that starts programs: its children are ours to end too.
void noteLauncherThread(pid_t threadId);

} // namespace tarnwell
