#pragma once

// The sandbox a program runs in while TARNWELL_SANDBOX is set (see
// common/contract.h for its settings).
//
// Namespace mode: tarnwell-cmd clones a child into new user, PID, mount,
// IPC and network namespaces. That child is PID 1 there, a small init, in a
// session of its own and tied to tarnwell-cmd by its parent-death signal.
// It maps our user id, makes every mount private and builds the program's
// whole root in a fresh tmpfs, as bubblewrap does: read-only binds of /usr,
// /lib*, /bin, /sbin and a few files of /etc (and a compiler's prefix
// outside /usr), its own /proc, a /dev of five devices, a capped /tmp, the
// working folder (an empty tmpfs for a run; for a compile a capped tmpfs
// copy of the build folder, of which only the named files come back out),
// covers for the hidden folders that are there anyway; then pivot_root
// into it, and the old root goes. Only then does it fork the program, which
// waits for tarnwell-cmd's go byte (sent once the program is in its control
// group), loads the system call filter and execs; the init reaps it and
// every orphan. Without a control group it also counts the run's memory
// and CPU time itself. When the program ends, the init tells tarnwell-cmd
// its wait status, and what it counted, through a pipe and exits, and the
// kernel ends every process left in the namespace. If any step of the
// set-up fails, the init says which through the same pipe before the
// program has run, and tarnwell-cmd runs it in the fallback instead, unless
// the namespaces are required.
//
// A prepared init is cloned before the program is known, as tarnwell-cmd
// starts: it builds the same sandbox while the script is on its way, then
// waits on a socket for the program (words, environment, executable,
// streams, and the files through which it joins the run's control group,
// made meanwhile), joins the group and goes on as above; a compile's or
// validator's folder is copied in only then.
//
// Fallback: a fork in a session of its own, a fresh private folder, as
// root as nobody without capabilities and in an IPC namespace of its own,
// the same filter; tarnwell-cmd, a child subreaper, ends whatever it left.

#include "spawn.h"

#include "common/sandboxsettings.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace tarnwell {

// The sandbox as tarnwell-cmd runs it: the settings the judge sent, and
// what this run of tarnwell-cmd made of them.
struct SandboxPlan : SandboxSettings
{
    bool enabled = false;
    std::int64_t countedMemoryBytes = 0; // set by the caller: the init counts and limits memory
    std::vector<std::string> complaints; // one per line that could not be read
    std::string refusal; // why no program may run: a folder to hide that cannot be, say
};

SandboxPlan planSandbox(std::string_view text);

struct NamespaceStart
{
    pid_t init = -1; // -1: clone refused (errno set); run in the fallback
    int statusFd = -1; // read end of the init's pipe; the caller closes it
};

// program.executableFd must be open. workDirFd (settings.workDir, opened by
// the caller; -1 for none): the folder whose copy, in a tmpfs, becomes the
// working folder and receives the kept files back; otherwise a fresh tmpfs.
NamespaceStart startInNamespaces(const SandboxPlan &settings, ProgramStart &program, int workDirFd);

// Whether a program, started with a work folder, brings the folder above
// its bin/ along: a compiler outside the system's folders and the work
// folder comes with its installation.
bool bringsItsInstallation(const SandboxPlan &settings, const char *path);

// An init started before its program is known, and before its control
// group is: it builds the whole sandbox at once, then waits on programSocket
// for the program handOver sends, joins the group through the files that
// come with it and runs the program as startInNamespaces' init would; a work
// folder's copy is taken only then. Not for a program that brings its
// installation along.
// shared holds what every program of ours has alike: limits, system call
// filter, SIGPIPE. workDirFd as startInNamespaces'.
struct PreparedInit
{
    pid_t init = -1; // -1: clone refused (errno set)
    int statusFd = -1; // as NamespaceStart's
    int programSocket = -1; // ours; closing it unused ends the init
};

PreparedInit prepareInNamespaces(
    const SandboxPlan &settings, const ProgramStart &shared, int workDirFd);

// Sends the program's words, environment and descriptors (executable,
// streams, filterFailedFd: all must be open), and the group's join files
// (RunGroup::openJoinFiles: one at least, at most maxJoinFiles). False,
// errno set, when the init cannot take it: it has ended (its status says
// why) or it is too big.
constexpr int maxJoinFiles = 4;
bool handOver(int programSocket, const ProgramStart &program, const std::vector<int> &joinFiles);

struct InitOutcome
{
    enum Kind {
        Ended, // status holds the program's wait status
        SetupFailed, // failure says which step and why; the program never ran
        Silent, // the init was killed before it could say anything
        // Ours, after the sandbox stood (failure): the run's group could not
        // be joined and nothing ran, or the program ended (status) but a
        // kept file did not come out.
        OurFailure,
    } kind
        = Silent;
    int status = 0;
    std::string failure;
    int countedPeakKib = -1; // the namespace's peak memory, when the init counted it
};

// Call after the init has ended.
InitOutcome readInitOutcome(int statusFd, const SandboxPlan &settings);

} // namespace tarnwell
