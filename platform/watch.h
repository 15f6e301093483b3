#pragma once

// Watches one running program to its end, or to its time limit or
// wall-clock deadline, copying its standard error meanwhile.

#include "cgroup.h"
#include "errorcopy.h"
#include "runlimits.h"

#include "common/report.h"

#include <optional>
#include <sys/types.h>

namespace tarnwell {

double monotonicSeconds();

// How a watched program ended, and what the scheduler said of it.
struct Watched
{
    double ended = 0;
    bool timedOut = false;
    EndedBy endedBy = EndedBy::None;
    std::optional<double> runnableMs;
    std::optional<double> waitedMs;
};

// Waits until the child ends, ending its group at the time limit or the
// wall-clock deadline, whichever comes first, and copies its standard
// error meanwhile. A namespace's init is asked first (SIGTERM): it ends
// and reaps everything in the namespace, so the time its processes used
// is counted; it gets this long. At the limit, before anything is ended,
// the scheduler's figures say whether the program was computing or
// blocked (runnableMs).
constexpr double initGraceSeconds = 0.5;

// start: monotonicSeconds() as the child was started. isInit: the child is
// a namespace's init, asked first to end what runs inside.
Watched watch(pid_t child, double start, const RunLimits &limits, const RunGroup &group,
    ErrorCopy &errorCopy, bool isInit);

} // namespace tarnwell
