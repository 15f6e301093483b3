#pragma once

// Resource caps for the judged program, read from TARNWELL_RUN_LIMITS:
// space-separated key=value with keys as, fsize, nproc, cpu, core (setrlimit),
// wall (seconds of wall-clock time) and stderr (bytes of standard error kept).

#include "common/contract.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <vector>

namespace tarnwell {

using contract::runLimitsVariable;

struct RunLimit
{
    int resource;
    const char *key;
    rlim_t value;
};

struct RunLimits
{
    std::vector<RunLimit> limits;
    std::optional<double> wallSeconds;
    std::optional<std::int64_t> standardErrorBytes;
    std::optional<std::int64_t> memoryBytes; // of the whole run, where a control group can be had
    std::vector<std::string> complaints; // one per entry that could not be read
};

RunLimits parseRunLimits(std::string_view text);

// Called in the child between fork and exec. Returns the failing limit, or nullptr.
const RunLimit *applyRunLimits(const std::vector<RunLimit> &limits);

} // namespace tarnwell
