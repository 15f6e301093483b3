#pragma once

// The system calls a judged program, and the compiler, have no business
// making, refused with EPERM (never a kill, so the program carries on): new
// namespaces (a user namespace above all, which would hand it every
// capability inside), setns, the kernel's keyrings, ptrace, perf events,
// userfaultfd, io_uring, mounts, modules, kexec, bpf and open_by_handle_at.
// libseccomp turns those rules into a BPF program when tarnwell-cmd is built
// (syscallrules.h): a start then spends nothing on it, and the child loads
// the ready program last before exec, with a bare prctl, so nothing
// allocates there.

#include <linux/filter.h>

namespace tarnwell {

// The program PR_SET_SECCOMP takes.
const sock_fprog *syscallFilter();

// In the child, after PR_SET_NO_NEW_PRIVS; returns false with errno set.
bool loadSyscallFilter(const sock_fprog *program);

} // namespace tarnwell
