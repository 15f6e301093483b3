#include "syscallfilter.h"

#include <iterator>
#include <linux/seccomp.h>
#include <sys/prctl.h>

namespace tarnwell {

namespace {

// What tarnwell-syscallrules wrote from the rules when we were built.
const sock_filter exportedFilter[] = {
#include "syscallfilter.inc"
};

} // namespace

const sock_fprog *syscallFilter()
{
    // The kernel only reads the program; the structure just lacks the const.
    static const sock_fprog program = { static_cast<unsigned short>(std::size(exportedFilter)),
        const_cast<sock_filter *>(exportedFilter) };
    return &program;
}

bool loadSyscallFilter(const sock_fprog *program)
{
    return ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, program, 0, 0) == 0;
}

} // namespace tarnwell
