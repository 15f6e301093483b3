// How one line of script runs. Built-ins (echo, exit, fc, taskkill, rem) run
// here; any other command is found in PATH and started as a program:
//
//   tarnwell-cmd ── startProgram ──> the program (fallback: a fork), or
//                                    the namespace's init ──> the program
//
// prepareLaunch opens, while we still see the whole machine, what the
// program is started through: its executable and working folder as
// descriptors, its standard input as a sealed read-only copy, a pipe that
// copies its standard error up to a cap, the go pipe, its control group
// and the pipe a failed system call filter would report through.
// startLaunch starts it, moves it into the group and only then writes the
// go byte; nothing of the program runs before. finishLaunch watches it to
// its end or its wall-clock limit (SIGTERM to the init, SIGKILL to the
// group), reaps it, ends whatever it left (we are a child subreaper), reads
// what the init counted and writes one report line to the report
// descriptor, which no program inherits. A failure of ours, at any step,
// is reported as an internal error, never as the program's level.
//
// As root on cgroup v1 the first program's init is cloned as we start and
// builds the sandbox while the script is on its way and the launcher makes
// its group (prepareInit); startLaunch then hands it the program, with the
// files through which it joins the group, instead of cloning. A script
// typed a line at a time gets the next program's init, and group, built
// the same way after each program (prepareNextProgram).

#include "executor.h"

#include "cgroup.h"
#include "diskroom.h"
#include "fc.h"
#include "io.h"
#include "reaper.h"
#include "sandbox.h"
#include "schedstat.h"
#include "spawn.h"
#include "syscallfilter.h"
#include "taskkill.h"

#include "common/report.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <poll.h>
#include <pwd.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

namespace tarnwell {

namespace {

bool equalsIgnoringCase(const std::string &a, const char *b)
{
    return ::strcasecmp(a.c_str(), b) == 0;
}

std::string trimmed(std::string_view text)
{
    const std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return {};
    const std::size_t end = text.find_last_not_of(" \t");
    return std::string(text.substr(start, end - start + 1));
}

bool endsWithExe(const std::string &name)
{
    return name.size() > 4 && ::strcasecmp(name.c_str() + name.size() - 4, ".exe") == 0;
}

bool isExecutableFile(const std::string &path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)
        && ::access(path.c_str(), X_OK) == 0;
}

// Unlike cmd.exe we never look in the working directory, where the judged
// program may have left a "gcc" of its own: a command is a name found in
// PATH's absolute folders, or a path.
std::vector<std::string> splitPath(const char *path)
{
    std::vector<std::string> directories;
    if (!path)
        return directories;
    std::string_view rest(path);
    for (;;) {
        const std::size_t colon = rest.find(':');
        const std::string_view entry = rest.substr(0, colon);
        if (!entry.empty() && entry.front() == '/')
            directories.emplace_back(entry);
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }
    return directories;
}

std::string absolutePath(const std::string &path)
{
    if (!path.empty() && path.front() == '/')
        return path;
    char *directory = ::getcwd(nullptr, 0);
    if (!directory)
        return {};
    std::string absolute(directory);
    std::free(directory);
    return absolute + (absolute == "/" ? "" : "/")
        + (path.compare(0, 2, "./") == 0 ? path.substr(2) : path);
}

double monotonicSeconds()
{
    struct timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Copies a program's standard error from a pipe to where it was meant to go,
// up to a cap; the rest is read and counted, so the program never blocks on it.
class ErrorCopy
{
public:
    ErrorCopy() = default;
    ErrorCopy(const ErrorCopy &) = delete;
    ErrorCopy &operator=(const ErrorCopy &) = delete;
    ~ErrorCopy()
    {
        closeFile(m_read);
        closeFile(m_write);
    }

    bool open(int target, std::int64_t cap)
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return false;
        m_read = ends[0];
        m_write = ends[1];
        m_target = target;
        m_left = cap;
        const int flags = ::fcntl(m_read, F_GETFL);
        return flags >= 0 && ::fcntl(m_read, F_SETFL, flags | O_NONBLOCK) == 0;
    }

    int readEnd() const { return m_read; }
    int writeEnd() const { return m_write; }
    std::int64_t dropped() const { return m_dropped; }

    void closeWriteEnd()
    {
        closeFile(m_write);
        m_write = -1;
    }

    enum Pumped { Again, Empty, Ended };

    // Takes what is there, a bounded amount at a time so that a program
    // flooding its standard error cannot keep us from the deadline.
    Pumped pump()
    {
        char buffer[64 * 1024];
        for (int round = 0; round < 16; ++round) {
            ssize_t got;
            do {
                got = ::read(m_read, buffer, sizeof buffer);
            } while (got < 0 && errno == EINTR);
            if (got < 0 && errno == EAGAIN)
                return Empty;
            if (got <= 0) {
                closeFile(m_read);
                m_read = -1;
                return Ended;
            }
            const std::int64_t kept = std::min<std::int64_t>(got, m_left);
            if (kept > 0
                && !writeAll(m_target, std::string_view(buffer, static_cast<std::size_t>(kept))))
                m_left = 0; // nowhere to write: everything else is dropped
            m_left -= std::min(kept, m_left);
            m_dropped += got - kept;
        }
        return Again;
    }

    // What is left once every writer has ended.
    void drain()
    {
        while (m_read >= 0 && pump() == Again) { }
    }

private:
    int m_read = -1;
    int m_write = -1;
    int m_target = -1;
    std::int64_t m_left = 0;
    std::int64_t m_dropped = 0;
};

int openPidFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

bool hasEnded(pid_t pid)
{
    siginfo_t info = {};
    int result;
    do {
        result = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (result < 0 && errno == EINTR);
    return result < 0 || info.si_pid == pid;
}

std::vector<std::string> environmentWithout(std::initializer_list<const char *> variables)
{
    std::vector<std::string> result;
    for (char **entry = environ; entry && *entry; ++entry) {
        bool kept = true;
        for (const char *variable : variables) {
            const std::size_t length = std::strlen(variable);
            kept
                = kept && !(std::strncmp(*entry, variable, length) == 0 && (*entry)[length] == '=');
        }
        if (kept)
            result.emplace_back(*entry);
    }
    return result;
}

std::string failure(const std::string &what, int error)
{
    return what + ": " + std::strerror(error);
}

std::string namespacesRequired(const std::string &why)
{
    return "the namespaces are required here and cannot be had: " + why;
}

std::vector<char *> pointersTo(const std::vector<std::string> &strings)
{
    std::vector<char *> pointers;
    pointers.reserve(strings.size() + 1);
    for (const std::string &s : strings)
        pointers.push_back(const_cast<char *>(s.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// The program's standard input: a sealed copy of the staged file, handed over
// read-only, so that not even /proc/self/fd/0 opens it for writing; or
// /dev/null when the line gave it none, never the script we read.
int sandboxedInput(int given)
{
    if (given == STDIN_FILENO)
        return openFile("/dev/null", O_RDONLY);
    struct stat info;
    if (::fstat(given, &info) != 0)
        return -1;
    if (!S_ISREG(info.st_mode))
        return ::fcntl(given, F_DUPFD_CLOEXEC, 3);
    FileDescriptor copy(::memfd_create("input", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!copy.isValid())
        return -1;
    off_t offset = 0;
    for (;;) {
        const ssize_t sent = ::sendfile(copy.get(), given, &offset, 1 << 20);
        if (sent == 0)
            break;
        if (sent < 0 && errno != EINTR)
            return -1;
    }
    const int seals = F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL;
    if (::fcntl(copy.get(), F_ADD_SEALS, seals) != 0)
        return -1;
    const std::string self = "/proc/self/fd/" + std::to_string(copy.get());
    return openFile(self, O_RDONLY);
}

// What we wait for, so that a terminating signal takes its whole group along.
volatile sig_atomic_t runningGroup = 0;

// Also what a window killed with SIGKILL sends us, as our parent-death
// signal: nobody else is left to end what the program started.
void endRunningGroup(int signalNumber)
{
    const pid_t group = runningGroup;
    // The child may not have made its session yet: then it is ended by its own id.
    if (group > 0) {
        ::kill(-group, SIGKILL);
        ::kill(group, SIGKILL);
    }
    // What left the group (setsid) is, or becomes, our child as its subreaper.
    endAllChildrenNow();
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

// The time limit, watched as contest judges count it: the run's CPU time
// (its group's, or its processes' without one), and its elapsed time less
// the longest time one of its threads waited on a run queue. A program
// that computes whenever it has a processor reaches neither sooner on a
// loaded machine; one that sleeps or waits for input reaches the second.
// Each figure is read no sooner than it could have reached the limit: CPU
// time grows at most as fast as all processors together, the other no
// faster than the clock.
class TimeLimitWatch
{
public:
    TimeLimitWatch(double start, std::optional<double> limitSeconds, const RunGroup &group)
        : m_start(start)
        , m_limit(limitSeconds)
        , m_group(group)
        , m_clock(::getpid())
        , m_nextCpu(start)
        , m_nextActive(start + limitSeconds.value_or(0))
    {
    }

    // The limit the run has passed by now, if any.
    EndedBy check(double now)
    {
        if (!m_limit)
            return EndedBy::None;
        if (now >= m_nextCpu) {
            const double cpuSeconds = runCpuMs() / 1000.0;
            if (cpuSeconds >= *m_limit)
                return EndedBy::CpuTime;
            m_nextCpu = now + std::max((*m_limit - cpuSeconds) / processors(), shortestStep);
        }
        if (now >= m_nextActive) {
            m_clock.sample();
            const double active = now - m_start - m_clock.waitedMs().value_or(0) / 1000.0;
            if (active >= *m_limit)
                return EndedBy::ActiveTime;
            m_nextActive = now + std::clamp(*m_limit - active, shortestStep, samplingStep);
        }
        return EndedBy::None;
    }

    // When check() may have something new to say; nullopt: never.
    std::optional<double> nextCheck() const
    {
        if (!m_limit)
            return std::nullopt;
        return std::min(m_nextCpu, m_nextActive);
    }

    // Read once more as the run ends (a program of the fallback is still
    // there to read, unreaped); nullopt without a limit or without figures.
    std::optional<double> waitedMs()
    {
        if (!m_limit)
            return std::nullopt;
        m_clock.sample();
        return m_clock.waitedMs();
    }

private:
    static constexpr double shortestStep = 0.01;
    // Once the run has been under way as long as its limit, its waits are
    // read this often: a thread that ends loses at most this much of them.
    static constexpr double samplingStep = 0.05;

    static double processors()
    {
        static const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
        return static_cast<double>(std::max(1L, online));
    }

    double runCpuMs()
    {
        if (m_group.kind() != RunGroup::Kind::None)
            return m_group.cpuMs();
        m_clock.sample();
        return m_clock.cpuMs();
    }

    double m_start;
    std::optional<double> m_limit;
    const RunGroup &m_group;
    RunClock m_clock;
    double m_nextCpu;
    double m_nextActive;
};

// How a watched program ended, and what the scheduler said of it.
struct Watched
{
    double ended = 0;
    bool timedOut = false;
    EndedBy endedBy = EndedBy::None;
    std::optional<double> runnableMs;
    std::optional<double> waitedMs;
};

void endGroupNow(pid_t child)
{
    ::kill(-child, SIGKILL);
    ::kill(child, SIGKILL);
}

// Waits until the child ends, ending its group at the time limit or the
// wall-clock deadline, whichever comes first, and copies its standard
// error meanwhile. A namespace's init is asked first (SIGTERM): it ends
// and reaps everything in the namespace, so the time its processes used
// is counted; it gets this long. At the limit, before anything is ended,
// the scheduler's figures say whether the program was computing or
// blocked (runnableMs).
constexpr double initGraceSeconds = 0.5;

Watched watch(pid_t child, double start, const RunLimits &limits, const RunGroup &group,
    ErrorCopy &errorCopy, bool isInit)
{
    Watched watched;
    const int pidFd = openPidFd(child);
    TimeLimitWatch timeLimit(start, limits.timeSeconds, group);
    const bool hasWallDeadline = limits.wallSeconds.has_value();
    const double wallDeadline = start + limits.wallSeconds.value_or(0);
    double graceEnd = 0;
    bool killed = false;
    for (;;) {
        if (hasEnded(child))
            break;
        const double now = monotonicSeconds();
        if (!watched.timedOut) {
            EndedBy passed = timeLimit.check(now);
            if (passed == EndedBy::None && hasWallDeadline && now >= wallDeadline)
                passed = EndedBy::WallClock;
            if (passed != EndedBy::None) {
                watched.timedOut = true;
                watched.endedBy = passed;
                // Everything below us is the program's: we run one at a
                // time, and what it left behind has become our child.
                watched.runnableMs = runnableMilliseconds(::getpid());
                if (isInit) {
                    ::kill(child, SIGTERM);
                    graceEnd = now + initGraceSeconds;
                } else {
                    endGroupNow(child);
                    killed = true;
                }
                continue;
            }
        } else if (!killed && now >= graceEnd) {
            endGroupNow(child);
            killed = true;
            continue;
        }
        std::optional<double> wake;
        if (!watched.timedOut) {
            wake = timeLimit.nextCheck();
            if (hasWallDeadline)
                wake = std::min(wake.value_or(wallDeadline), wallDeadline);
        } else if (!killed) {
            wake = graceEnd;
        }
        int timeout = wake ? static_cast<int>(std::max(0.0, *wake - now) * 1000.0) + 1 : -1;
        // Without a pidfd (old kernels) we look again every few milliseconds.
        if (pidFd < 0 && (timeout < 0 || timeout > 5))
            timeout = 5;
        struct pollfd polled[2] = { { pidFd, POLLIN, 0 }, { errorCopy.readEnd(), POLLIN, 0 } };
        const int ready = ::poll(polled, 2, timeout);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready > 0 && polled[1].revents != 0)
            errorCopy.pump();
    }
    watched.ended = monotonicSeconds();
    watched.waitedMs = timeLimit.waitedMs();
    closeFile(pidFd);
    return watched;
}

} // namespace

struct Executor::Streams
{
    int fd[3] = { STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO };
    std::vector<int> owned;

    Streams() = default;
    Streams(const Streams &) = delete;
    Streams &operator=(const Streams &) = delete;
    ~Streams()
    {
        for (int descriptor : owned)
            closeFile(descriptor);
    }
};

const Executor::BuiltinEntry Executor::builtins[] = {
    { "echo", &Executor::runEcho },
    { "exit", &Executor::runExit },
    { "fc", &Executor::runFcBuiltin },
    { "fc.exe", &Executor::runFcBuiltin },
    { "taskkill", &Executor::runTaskkillBuiltin },
    { "taskkill.exe", &Executor::runTaskkillBuiltin },
    { "rem", &Executor::runRemark },
};

void installSignalHandling()
{
    // Nobody has to read our output: a closed pipe must not kill us.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (::sigaction(SIGPIPE, &ignore, nullptr) != 0)
        reportError(STDERR_FILENO, "sigaction", errno);

    struct sigaction terminate = {};
    terminate.sa_handler = endRunningGroup;
    sigemptyset(&terminate.sa_mask);
    for (int signalNumber : { SIGTERM, SIGHUP, SIGINT }) {
        if (::sigaction(signalNumber, &terminate, nullptr) != 0)
            reportError(STDERR_FILENO, "sigaction", errno);
    }
}

int levelFromWaitStatus(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return levelSignalBase + WTERMSIG(status);
    return levelBadLine;
}

Executor::Executor(int reportFd)
    : m_reportFd(reportFd)
    , m_childEnvironment(environmentWithout(
          { contract::runLimitsVariable, contract::sandboxVariable, contract::pipeFolderVariable }))
    , m_searchPath(splitPath(std::getenv("PATH")))
{
    if (const char *limits = std::getenv(contract::runLimitsVariable)) {
        const ParsedRunLimits parsed = parseRunLimits(limits);
        m_runLimits = parsed.limits;
        m_kernelLimits = kernelLimits(m_runLimits);
        for (const std::string &complaint : parsed.complaints)
            writeMessage(STDERR_FILENO, "tarnwell-cmd: " + complaint + "\n");
    }
    if (const char *sandbox = std::getenv(contract::sandboxVariable))
        m_sandbox = planSandbox(sandbox);
    if (const char *pipes = std::getenv(contract::pipeFolderVariable)) {
        if (char *resolved = ::realpath(pipes, nullptr)) {
            m_pipeFolder = resolved;
            std::free(resolved);
        }
    }
    if (m_sandbox.runAs) {
        m_unprivilegedUid = m_sandbox.runAs->uid;
        m_unprivilegedGid = m_sandbox.runAs->gid;
    } else if (const passwd *nobody = ::getpwnam(contract::unprivilegedUser)) {
        m_unprivilegedUid = nobody->pw_uid;
        m_unprivilegedGid = nobody->pw_gid;
    }
    for (const std::string &complaint : m_sandbox.complaints)
        writeMessage(STDERR_FILENO, "tarnwell-cmd: " + complaint + "\n");
    // Only root may make cgroup v1 groups: elsewhere the thread would try in vain.
    const bool launching = m_sandbox.enabled && m_sandbox.refusal.empty() && ::geteuid() == 0;
    // The init first, while we are one thread: a raw clone copies the locks
    // other threads hold (malloc's among them) and would wait on them for
    // ever. It builds its sandbox while the launcher makes its group.
    m_preparesAhead = launching && !m_sandbox.forceFallback() && RunGroup::versionOneMounted();
    if (m_preparesAhead)
        prepareInit();
    if (launching)
        m_launcher
            = std::make_unique<GroupLauncher>(m_runLimits.memoryBytes.value_or(0), processLimit());
}

Executor::~Executor()
{
    discardPreparedInit();
}

void Executor::prepareInit()
{
    // The init hides what is there now; a folder made later is the first
    // program's reason to have one built for it instead.
    for (const std::string &folder : m_sandbox.hidden) {
        struct stat info;
        if (::stat(folder.c_str(), &info) != 0)
            m_preparedWithout.push_back(folder);
    }
    if (!m_sandbox.workDir.empty()) {
        m_preparedWorkDir = FileDescriptor(openFile(m_sandbox.workDir, O_PATH | O_DIRECTORY));
        // The first program says why, as it would have anyway.
        if (!m_preparedWorkDir.isValid())
            return;
    }
    m_preparedLimits = limitsInGroup();
    ProgramStart shared;
    shared.limits = &m_preparedLimits;
    shared.ignoreSigpipe = m_sandbox.ignoreSigpipe;
    shared.syscallFilter = syscallFilter();
    m_prepared = prepareInNamespaces(m_sandbox, shared, m_preparedWorkDir.get());
    if (m_prepared.init < 0)
        m_preparedWorkDir = FileDescriptor();
}

void Executor::prepareNextProgram()
{
    // The clone copies no lock the launcher's thread holds only while it is
    // idle; one still busy (removing what earlier starts left) is not waited
    // for, as the next line may be on its way.
    if (!m_preparesAhead || m_prepared.init >= 0 || !m_namespaceFailure.empty() || !m_launcher
        || !m_launcher->settled())
        return;
    prepareInit();
    m_launcher->renew();
}

// Whether the prepared init's sandbox is still the one the program would
// get: its work folder the same folder, and nothing to hide made since; and
// whether it has a group to join, which may wait for the launcher to make it.
bool Executor::preparedStillFits(const ProgramStart &program, int workDirFd) const
{
    if (bringsItsInstallation(m_sandbox, program.path) || !m_launcher->ready())
        return false;
    for (const std::string &folder : m_preparedWithout) {
        struct stat info;
        if (::stat(folder.c_str(), &info) == 0)
            return false;
    }
    if (!m_preparedWorkDir.isValid())
        return true;
    struct stat prepared;
    struct stat now;
    return ::fstat(m_preparedWorkDir.get(), &prepared) == 0 && ::fstat(workDirFd, &now) == 0
        && prepared.st_dev == now.st_dev && prepared.st_ino == now.st_ino;
}

// Unused, it ends as soon as its socket closes; killed, it ends at once.
void Executor::discardPreparedInit()
{
    m_preparedWorkDir = FileDescriptor();
    if (m_prepared.init < 0)
        return;
    closeFile(m_prepared.programSocket);
    closeFile(m_prepared.statusFd);
    ::kill(m_prepared.init, SIGKILL);
    while (::waitpid(m_prepared.init, nullptr, __WALL) < 0 && errno == EINTR) { }
    m_prepared = PreparedInit();
}

void Executor::refuseLine(const std::string &message)
{
    writeMessage(STDERR_FILENO, "tarnwell-cmd: " + message + "\n");
    m_level = levelBadLine;
}

void Executor::runLine(std::string_view line)
{
    while (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    const std::string problem = validateLine(line);
    if (!problem.empty())
        return refuseLine(problem);
    const std::string expanded
        = expandVariables(line, [this](const std::string &name) { return lookupVariable(name); });
    if (expanded.size() > maxLineLength)
        return refuseLine("The input line is too long.");

    const CommandLine command = parseCommandLine(expanded);
    if (!command.error.empty())
        return refuseLine(command.error);
    if (command.isEmpty())
        return;

    Streams streams;
    if (!openRedirections(command.redirections, streams)) {
        m_level = levelBadLine;
        return;
    }
    // A line of redirections alone just creates its files, as in cmd.
    if (command.words.empty())
        return;
    if (Builtin builtin = findBuiltin(command.words.front()))
        m_level = (this->*builtin)(command, streams);
    else
        m_level = runExternal(command, streams);
}

std::optional<std::string> Executor::lookupVariable(const std::string &name) const
{
    // Our own level wins over an inherited ERRORLEVEL variable: markers depend on it.
    if (equalsIgnoringCase(name, "ERRORLEVEL"))
        return std::to_string(m_level);
    if (const char *value = std::getenv(name.c_str()))
        return std::string(value);
    // Windows names are case-insensitive: %path% finds PATH.
    for (char **entry = environ; entry && *entry; ++entry) {
        const char *equals = std::strchr(*entry, '=');
        if (equals && static_cast<std::size_t>(equals - *entry) == name.size()
            && ::strncasecmp(*entry, name.c_str(), name.size()) == 0)
            return std::string(equals + 1);
    }
    return std::nullopt;
}

bool Executor::openRedirections(
    const std::vector<Redirection> &redirections, Streams &streams) const
{
    for (const Redirection &redirection : redirections) {
        if (redirection.kind == Redirection::Duplicate) {
            streams.fd[redirection.fd] = streams.fd[redirection.sourceFd];
            continue;
        }
        int fd = -1;
        if (equalsIgnoringCase(redirection.target, "nul")) {
            fd = openFile(
                "/dev/null", redirection.kind == Redirection::Input ? O_RDONLY : O_WRONLY);
            if (fd < 0) {
                reportError(STDERR_FILENO, "/dev/null", errno);
                return false;
            }
        } else if (isPipeOfOurs(redirection.target)) {
            fd = openFile(
                redirection.target, redirection.kind == Redirection::Input ? O_RDONLY : O_WRONLY);
            if (fd < 0) {
                reportError(STDERR_FILENO, redirection.target, errno);
                return false;
            }
        } else {
            int flags = O_WRONLY | O_CREAT;
            if (redirection.kind == Redirection::Input)
                flags = O_RDONLY;
            else if (redirection.kind == Redirection::Append)
                flags |= O_APPEND;
            const OpenedFile opened = openRegularFile(redirection.target, flags, 0666);
            if (!opened.reason.empty()) {
                writeMessage(STDERR_FILENO,
                    "tarnwell-cmd: " + redirection.target + ": " + opened.reason + "\n");
                return false;
            }
            fd = opened.fd;
            // Truncated only now that we know it is a regular file.
            if (redirection.kind == Redirection::Truncate && ::ftruncate(fd, 0) != 0) {
                reportError(STDERR_FILENO, redirection.target, errno);
                closeFile(fd);
                return false;
            }
        }
        streams.owned.push_back(fd);
        streams.fd[redirection.fd] = fd;
    }
    return true;
}

// A FIFO itself (not a link to one) directly inside the pipe folder.
bool Executor::isPipeOfOurs(const std::string &target) const
{
    struct stat info;
    if (m_pipeFolder.empty() || ::lstat(target.c_str(), &info) != 0 || !S_ISFIFO(info.st_mode))
        return false;
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
    char *resolved = ::realpath(folder.empty() ? "/" : folder.c_str(), nullptr);
    if (!resolved)
        return false;
    const bool ours = m_pipeFolder == resolved;
    std::free(resolved);
    return ours;
}

Executor::Builtin Executor::findBuiltin(const std::string &name) const
{
    for (const BuiltinEntry &entry : builtins) {
        if (equalsIgnoringCase(name, entry.name))
            return entry.run;
    }
    return nullptr;
}

std::string Executor::findCommand(const std::string &name) const
{
    // The absolute path, also for a relative one: it becomes the program's
    // argv[0], from which gcc finds cc1 whatever the working directory.
    if (name.empty())
        return {};
    std::vector<std::string> candidates { name };
    // Scripts written for Windows say "gcc.exe"; here the file is "gcc".
    if (endsWithExe(name))
        candidates.push_back(name.substr(0, name.size() - 4));
    for (const std::string &candidate : candidates) {
        if (candidate.find('/') != std::string::npos) {
            if (isExecutableFile(candidate))
                return absolutePath(candidate);
            continue;
        }
        for (const std::string &directory : m_searchPath) {
            const std::string path = directory + "/" + candidate;
            if (isExecutableFile(path))
                return path;
        }
    }
    return {};
}

int Executor::runExternal(const CommandLine &command, const Streams &streams)
{
    const std::string path = findCommand(command.words.front());
    if (path.empty()) {
        writeMessage(streams.fd[2],
            "'" + command.words.front()
                + "' is not recognized as an internal or external command,\noperable program or "
                  "batch file.\n");
        return levelNotFound;
    }
    // The namespaces may fail to build before the program has run; it then
    // runs once more, in the fallback, which noteNamespaceFailure keeps us in.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::optional<int> level = runProgram(path, command, streams);
        if (level)
            return *level;
    }
    return internalError("the sandbox could be built neither way");
}

// What one run of a program holds while it runs: the descriptors the
// sandbox starts it through, the pipes that tell it to go and tell us a
// filter failed, its control group and its standard error's copy.
struct Executor::Launch
{
    std::vector<std::string> words;
    std::vector<char *> argv;
    FileDescriptor executable;
    FileDescriptor workDir;
    FileDescriptor input;
    ErrorCopy errorCopy;
    RunGroup group;
    bool bornInGroup = false; // in the launcher's group from its start, not in group
    bool prepared = false; // runs in the init prepared before the script came
    std::vector<FileDescriptor> joinFiles; // through which that init joins its group
    int handOverError = 0; // why the prepared init could not take the program
    std::vector<RunLimit> limitsInGroup;
    FileDescriptor goRead;
    FileDescriptor goWrite;
    FileDescriptor filterFailedRead;
    FileDescriptor filterFailedWrite;
    FileDescriptor initStatus;
    DiskRoom disk; // the file systems it writes to, measured before it starts
    pid_t child = -1;
    double start = 0;
};

std::optional<int> Executor::runProgram(
    const std::string &path, const CommandLine &command, const Streams &streams)
{
    Launch launch;
    launch.words = command.words;
    launch.words.front() = path;
    launch.argv = pointersTo(launch.words);
    ProgramStart program;
    program.path = path.c_str();
    program.argv = launch.argv.data();
    program.limits = &m_kernelLimits;
    program.ignoreSigpipe = m_sandbox.enabled && m_sandbox.ignoreSigpipe;
    for (int i = 0; i < 3; ++i)
        program.fds[i] = streams.fd[i];
    watchDisks(launch.disk, streams);

    Report report;
    std::string failure = prepareLaunch(program, launch);
    if (failure.empty())
        failure = startLaunch(program, launch, report);
    if (!failure.empty()) {
        handBack();
        return internalError(failure);
    }
    const std::optional<int> level = finishLaunch(launch, report);
    handBack();
    return level;
}

// The file systems a run writes to: its output files and the folders it
// works in, ours included (where a compiled program is copied out to).
void Executor::watchDisks(DiskRoom &disk, const Streams &streams) const
{
    disk.watchFile(streams.fd[1]);
    disk.watchFile(streams.fd[2]);
    disk.watchFolder(".");
    if (!m_sandbox.enabled)
        return;
    disk.watchFolder(m_sandbox.workDir);
    disk.watchFolder(m_sandbox.runDir);
}

// Everything the program needs before it starts, opened while we still see
// the whole machine.
std::string Executor::prepareLaunch(ProgramStart &program, Launch &launch)
{
    if (m_sandbox.enabled) {
        if (!m_sandbox.refusal.empty())
            return m_sandbox.refusal;
        // The program may live in a folder the sandbox covers: we exec it
        // through a descriptor opened now. The work folder is checked now,
        // to say so early.
        const std::string unopened = openForSandbox(program, launch.executable, launch.workDir);
        if (!unopened.empty())
            return unopened;
        launch.input = FileDescriptor(sandboxedInput(program.fds[0]));
        if (!launch.input.isValid())
            return failure("cannot stage the standard input", errno);
        program.fds[0] = launch.input.get();
    }
    if (m_runLimits.standardErrorBytes && program.fds[2] != program.fds[1]) {
        if (!launch.errorCopy.open(program.fds[2], *m_runLimits.standardErrorBytes))
            return failure("pipe", errno);
        program.fds[2] = launch.errorCopy.writeEnd();
    }
    if (!m_sandbox.enabled)
        return std::string();
    int go[2];
    if (::pipe2(go, O_CLOEXEC) != 0)
        return failure("pipe", errno);
    launch.goRead = FileDescriptor(go[0]);
    launch.goWrite = FileDescriptor(go[1]);
    program.goFd = launch.goRead.get();
    program.goOtherEnd = launch.goWrite.get();
    // The prepared init joins the launcher's present group.
    if (m_prepared.init >= 0 && preparedStillFits(program, launch.workDir.get()))
        launch.joinFiles = m_launcher->lend().openJoinFiles();
    if (launch.joinFiles.empty())
        discardPreparedInit();
    launch.prepared = m_prepared.init >= 0;
    launch.bornInGroup = launch.prepared || (m_launcher && m_launcher->ready());
    if (launch.bornInGroup || createGroup(launch.group)) {
        launch.limitsInGroup = limitsInGroup();
        program.limits = &launch.limitsInGroup;
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return failure("pipe", errno);
    launch.filterFailedRead = FileDescriptor(ends[0]);
    launch.filterFailedWrite = FileDescriptor(ends[1]);
    program.syscallFilter = syscallFilter();
    program.filterFailedFd = launch.filterFailedWrite.get();
    return std::string();
}

// Starts the program, moves it into its group and only then lets it go.
std::string Executor::startLaunch(ProgramStart &program, Launch &launch, Report &report)
{
    const RunGroup::Kind groupKind = groupOf(launch).kind();
    report.limits = limitsName(groupKind);
    // Without a group, the namespace's init counts the run's memory itself.
    m_sandbox.countedMemoryBytes
        = groupKind == RunGroup::Kind::None ? m_runLimits.memoryBytes.value_or(0) : 0;
    launch.start = monotonicSeconds();
    std::string failed;
    const auto start = [&] {
        launch.child = startProgram(
            program, launch.workDir.get(), report.sandbox, launch.initStatus, failed);
    };
    if (launch.prepared)
        handOverToPrepared(program, launch, report);
    else if (launch.bornInGroup)
        m_launcher->startInside(start);
    else
        start();
    if (launch.child < 0)
        return failed;
    if (!launch.bornInGroup && launch.group.kind() != RunGroup::Kind::None
        && !launch.group.attach(launch.child))
        return abandon(launch, failure("cannot move the program into its control group", errno));
    if (launch.goWrite.isValid() && !writeAll(launch.goWrite.get(), "g"))
        return abandon(launch, failure("cannot tell the program to go", errno));
    launch.goWrite = FileDescriptor();
    launch.goRead = FileDescriptor();
    launch.filterFailedWrite = FileDescriptor();
    return std::string();
}

// The program goes to the init that waits for it; if it cannot, the init
// has ended already, and its status tells why once we watch it end.
void Executor::handOverToPrepared(ProgramStart &program, Launch &launch, Report &report)
{
    report.sandbox = SandboxMode::Namespaces;
    setEnvironment(program, SandboxMode::Namespaces);
    launch.child = std::exchange(m_prepared.init, -1);
    launch.initStatus = FileDescriptor(std::exchange(m_prepared.statusFd, -1));
    const FileDescriptor socket(std::exchange(m_prepared.programSocket, -1));
    m_preparedWorkDir = FileDescriptor();
    std::vector<int> joinFiles;
    for (const FileDescriptor &file : launch.joinFiles)
        joinFiles.push_back(file.get());
    if (!handOver(socket.get(), program, joinFiles))
        launch.handOverError = errno;
    launch.joinFiles.clear();
}

// A program that must not go: it never got its byte, and is ended unseen.
std::string Executor::abandon(Launch &launch, const std::string &why)
{
    launch.goWrite = FileDescriptor();
    ::kill(launch.child, SIGKILL);
    Usage ignored;
    int ignoredStatus = 0;
    collect(launch.child, ignoredStatus, ignored);
    return why;
}

// Watches the program to its end, then reports what it did; nothing when
// the namespaces failed before it ran and it must run again in the fallback.
std::optional<int> Executor::finishLaunch(Launch &launch, Report &report)
{
    runningGroup = launch.child;
    launch.errorCopy.closeWriteEnd();
    const Watched watched = watch(launch.child, launch.start, m_runLimits, groupOf(launch),
        launch.errorCopy, launch.initStatus.isValid());
    report.wallMs = (watched.ended - launch.start) * 1000.0;
    report.timedOut = watched.timedOut;
    report.endedBy = watched.endedBy;
    report.runnableMs = watched.runnableMs;
    report.waitedMs = watched.waitedMs;

    int status = 0;
    Usage usage;
    const std::string uncollected = collect(launch.child, status, usage);
    runningGroup = 0;
    launch.errorCopy.drain();
    // Measured once nothing of the run writes any more, the copy of a
    // compiled program out of its sandbox included.
    report.diskFullKib = launch.disk.fullAfterRun();
    const auto ourFailure
        = [&](const std::string &cause) { return internalError(cause, report.diskFullKib); };
    if (!uncollected.empty())
        return ourFailure(uncollected);
    int filterError = 0;
    if (launch.filterFailedRead.isValid()
        && ::read(launch.filterFailedRead.get(), &filterError, sizeof filterError)
            == static_cast<ssize_t>(sizeof filterError))
        return ourFailure(failure("cannot load the system call filter", filterError));
    std::int64_t counted = 0;
    if (launch.initStatus.isValid()) {
        const InitOutcome outcome = readInitOutcome(launch.initStatus.get(), m_sandbox);
        if (outcome.kind == InitOutcome::SetupFailed && !report.timedOut) {
            noteNamespaceFailure(outcome.failure);
            if (m_sandbox.requireNamespaces())
                return ourFailure(namespacesRequired(outcome.failure));
            return std::nullopt;
        }
        if (outcome.kind == InitOutcome::OurFailure)
            return ourFailure(outcome.failure);
        if (outcome.kind == InitOutcome::Silent && launch.handOverError != 0)
            return ourFailure(
                failure("cannot hand the program to the sandbox", launch.handOverError));
        if (outcome.kind == InitOutcome::Ended)
            status = outcome.status;
        if (outcome.countedPeakKib >= 0) {
            report.limits = contract::limitsCounted;
            counted = outcome.countedPeakKib;
        }
    }
    report.level = report.timedOut ? levelSignalBase + SIGKILL : levelFromWaitStatus(status);
    report.cpuMs = usage.cpuMs;
    report.peakKib = std::max<std::int64_t>(usage.peakKib, counted);
    // The group saw every process, also those nobody reaped, and every page.
    const RunGroup &group = groupOf(launch);
    if (group.kind() != RunGroup::Kind::None) {
        report.cpuMs = std::max(report.cpuMs, group.cpuMs());
        report.peakKib = std::max<std::int64_t>(report.peakKib, group.peakKib());
    }
    report.stderrDropped = launch.errorCopy.dropped();
    // A lost report leaves the window without a verdict: it says so.
    if (m_reportFd >= 0 && !writeAll(m_reportFd, formatReport(report)))
        reportError(STDERR_FILENO, "cannot write the report", errno);
    return report.level;
}

std::string Executor::openForSandbox(
    ProgramStart &program, FileDescriptor &executable, FileDescriptor &workDir)
{
    executable = FileDescriptor(openFile(program.path, O_PATH));
    if (!executable.isValid())
        return failure(program.path, errno);
    program.executableFd = executable.get();
    if (m_sandbox.workDir.empty())
        return std::string();
    workDir = FileDescriptor(openFile(m_sandbox.workDir, O_PATH | O_DIRECTORY));
    if (!workDir.isValid())
        return failure(m_sandbox.workDir, errno);
    return std::string();
}

pid_t Executor::startProgram(ProgramStart &program, int workDirFd, SandboxMode &mode,
    FileDescriptor &initStatus, std::string &failed)
{
    mode = SandboxMode::None;
    pid_t child = -1;
    if (m_sandbox.enabled && !m_sandbox.forceFallback() && m_namespaceFailure.empty()) {
        setEnvironment(program, SandboxMode::Namespaces);
        const NamespaceStart started = startInNamespaces(m_sandbox, program, workDirFd);
        if (started.init < 0) {
            noteNamespaceFailure(failure("cannot create the namespaces", errno));
        } else {
            child = started.init;
            initStatus = FileDescriptor(started.statusFd);
            mode = SandboxMode::Namespaces;
        }
    }
    // Where the lab requires the namespaces, nothing runs without them.
    if (child < 0 && m_sandbox.requireNamespaces()) {
        failed = namespacesRequired(m_namespaceFailure);
        return -1;
    }
    if (child < 0) {
        if (m_sandbox.enabled) {
            mode = SandboxMode::Fallback;
            const std::string &folder
                = m_sandbox.workDir.empty() ? m_sandbox.runDir : m_sandbox.workDir;
            program.workDir = folder.empty() ? nullptr : folder.c_str();
        }
        setEnvironment(program, mode);
        if (m_sandbox.enabled && ::geteuid() == 0) {
            failed = dropPrivileges(program);
            if (!failed.empty())
                return -1;
        }
        const pid_t parent = ::getpid();
        program.parent = parent;
        child = ::fork();
        if (child < 0) {
            failed = failure("fork", errno);
            return -1;
        }
        if (child == 0)
            execChild(program, parent);
    }
    // The child makes its own session (and with it its group): we must not
    // make it a group leader first, or setsid() would fail.
    return child;
}

std::string Executor::collect(pid_t child, int &status, Usage &usage)
{
    struct rusage used = {};
    pid_t waited;
    do {
        waited = ::wait4(child, &status, 0, &used);
    } while (waited < 0 && errno == EINTR);
    const int waitError = errno;
    if (waited == child)
        usage.add(used);
    // The group was made for this command alone: whatever it left running
    // there (a background child, say) goes with it. ESRCH means nothing did.
    if (::kill(-child, SIGKILL) != 0 && errno != ESRCH)
        reportError(STDERR_FILENO, "kill", errno);
    // And whatever left the group (setsid) has come to us as its subreaper.
    endAllChildren(usage);
    if (waited < 0)
        return failure("waitpid", waitError);
    return std::string();
}

// Root's program would keep every capability and could read our descriptors
// through /proc: it runs as nobody (or the job's own id, runas) instead, in
// a folder handed to that id, and in an IPC namespace of its own, which only
// root can have without the others.
std::string Executor::dropPrivileges(ProgramStart &program)
{
    program.dropPrivileges = true;
    program.uid = m_unprivilegedUid;
    program.gid = m_unprivilegedGid;
    if (!program.workDir)
        return std::string();
    FileDescriptor folder(openFile(program.workDir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    struct stat owner;
    if (!folder.isValid() || ::fstat(folder.get(), &owner) != 0
        || ::fchown(folder.get(), program.uid, program.gid) != 0)
        return failure(std::string("cannot hand over ") + program.workDir, errno);
    // What the folder holds (the source a compile reads) becomes the program's too.
    DIR *entries = ::fdopendir(::fcntl(folder.get(), F_DUPFD_CLOEXEC, 3));
    if (!entries)
        return failure(std::string("cannot hand over ") + program.workDir, errno);
    while (const dirent *entry = ::readdir(entries)) {
        if (entry->d_name[0] == '.'
            && (entry->d_name[1] == '\0' || (entry->d_name[1] == '.' && entry->d_name[2] == '\0')))
            continue;
        ::fchownat(folder.get(), entry->d_name, program.uid, program.gid, AT_SYMLINK_NOFOLLOW);
    }
    ::closedir(entries);
    m_handedOver = HandedOver { std::move(folder), owner.st_uid, owner.st_gid };
    return std::string();
}

// The folder goes back to its owner once the program, and all it started,
// has ended: the next program, run as the same id, can then neither rename
// nor replace what the judge keeps beside the folder it is given.
void Executor::handBack()
{
    if (!m_handedOver)
        return;
    if (::fchown(m_handedOver->folder.get(), m_handedOver->uid, m_handedOver->gid) != 0)
        reportError(STDERR_FILENO, "cannot hand the working folder back", errno);
    m_handedOver.reset();
}

std::int64_t Executor::processLimit() const
{
    return m_runLimits.processes.value_or(0);
}

// The group counts the run's own processes. RLIMIT_NPROC would count every
// process of the user instead: as nobody, other judgings' too, and a busy
// machine would fail this program's exec.
std::vector<RunLimit> Executor::limitsInGroup() const
{
    std::vector<RunLimit> limits;
    for (const RunLimit &limit : m_kernelLimits) {
        if (limit.resource != RLIMIT_NPROC)
            limits.push_back(limit);
    }
    return limits;
}

bool Executor::createGroup(RunGroup &group) const
{
    return group.create(m_runLimits.memoryBytes.value_or(0), processLimit())
        != RunGroup::Kind::None;
}

const RunGroup &Executor::groupOf(const Launch &launch) const
{
    return launch.bornInGroup ? m_launcher->group() : launch.group;
}

void Executor::setEnvironment(ProgramStart &program, SandboxMode mode)
{
    if (mode == SandboxMode::None) {
        m_environmentText = m_childEnvironment;
    } else {
        std::string home = m_sandbox.workDir;
        if (home.empty())
            home = mode == SandboxMode::Namespaces ? "/tmp" : m_sandbox.runDir;
        if (home.empty())
            home = absolutePath(".");
        m_environmentText.assign(
            std::begin(contract::sandboxEnvironment), std::end(contract::sandboxEnvironment));
        m_environmentText.push_back(std::string(contract::sandboxHomeVariable) + "=" + home);
        m_environmentText.push_back(std::string(contract::sandboxTemporaryVariable) + "=" + home);
        if (m_sandbox.sanitizer)
            m_environmentText.insert(m_environmentText.end(),
                std::begin(contract::sanitizerEnvironment),
                std::end(contract::sanitizerEnvironment));
    }
    m_environment = pointersTo(m_environmentText);
    program.envp = m_environment.data();
}

// The tool failed, not the program: said on standard error and in a report
// of its own, so that the window tells the student it did not judge rather
// than blame the program.
int Executor::internalError(const std::string &text, std::optional<std::int64_t> diskFullKib)
{
    writeMessage(STDERR_FILENO, "tarnwell-cmd: " + text + "\n");
    Report report;
    report.level = levelBadLine;
    report.sandbox = SandboxMode::None;
    report.internalError = text.empty() ? std::string("unknown failure") : text;
    report.diskFullKib = diskFullKib;
    if (m_reportFd >= 0 && !writeAll(m_reportFd, formatReport(report)))
        reportError(STDERR_FILENO, "cannot write the report", errno);
    return levelBadLine;
}

void Executor::noteNamespaceFailure(const std::string &failure)
{
    m_namespaceFailure = failure;
    if (!m_sandbox.requireNamespaces())
        writeMessage(STDERR_FILENO,
            "tarnwell-cmd: sandbox: " + failure + "; programs run in the fallback\n");
}

void Executor::execChild(ProgramStart &program, pid_t parent) const
{
    // Between fork and exec: system calls only, nothing that allocates.
    if (!awaitGo(program))
        ::_exit(levelExecFailed);
    if (program.dropPrivileges && ::unshare(CLONE_NEWIPC) != 0) {
        childComplain("cannot make an IPC namespace for", program.path);
        ::_exit(levelExecFailed);
    }
    // A session of its own, without a controlling terminal: nothing it
    // starts can open /dev/tty or push keys into the student's terminal.
    if (::setsid() < 0) {
        childComplain("cannot make a session for", program.path);
        ::_exit(levelExecFailed);
    }
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
        childComplain("cannot tie to the interpreter:", program.path);
        ::_exit(levelExecFailed);
    }
    // The interpreter may have died before the line above: then nobody waits for us.
    if (::getppid() != parent)
        ::_exit(levelExecFailed);
    execProgram(program);
}

int Executor::runEcho(const CommandLine &command, const Streams &streams)
{
    const std::string text = trimmed(command.tail);
    bool written = true;
    if (text.empty()) {
        written = writeAll(streams.fd[1], m_echoOn ? "ECHO is on.\n" : "ECHO is off.\n");
    } else if (equalsIgnoringCase(text, "off")) {
        m_echoOn = false;
    } else if (equalsIgnoringCase(text, "on")) {
        m_echoOn = true;
    } else {
        written = writeAll(streams.fd[1], command.tail + "\n");
    }
    // echo leaves ERRORLEVEL alone, as in cmd, unless its text could not be written.
    if (!written) {
        reportError(STDERR_FILENO, "echo", errno);
        return levelBadLine;
    }
    return m_level;
}

int Executor::runExit(const CommandLine &command, const Streams &)
{
    m_exitRequested = true;
    std::vector<std::string> args(command.words.begin() + 1, command.words.end());
    if (!args.empty() && equalsIgnoringCase(args.front(), "/b"))
        args.erase(args.begin());
    if (args.empty())
        return m_level;
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(args.front().c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < INT_MIN || value > INT_MAX) {
        writeMessage(STDERR_FILENO, "tarnwell-cmd: exit: '" + args.front() + "' is not a number\n");
        return levelBadLine;
    }
    return static_cast<int>(value);
}

int Executor::runFcBuiltin(const CommandLine &command, const Streams &streams)
{
    return runFc({ command.words.begin() + 1, command.words.end() }, streams.fd[1], streams.fd[2]);
}

int Executor::runTaskkillBuiltin(const CommandLine &command, const Streams &streams)
{
    return runTaskkill(
        { command.words.begin() + 1, command.words.end() }, streams.fd[1], streams.fd[2]);
}

int Executor::runRemark(const CommandLine &, const Streams &)
{
    return m_level;
}

} // namespace tarnwell
