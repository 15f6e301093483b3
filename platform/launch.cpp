// How one program runs, from tarnwell-cmd's side:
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

#include "executorparts.h"

#include "diskroom.h"
#include "io.h"
#include "reaper.h"
#include "spawn.h"
#include "syscallfilter.h"
#include "watch.h"

#include "common/report.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarnwell {

namespace {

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

} // namespace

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

} // namespace tarnwell
