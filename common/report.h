#pragma once

// The report line tarnwell-cmd writes for every program it ran, and its
// reader for the window. The format is described in contract.h.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwell {

enum class SandboxMode { Namespaces, Fallback, None };

// Which limit ended a program that timed out (contract::reportEndedBy).
enum class EndedBy { None, CpuTime, ActiveTime, WallClock };

struct Report
{
    int level = 0; // the ERRORLEVEL the program left: exit code, or 128 + signal
    double wallMs = 0; // from start to end, measured by tarnwell-cmd
    double cpuMs = 0; // user + system, of the program and every process it started
    std::int64_t peakKib = 0; // peak resident memory of its largest process
    bool timedOut = false; // ended by tarnwell-cmd at a limit: endedBy says which
    EndedBy endedBy = EndedBy::None; // None also when a reader of old did not say
    SandboxMode sandbox = SandboxMode::None;
    std::int64_t stderrDropped = 0; // bytes of standard error discarded past its cap
    // Of a program cut off at the deadline: how long its processes ran or
    // waited for a processor until then. Not known otherwise.
    std::optional<double> runnableMs;
    // How long it waited on a run queue for a processor; not known where the
    // kernel keeps no schedstat.
    std::optional<double> waitedMs;
    std::string limits; // contract::limitsCgroup2 and the like; empty when not said
    // A file system the run wrote to ran out of room: the KiB left on it.
    std::optional<std::int64_t> diskFullKib;
    std::string internalError; // tarnwell-cmd itself failed, and says why; empty when not
};

const char *sandboxModeName(SandboxMode mode);
const char *endedByName(EndedBy endedBy); // "" for None

// One line, line feed included.
std::string formatReport(const Report &report);

// Reads a line written by formatReport (a trailing line feed is fine);
// nullopt for anything else. Fields it does not know are skipped.
std::optional<Report> parseReport(std::string_view line);

} // namespace tarnwell
