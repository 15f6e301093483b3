#pragma once

// Runs parsed command lines: built-ins in-process, everything else as a
// child process with its own process group, redirected streams and caps.

#include "cgroup.h"
#include "commandline.h"
#include "diskroom.h"
#include "grouplauncher.h"
#include "io.h"
#include "reaper.h"
#include "runlimits.h"
#include "sandbox.h"

#include "common/contract.h"
#include "common/report.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace tarnwell {

// ERRORLEVEL values the interpreter itself produces. A program ended by
// signal N gets levelSignalBase + N, like a POSIX shell reports it.
enum Level {
    levelSuccess = 0,
    levelBadLine = 1, // refused line, bad redirection, cannot start
    levelExecFailed = 127, // found, but exec() refused it
    levelSignalBase = contract::signalBase,
    levelNotFound = 9009, // what cmd.exe says for an unknown command
};

class Executor
{
public:
    // reportFd: where a report line goes after each program (-1: nowhere).
    explicit Executor(int reportFd = -1);
    ~Executor();
    Executor(const Executor &) = delete;
    Executor &operator=(const Executor &) = delete;

    // One line of script without its line feed.
    void runLine(std::string_view line);
    // For a line the reader could not take whole.
    void refuseLine(const std::string &message);

    bool exitRequested() const { return m_exitRequested; }
    // Builds the next program's sandbox, and its group, while the script's
    // next line is still on its way: a script typed a line at a time (a
    // judging's validator, test after test) finds it ready.
    void prepareNextProgram();
    int errorLevel() const { return m_level; }

private:
    struct Streams;
    using Builtin = int (Executor::*)(const CommandLine &, const Streams &);
    struct BuiltinEntry
    {
        const char *name;
        Builtin run;
    };
    static const BuiltinEntry builtins[];

    std::optional<std::string> lookupVariable(const std::string &name) const;
    bool openRedirections(const std::vector<Redirection> &redirections, Streams &streams) const;
    Builtin findBuiltin(const std::string &name) const;
    std::string findCommand(const std::string &name) const;
    int runExternal(const CommandLine &command, const Streams &streams);
    // Each step of one run says why it failed, or returns an empty string.
    struct Launch;
    std::optional<int> runProgram(
        const std::string &path, const CommandLine &command, const Streams &streams);
    std::string prepareLaunch(ProgramStart &program, Launch &launch);
    std::string startLaunch(ProgramStart &program, Launch &launch, Report &report);
    void handOverToPrepared(ProgramStart &program, Launch &launch, Report &report);
    std::string abandon(Launch &launch, const std::string &why);
    std::optional<int> finishLaunch(Launch &launch, Report &report);
    std::string openForSandbox(
        ProgramStart &program, FileDescriptor &executable, FileDescriptor &workDir);
    // Forks (or clones into the namespaces); -1 when that failed, and failed says why.
    pid_t startProgram(ProgramStart &program, int workDirFd, SandboxMode &mode,
        FileDescriptor &initStatus, std::string &failed);
    // Reaps the child and ends whatever it left; why the wait failed, if it did.
    std::string collect(pid_t child, int &status, Usage &usage);
    [[noreturn]] void execChild(ProgramStart &program, pid_t parent) const;
    void noteNamespaceFailure(const std::string &failure);
    bool isPipeOfOurs(const std::string &target) const;
    // The program's environment: ours without our own settings, or the
    // sandbox's fixed one with HOME at its working folder.
    void setEnvironment(ProgramStart &program, SandboxMode mode);
    void chooseRunAsId();
    std::string dropPrivileges(ProgramStart &program);
    void handBack();
    bool createGroup(RunGroup &group) const;
    std::int64_t processLimit() const;
    const RunGroup &groupOf(const Launch &launch) const;
    std::vector<RunLimit> limitsInGroup() const;
    // The next run's sandbox, built while the script is on its way.
    void prepareInit();
    bool preparedStillFits(const ProgramStart &program, int workDirFd) const;
    void discardPreparedInit();
    // Reports cause as the tool's own failure, beside a disk found full if
    // one was; returns levelBadLine.
    int internalError(
        const std::string &cause, std::optional<std::int64_t> diskFullKib = std::nullopt);
    void watchDisks(DiskRoom &disk, const Streams &streams) const;

    int runEcho(const CommandLine &command, const Streams &streams);
    int runExit(const CommandLine &command, const Streams &streams);
    int runFcBuiltin(const CommandLine &command, const Streams &streams);
    int runTaskkillBuiltin(const CommandLine &command, const Streams &streams);
    int runRemark(const CommandLine &command, const Streams &streams);

    int m_reportFd = -1;
    int m_level = levelSuccess;
    bool m_echoOn = true;
    bool m_exitRequested = false;
    RunLimits m_runLimits;
    std::vector<RunLimit> m_kernelLimits; // m_runLimits' share for setrlimit
    SandboxPlan m_sandbox;
    std::unique_ptr<GroupLauncher> m_launcher; // where a thread of ours may join run groups
    bool m_preparesAhead = false; // whether programs' inits are built before they come
    PreparedInit m_prepared; // waits for the next program, then joins the launcher's group
    std::vector<RunLimit> m_preparedLimits; // the prepared init's program's
    FileDescriptor m_preparedWorkDir; // the work folder, as the prepared init was given it
    std::vector<std::string> m_preparedWithout; // folders to hide that were not there then
    std::string m_namespaceFailure; // set once namespaces failed: the rest runs in the fallback
    std::string m_pipeFolder; // TARNWELL_PIPES, resolved: where FIFOs may be redirected to
    std::vector<std::string> m_childEnvironment;
    std::vector<std::string> m_environmentText; // of the program being started
    std::vector<char *> m_environment;
    std::vector<std::string> m_searchPath;
    // The folder the running program was given as nobody, and its owner before.
    struct HandedOver
    {
        FileDescriptor folder;
        uid_t uid;
        gid_t gid;
    };
    std::optional<HandedOver> m_handedOver;
    // Whom the fallback runs programs as under root: runas, else "nobody".
    uid_t m_unprivilegedUid = 65534;
    gid_t m_unprivilegedGid = 65534;
};

// SIGPIPE ignored; SIGTERM, SIGHUP and SIGINT take the running command's group along.
void installSignalHandling();

// 128 + signal for a signalled child, its exit code otherwise.
int levelFromWaitStatus(int status);

} // namespace tarnwell
