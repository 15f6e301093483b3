#pragma once

// What the window and tarnwell-cmd agree on. Both sides include this header
// and neither spells these values again. No Qt here: the interpreter must
// start in about a millisecond.
//
// The window types batch scripts into tarnwell-cmd's standard input. Each
// program a script starts ends in a report: one line that tarnwell-cmd
// writes to the report descriptor the window handed it (--report-fd=N), a
// pipe that no program it starts inherits. Marker files still name the exit
// level for whoever reads the work directory, but only the report is
// trusted: the judged program can write files, not that pipe.

#include <cstdint>

namespace tarnwell::contract {

// A program ended by signal N has level signalBase + N, as a POSIX shell says it.
constexpr int signalBase = 128;

// Caps for the programs a script starts: "key=value" words separated by
// blanks, read by tarnwell-cmd and never passed on to the program.
constexpr const char runLimitsVariable[] = "TARNWELL_RUN_LIMITS";
constexpr const char limitAddressSpace[] = "as"; // bytes
constexpr const char limitFileSize[] = "fsize";  // bytes
constexpr const char limitProcesses[] = "nproc";
constexpr const char limitCpu[] = "cpu";         // seconds
constexpr const char limitCore[] = "core";       // bytes

constexpr std::int64_t memoryLimitBytes = std::int64_t(1) << 30; // 1 GiB
constexpr std::int64_t outputLimitBytes = std::int64_t(64) << 20; // 64 MiB
constexpr int processLimit = 1024;

// The report channel.
constexpr const char reportOption[] = "--report-fd=";
constexpr const char reportTag[] = "report";

// Marker names the scripts leave: the prefix, then the level in digits.
constexpr const char compileMarkerPrefix[] = "compile";
constexpr const char runMarkerPrefix[] = "run";
constexpr const char comparisonMarkerPrefix[] = "";

} // namespace tarnwell::contract
