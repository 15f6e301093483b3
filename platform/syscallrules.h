#pragma once

// The rules of the system call filter (syscallfilter.h), which libseccomp
// turns into BPF for the architecture it runs on. Used at build time only:
// tarnwell-syscallrules writes the program out for tarnwell-cmd, so a cross
// build must run it on the target (CMAKE_CROSSCOMPILING_EMULATOR).

#include <linux/filter.h>
#include <string>
#include <vector>

namespace tarnwell {

// The BPF program of the rules; empty, with failure set, when libseccomp cannot make it.
std::vector<sock_filter> exportSyscallRules(std::string &failure);

} // namespace tarnwell
