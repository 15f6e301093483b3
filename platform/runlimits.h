#pragma once

// Resource caps for the judged program, read from TARNWELL_RUN_LIMITS:
// space-separated key=value with keys as, fsize, nproc, cpu, core.

#include <string>
#include <string_view>
#include <sys/resource.h>
#include <vector>

namespace tarnwell {

constexpr const char *runLimitsVariable = "TARNWELL_RUN_LIMITS";

struct RunLimit {
    int resource;
    const char *key;
    rlim_t value;
};

struct RunLimits {
    std::vector<RunLimit> limits;
    std::vector<std::string> complaints; // one per entry that could not be read
};

RunLimits parseRunLimits(std::string_view text);

// Called in the child between fork and exec. Returns the failing limit, or nullptr.
const RunLimit *applyRunLimits(const std::vector<RunLimit> &limits);

} // namespace tarnwell
