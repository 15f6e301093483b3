#pragma once

// The caps of the programs a script starts, as the judge sets them and
// tarnwell-cmd reads them from contract::runLimitsVariable. One formatter
// and one parser, shared by both sides, as the report line has. No Qt here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell {

struct RunLimits
{
    // The kernel's per-process limits (setrlimit).
    std::optional<std::int64_t> addressSpaceBytes;
    std::optional<std::int64_t> fileSizeBytes;
    std::optional<std::int64_t> processes;
    std::optional<std::int64_t> cpuSeconds;
    std::optional<std::int64_t> coreBytes;
    // The ones tarnwell-cmd keeps itself.
    std::optional<double> wallSeconds; // ended at this deadline, with all it started
    // Ended when its CPU time, or its elapsed time less its waits for a
    // processor, passes this (contract::limitTime).
    std::optional<double> timeSeconds;
    std::optional<std::int64_t> standardErrorBytes; // kept of standard error
    std::optional<std::int64_t> memoryBytes; // of the whole run, where a control group can be had

    bool operator==(const RunLimits &other) const;
};

// Blank-separated "key=value" words. Empty when a value cannot be carried
// (negative, not finite, a wall-clock limit beyond a day): such limits are
// refused where they are written, never sent half.
std::optional<std::string> formatRunLimits(const RunLimits &limits);

// The wall-clock limit that ends any judged run whose time limit is
// timeLimitSeconds, however little it computed: twice the limit and a second.
double backstopSeconds(double timeLimitSeconds);

struct ParsedRunLimits
{
    RunLimits limits;
    std::vector<std::string> complaints; // one per word that could not be read
};

ParsedRunLimits parseRunLimits(std::string_view text);

} // namespace tarnwell
