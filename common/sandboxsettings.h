#pragma once

// How the programs a script starts are shut in, as the judge asks it and
// tarnwell-cmd reads it from contract::sandboxVariable: one line a setting
// (contract.h lists them). One formatter and one parser, shared by both
// sides. A folder's name is data here: the formatter refuses any value that
// would split a line, so no name can add a setting of its own. No Qt here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell {

enum class SandboxChoice { Auto, Fallback, Namespaces };

// Whom the fallback runs programs as under root, by number: a grading's job
// slot has an id of its own, so that no job's program can signal another's.
struct RunAs
{
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
    bool operator==(const RunAs &other) const { return uid == other.uid && gid == other.gid; }
};

struct SandboxSettings
{
    SandboxChoice choice = SandboxChoice::Auto;
    std::vector<std::string> hidden; // absolute folders covered in namespace mode
    std::string workDir; // the compile's folder; empty: a fresh empty one (a run)
    std::string runDir; // the run's working folder in the fallback
    std::vector<std::string> kept; // file names the compile makes that come out of its folder
    bool ignoreSigpipe = false; // the program starts with SIGPIPE ignored
    bool sanitizer = false; // the program's environment gets contract::sanitizerEnvironment
    std::optional<RunAs> runAs; // unset: contract::unprivilegedUser

    bool forceFallback() const { return choice == SandboxChoice::Fallback; }
    bool requireNamespaces() const { return choice == SandboxChoice::Namespaces; }
    bool operator==(const SandboxSettings &other) const;
};

struct FormattedSandbox
{
    // The variable's value. When a value cannot be carried, a refusal that
    // runs nothing and names why: the sandbox fails closed, never half-set.
    std::string text;
    std::string why; // the value that cannot be carried, and why; empty when all could be
};

FormattedSandbox formatSandboxSettings(const SandboxSettings &settings);

struct ParsedSandbox
{
    SandboxSettings settings;
    std::vector<std::string> complaints; // lines ignored, each named
    std::string refusal; // why no program may run; empty when programs may
};

ParsedSandbox parseSandboxSettings(std::string_view text);

} // namespace tarnwell
