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
//
// The report line (parseReport and formatReport in report.h read and write it):
//
//   report level=<int> wall_ms=<float> cpu_ms=<float> peak_kib=<int> timed_out=<0|1>
//          sandbox=<namespaces|fallback|none> stderr_dropped=<int> [runnable_ms=<float>]
//          [waited_ms=<float>] [ended_by=<cpu|active|wall>] [limits=<name>]
//          [disk_full_kib=<int>] [internal_error=<text to the end of the line>]\n
//
// on one line, fields separated by one blank, numbers in the C locale with a
// '.' decimal point. One line per external program a script line started
// (fork done), written after the program and everything it started have
// ended; built-ins (echo, fc, taskkill, exit), refused lines and unknown
// commands write none. level is the ERRORLEVEL the line leaves (exit code,
// signalBase + signal, 127 when exec failed); wall_ms is measured by
// tarnwell-cmd around the program (CLOCK_MONOTONIC); cpu_ms is user +
// system time and peak_kib the peak resident memory of its largest process,
// both from wait4 and covering every process it started; timed_out is 1 when
// tarnwell-cmd ended it at a limit, the time limit or the wall-clock one
// (level is then 128 + 9), and ended_by says which;
// sandbox names how it ran; stderr_dropped counts the bytes of standard error
// discarded past its cap. runnable_ms (only with timed_out=1, and only where
// the kernel keeps /proc/PID/task/TID/schedstat) is read at the deadline,
// before anything is ended: the time every thread of the program's living
// processes ran or waited on a run queue for a processor. Near wall_ms
// the program was computing all along, however loaded the machine was; near
// 0 it was blocked (reading, sleeping). waited_ms (only where the kernel
// keeps schedstat) is the time it waited for a processor, so that wall_ms
// less waited_ms is the elapsed time the time limit counts. limits
// (optional) says where the memory limit and the figures came from: with a
// control group (cgroup2, cgroup1), cpu_ms and peak_kib are the group's, of
// every process the run had. disk_full_kib (optional) says that a file
// system the run wrote to (its output files, its working folder) ran out of
// room: less than diskFullMarginBytes was left after it, and this many KiB.
// A write of the program's may then have been refused and its output cut,
// so the output judges nothing; it may stand beside internal_error too (a
// compiled program that could not be copied out). Readers skip fields they
// do not know.
//
// internal_error, always last when present, says that tarnwell-cmd itself
// failed (a fork, a folder it could not open, namespaces that were required
// and could not be had): the program did not run, or its figures cannot be
// trusted. Such a report is written in place of the program's, for a
// program line that got as far as being looked up.
//
// One program, one report: a second line for one program means someone
// else wrote to the pipe, and the window judges nothing on it.
//
// Files: fc, "<" and ">" open the file named without following a symbolic
// link in its last part, and only if it is a regular file ("nul" excepted),
// with O_NONBLOCK so that a FIFO cannot block them; fc reads at most
// outputLimitBytes of either file.

#include <cstdint>

namespace tarnwell::contract {

// A program ended by signal N has level signalBase + N, as a POSIX shell says it.
constexpr int signalBase = 128;

// Caps for the programs a script starts: "key=value" words separated by
// blanks, written and read by common/runlimits.h, never passed on to the program.
constexpr const char runLimitsVariable[] = "TARNWELL_RUN_LIMITS";
constexpr const char limitAddressSpace[] = "as"; // bytes
constexpr const char limitFileSize[] = "fsize"; // bytes
constexpr const char limitProcesses[] = "nproc";
constexpr const char limitCpu[] = "cpu"; // seconds
constexpr const char limitCore[] = "core"; // bytes
// Wall-clock seconds, fractions allowed ("wall=2.5"): at the deadline
// tarnwell-cmd ends the program with all it started (SIGKILL). For a judged
// program it is only the backstop (backstopSeconds in runlimits.h).
constexpr const char limitWall[] = "wall";
// The time a program may use, in seconds, fractions allowed ("time=2"), as
// contest judges count it: tarnwell-cmd ends the program when its CPU time
// (its control group's, or all its processes') passes it, or when its
// elapsed time less the time it waited on a run queue for a processor
// does. A loaded machine makes neither grow; a program that sleeps or
// waits for input still reaches the second.
constexpr const char limitTime[] = "time";
// Bytes of standard error kept ("stderr=1048576"): tarnwell-cmd reads the
// program's standard error through a pipe, writes at most this much to
// where it was directed (a "2>" file, say) and discards the rest.
constexpr const char limitStandardError[] = "stderr";
// Bytes of memory for the whole run ("memory=67108864"): every process it
// starts and every page they own, shared memory included, where a control
// group can be had (cgroup v2 delegated to us, else v1 as root); beyond it the
// kernel ends a process of the run. Without a group only "as" holds, per process.
constexpr const char limitMemory[] = "memory";

constexpr std::int64_t memoryLimitBytes = std::int64_t(1) << 30; // 1 GiB
constexpr std::int64_t outputLimitBytes = std::int64_t(64) << 20; // 64 MiB
constexpr std::int64_t standardErrorLimitBytes = std::int64_t(1) << 20; // 1 MiB
// A file system with less room than this left after a run counts as full:
// enough for a file system's rounding and for what a compiler that failed
// to write removes again as it ends.
constexpr std::int64_t diskFullMarginBytes = std::int64_t(1) << 20; // 1 MiB
constexpr int processLimit = 1024;

// The report channel.
constexpr const char reportOption[] = "--report-fd=";
constexpr const char reportTag[] = "report";
constexpr const char reportLevel[] = "level";
constexpr const char reportWall[] = "wall_ms";
constexpr const char reportCpu[] = "cpu_ms";
constexpr const char reportPeak[] = "peak_kib";
constexpr const char reportTimedOut[] = "timed_out";
constexpr const char reportSandbox[] = "sandbox";
constexpr const char reportStderrDropped[] = "stderr_dropped";
constexpr const char reportInternalError[] = "internal_error";
constexpr const char reportRunnable[] = "runnable_ms";
constexpr const char reportDiskFull[] = "disk_full_kib";
// How long the program waited on a run queue for a processor, in all: the
// longest such wait of any of its threads, as schedstat counted it while
// it ran. Its elapsed time less this is what the time limit counts.
constexpr const char reportWaited[] = "waited_ms";
// Which limit ended a program that timed out (timed_out=1): its CPU time,
// its elapsed time less its waits, or the wall-clock backstop.
constexpr const char reportEndedBy[] = "ended_by";
constexpr const char endedByCpu[] = "cpu";
constexpr const char endedByActive[] = "active";
constexpr const char endedByWall[] = "wall";
// Where the memory limit and the figures came from: cgroup2, cgroup1,
// counted (by the namespace's init, every 10 ms), or process (setrlimit per
// process, figures from wait4).
constexpr const char reportLimits[] = "limits";
constexpr const char limitsCgroup2[] = "cgroup2";
constexpr const char limitsCgroup1[] = "cgroup1";
constexpr const char limitsCounted[] = "counted";
constexpr const char limitsProcess[] = "process";

// The sandbox. While this variable is set (it is not passed on), every
// program a script starts runs sandboxed. Its value is lines "key=value",
// LF-separated and exact (a blank is part of a folder's name; empty lines
// are ignored), written and read by common/sandboxsettings.h. A hide or
// runas line that cannot be used, and mode, workdir, rundir or runas given
// twice, stop every program:
//   mode=auto      namespaces if every step of setting them up works, else the fallback (default)
//   mode=fallback  the fallback, always
//   mode=namespaces  the namespaces or nothing: where they cannot be had, no
//                  program runs and its report names why (internal_error)
//   hide=DIR       (repeatable) covered with an empty read-only tmpfs, in namespace mode
//   workdir=DIR    the program's working directory, read-write (the compile's folder);
//                  it may lie inside a hidden folder and stays reachable under its own path
//   workdir=none   a fresh empty tmpfs as working directory (the run); this is the default
//   rundir=DIR     the working directory in the fallback when workdir=none (a fresh private folder)
//   keep=NAME      (repeatable) a file the program makes in workdir that comes out of it
//                  (the compiled program); in namespace mode workdir is a copy of the
//                  folder in a tmpfs of compileFolderBytes, and nothing else comes out
//   sigpipe=ignore the program starts with SIGPIPE ignored: an interactive validator,
//                  whose partner may end before it reads, sees EPIPE and still decides
//   refuse=TEXT    no program runs, and its report names TEXT: the judge
//                  could not carry a setting (a folder whose name holds a line
//                  break), so nothing may run half sandboxed
//   sanitizer=on   the program was built with AddressSanitizer: its environment gets
//                  sanitizerEnvironment too (the judge then sets no "as" limit, which
//                  the sanitizer's shadow memory would overrun)
//   runas=UID:GID  in the fallback as root, run programs as these ids (decimal, never 0)
//                  instead of unprivilegedUser: a grading's job slot has an id of its own,
//                  used by number without an account, so that no job's program can
//                  signal another's. One that cannot be read, or given twice, runs nothing
// Directories are absolute paths. Namespace mode: new user, PID, mount, IPC
// and network namespaces; a small init is PID 1 and runs the program as its
// child, in a root built for it by pivot_root (read-only /usr, /lib*, /bin,
// /sbin, a few /etc files, its own /proc, /tmp and minimal /dev); no
// network; when the program ends, every process in the namespace ends, and
// is reaped first so that its time counts. Fallback: tarnwell-cmd is a
// child subreaper and ends every process the program left (setsid() ones
// included) before it reports; it cannot hide files; as root it runs the
// program as runas, else as unprivilegedUser. Either way the program starts
// in a session of its own with no terminal, by absolute path (the file was
// opened before anything was hidden), with the environment below and a
// read-only input; redirections are opened by tarnwell-cmd, and
// tarnwell-cmd, undumpable, dies with the window (PR_SET_PDEATHSIG) taking
// its programs along.
constexpr const char sandboxVariable[] = "TARNWELL_SANDBOX";
constexpr const char sandboxMode[] = "mode";
constexpr const char sandboxModeAuto[] = "auto";
constexpr const char sandboxModeFallback[] = "fallback";
constexpr const char sandboxModeNamespaces[] = "namespaces";
constexpr const char sandboxHide[] = "hide";
constexpr const char sandboxWorkDir[] = "workdir";
constexpr const char sandboxWorkDirNone[] = "none";
constexpr const char sandboxRunDir[] = "rundir";
constexpr const char sandboxKeep[] = "keep";
constexpr const char sandboxSigpipe[] = "sigpipe";
constexpr const char sandboxSigpipeIgnore[] = "ignore";
constexpr const char sandboxSanitizer[] = "sanitizer";
constexpr const char sandboxSanitizerOn[] = "on";
constexpr const char sandboxRefuse[] = "refuse";
constexpr const char sandboxRunAs[] = "runas";
constexpr std::int64_t compileFolderBytes = std::int64_t(256) << 20; // 256 MiB

// TARNWELL_PIPES=DIR lets a redirection name a FIFO directly inside DIR, a
// folder the judge made fresh for one interactive test: the program's and
// the validator's interpreters open the two FIFOs, blocking, so that their
// ends meet. Any other FIFO is refused as before; programs do not see it.
constexpr const char pipeFolderVariable[] = "TARNWELL_PIPES";
// The whole environment of a sandboxed program, the compiler included, in
// both modes: these variables, and HOME naming its working folder (/tmp in
// namespace mode when it has no folder of its own). Nothing of the window's
// environment passes (no DISPLAY, no D-Bus address, no LD_PRELOAD).
constexpr const char *const sandboxEnvironment[] = {
    "PATH=/usr/bin:/bin",
    "LANG=C.UTF-8",
    "TZ=UTC",
};
constexpr const char sandboxHomeVariable[] = "HOME";
// Names the working folder too, so that what a compiler keeps for a moment
// (gcc's temporary files) stays inside it, also in the fallback, where /tmp
// is the machine's.
constexpr const char sandboxTemporaryVariable[] = "TMPDIR";
// Added for a program built with the sanitizers: LeakSanitizer would need
// ptrace, which the syscall filter refuses, so leaks are not looked for.
constexpr const char *const sanitizerEnvironment[] = {
    "ASAN_OPTIONS=detect_leaks=0",
};
// When tarnwell-cmd runs as root, the fallback runs programs as this account
// (uid and gid 65534 where it is missing), or as runas when it is given, with
// no capability, in an IPC namespace of their own; their working folder is
// handed to that id while they run.
constexpr const char unprivilegedUser[] = "nobody";

// Marker names the scripts leave: the prefix, then the level in digits.
constexpr const char compileMarkerPrefix[] = "compile";
constexpr const char runMarkerPrefix[] = "run";
constexpr const char comparisonMarkerPrefix[] = "";

} // namespace tarnwell::contract
