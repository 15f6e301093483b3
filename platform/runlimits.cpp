#include "runlimits.h"

#include "common/contract.h"

namespace tarnwell {

namespace {

struct KernelKey
{
    std::optional<std::int64_t> RunLimits::*field;
    const char *key;
    int resource;
};

const KernelKey kernelKeys[] = {
    { &RunLimits::addressSpaceBytes, contract::limitAddressSpace, RLIMIT_AS },
    { &RunLimits::fileSizeBytes, contract::limitFileSize, RLIMIT_FSIZE },
    { &RunLimits::processes, contract::limitProcesses, RLIMIT_NPROC },
    { &RunLimits::cpuSeconds, contract::limitCpu, RLIMIT_CPU },
    { &RunLimits::coreBytes, contract::limitCore, RLIMIT_CORE },
};

} // namespace

std::vector<RunLimit> kernelLimits(const RunLimits &limits)
{
    std::vector<RunLimit> kernel;
    for (const KernelKey &entry : kernelKeys) {
        const std::optional<std::int64_t> &value = limits.*entry.field;
        if (value && static_cast<unsigned long long>(*value) < RLIM_INFINITY)
            kernel.push_back({ entry.resource, entry.key, static_cast<rlim_t>(*value) });
    }
    return kernel;
}

const RunLimit *applyRunLimits(const std::vector<RunLimit> &limits)
{
    for (const RunLimit &limit : limits) {
        struct rlimit current;
        if (::getrlimit(limit.resource, &current) != 0)
            return &limit;
        rlim_t hard = limit.value;
        // The CPU hard limit sits one second higher so that the program gets
        // SIGXCPU (level 152) rather than a SIGKILL that looks like taskkill's.
        if (limit.resource == RLIMIT_CPU)
            hard = limit.value + 1;
        if (current.rlim_max != RLIM_INFINITY && current.rlim_max < hard)
            hard = current.rlim_max;
        const struct rlimit wanted = { limit.value < hard ? limit.value : hard, hard };
        if (::setrlimit(limit.resource, &wanted) != 0)
            return &limit;
    }
    return nullptr;
}

} // namespace tarnwell
