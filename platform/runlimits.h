#pragma once

// The kernel's share of a run's limits: what setrlimit holds for each
// process the program starts. The limits themselves come typed from
// common/runlimits.h.

#include "common/runlimits.h"

#include <sys/resource.h>
#include <vector>

namespace tarnwell {

struct RunLimit
{
    int resource;
    const char *key;
    rlim_t value;
};

std::vector<RunLimit> kernelLimits(const RunLimits &limits);

// Called in the child between fork and exec. Returns the failing limit, or nullptr.
const RunLimit *applyRunLimits(const std::vector<RunLimit> &limits);

} // namespace tarnwell
