#include "syscallrules.h"

#include "io.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <sched.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <unistd.h>

namespace tarnwell {

namespace {

// Refused whatever their arguments.
const char *const refusedCalls[] = {
    "setns",
    "keyctl",
    "add_key",
    "request_key",
    "ptrace",
    "perf_event_open",
    "userfaultfd",
    "io_uring_setup",
    "io_uring_enter",
    "io_uring_register",
    "mount",
    "umount2",
    "pivot_root",
    "mount_setattr",
    "move_mount",
    "open_tree",
    "fsopen",
    "fsconfig",
    "fsmount",
    "fspick",
    "kexec_load",
    "kexec_file_load",
    "bpf",
    "init_module",
    "finit_module",
    "delete_module",
    "open_by_handle_at",
};

// Refused when their flags ask for any new namespace; fork, vfork and
// threads (the same calls without these flags) go on.
const unsigned long namespaceFlags[] = { CLONE_NEWUSER, CLONE_NEWNS, CLONE_NEWPID, CLONE_NEWNET,
    CLONE_NEWIPC, CLONE_NEWUTS, CLONE_NEWCGROUP };

struct ContextRelease
{
    void operator()(scmp_filter_ctx context) const { seccomp_release(context); }
};

std::string failed(const char *what, int result)
{
    return std::string("cannot build the system call filter: ") + what + ": "
        + std::strerror(-result);
}

} // namespace

std::vector<sock_filter> exportSyscallRules(std::string &failure)
{
    const std::unique_ptr<void, ContextRelease> context(seccomp_init(SCMP_ACT_ALLOW));
    if (!context) {
        failure = "cannot build the system call filter: seccomp_init failed";
        return {};
    }
    scmp_filter_ctx filter = context.get();
    const uint32_t refuse = SCMP_ACT_ERRNO(EPERM);
    int result = 0;
    // A 64-bit program can still make 32-bit system calls: those are filtered
    // alike, and a call of an architecture we do not know is refused too.
    if (seccomp_arch_native() == SCMP_ARCH_X86_64) {
        for (const uint32_t arch : { SCMP_ARCH_X86, SCMP_ARCH_X32 }) {
            if ((result = seccomp_arch_add(filter, arch)) != 0 && result != -EEXIST) {
                failure = failed("seccomp_arch_add", result);
                return {};
            }
        }
    }
    if ((result = seccomp_attr_set(filter, SCMP_FLTATR_ACT_BADARCH, refuse)) != 0) {
        failure = failed("seccomp_attr_set", result);
        return {};
    }
    for (const char *name : refusedCalls) {
        // A call this libseccomp does not know could still be made with
        // syscall(2): the build stops rather than leave it open.
        const int call = seccomp_syscall_resolve_name(name);
        if (call == __NR_SCMP_ERROR) {
            failure = std::string("cannot build the system call filter: libseccomp does not know ")
                + name;
            return {};
        }
        if ((result = seccomp_rule_add(filter, refuse, call, 0)) != 0) {
            failure = failed(name, result);
            return {};
        }
    }
    for (const unsigned long flag : namespaceFlags) {
        for (const int call : { SCMP_SYS(unshare), SCMP_SYS(clone) }) {
            if ((result = seccomp_rule_add(
                     filter, refuse, call, 1, SCMP_A0(SCMP_CMP_MASKED_EQ, flag, flag)))
                != 0) {
                failure = failed(call == SCMP_SYS(clone) ? "clone" : "unshare", result);
                return {};
            }
        }
    }
    // clone3 keeps its flags in memory a filter cannot read: ENOSYS, on which
    // the C library falls back to clone, where the flags are seen.
    if ((result = seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0)) != 0) {
        failure = failed("clone3", result);
        return {};
    }

    // The BPF program, through a memory file, into our own memory.
    FileDescriptor exported(::memfd_create("seccomp", MFD_CLOEXEC));
    if (!exported.isValid()) {
        failure = failed("memfd_create", -errno);
        return {};
    }
    if ((result = seccomp_export_bpf(filter, exported.get())) != 0) {
        failure = failed("seccomp_export_bpf", result);
        return {};
    }
    const off_t size = ::lseek(exported.get(), 0, SEEK_END);
    if (size <= 0 || size % static_cast<off_t>(sizeof(sock_filter)) != 0
        || ::lseek(exported.get(), 0, SEEK_SET) != 0) {
        failure = failed("seccomp_export_bpf", -EINVAL);
        return {};
    }
    std::vector<sock_filter> instructions(static_cast<std::size_t>(size) / sizeof(sock_filter));
    if (readFull(exported.get(), reinterpret_cast<char *>(instructions.data()),
            static_cast<std::size_t>(size))
        != size) {
        failure = failed("read", -EIO);
        return {};
    }
    return instructions;
}

} // namespace tarnwell
