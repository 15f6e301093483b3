// The plan: the sandbox's settings as the judge sent them, and what they
// say of a program before it starts.

#include "sandbox.h"

#include "sandboxinit.h"

#include <string_view>
#include <utility>

namespace tarnwell {

SandboxPlan planSandbox(std::string_view text)
{
    ParsedSandbox parsed = parseSandboxSettings(text);
    SandboxPlan plan;
    static_cast<SandboxSettings &>(plan) = std::move(parsed.settings);
    plan.enabled = true;
    plan.complaints = std::move(parsed.complaints);
    plan.refusal = std::move(parsed.refusal);
    return plan;
}

bool bringsItsInstallation(const SandboxPlan &settings, const char *path)
{
    if (settings.workDir.empty())
        return false;
    const std::string_view program(path);
    for (const char *system : sandboxinit::systemFolders) {
        const std::string folder = std::string("/") + system + "/";
        if (program.compare(0, folder.size(), folder) == 0)
            return false;
    }
    // A validator staged in its folder is there already.
    const std::string inWorkDir = settings.workDir + "/";
    return program.compare(0, inWorkDir.size(), inWorkDir) != 0;
}

} // namespace tarnwell
