// tarnwell-cmd: the stand-in for cmd.exe on hosts that have none.
//
// How it works: Tarnwell starts us with pipes for the standard streams and
// types batch script lines into standard input, ending with "exit", at once
// or a line at a time (test after test, each once the one before has
// ended; we build the next program's sandbox while we wait for it). Each
// line is read whole (LF or CRLF), refused if it is too long or holds
// binary bytes, then %NAME% and %ERRORLEVEL% are expanded, and the result
// is split into words and redirections (commandline.cpp). echo, exit, fc
// and taskkill run inside this process (fc.cpp, taskkill.cpp); any other
// command is a path or a name looked up in PATH, never in the working
// directory, and is started with its absolute path as argv[0], in a
// process group of its own (launch.cpp), or in the sandbox when
// TARNWELL_SANDBOX is set (sandbox.h). We are a child subreaper and die
// with our parent: whatever a program leaves is ended before the next line
// runs. The command's result becomes ERRORLEVEL, which the scripts write
// into the names of marker files; with --report-fd=N each program's level,
// times and memory also go, one line each, to descriptor N, which no
// program inherits (common/contract.h has the format).

#include "executor.h"
#include "io.h"
#include "reaper.h"

#include "common/contract.h"
#include "common/report.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

const char helpText[]
    = "Usage: tarnwell-cmd [--report-fd=N] < SCRIPT\n"
      "Reads batch script lines from standard input, as cmd.exe would, until \"exit [N]\"\n"
      "or end of input; the exit status is then N or the last ERRORLEVEL.\n"
      "\n"
      "Built-ins: echo [on|off|TEXT], exit [N], fc FILE1 FILE2, taskkill /im NAME /f, rem.\n"
      "Redirections: < > >> 2> 2>&1 (regular files only, no symbolic link followed; nul).\n"
      "Variables: %ERRORLEVEL%, %NAME% from the environment.\n"
      "Commands: a path, or a name found in PATH (never in the working folder); \"gcc.exe\"\n"
      "also finds \"gcc\". The program gets its absolute path as argv[0].\n"
      "\n"
      "ERRORLEVEL after a line:\n"
      "  program's exit code       when a program ends normally\n"
      "  128 + signal number       when a program is ended by a signal (SIGKILL: 137,\n"
      "                            SIGSEGV: 139, SIGXCPU: 152, SIGXFSZ: 153)\n"
      "  9009                      unknown command\n"
      "  127                       the program was found but could not be started\n"
      "  1                         refused line: too long (over 8191 bytes), binary bytes,\n"
      "                            unbalanced quote, & or |, bad redirection or its file\n"
      "  fc: 0 same lines, 1 different, 2 a file cannot be read (missing, not a regular\n"
      "      file, over 64 MiB) or missing argument\n"
      "  taskkill: 0 ended something, 128 nothing matched, 1 bad arguments\n"
      "  echo and rem leave ERRORLEVEL as it was.\n"
      "\n"
      "TARNWELL_RUN_LIMITS=\"as=BYTES fsize=BYTES nproc=N cpu=SECONDS core=BYTES wall=SECONDS\n"
      "time=SECONDS stderr=BYTES memory=BYTES\" caps every program started (setrlimit; wall:\n"
      "wall-clock seconds, fractions allowed, then the program and all it started are killed,\n"
      "ERRORLEVEL 137; time: the same once the run's CPU time, or its elapsed time less the\n"
      "time its threads waited for a processor, passes it; stderr: bytes of standard error\n"
      "kept, the rest discarded; memory: of the whole run, in a control group where one can\n"
      "be had) and is not passed on to it.\n"
      "\n"
      "--report-fd=N: after every program a line started has ended, with everything it\n"
      "started, one line goes to descriptor N (which no program inherits):\n"
      "  report level=L wall_ms=MS cpu_ms=MS peak_kib=KIB timed_out=0|1\n"
      "         sandbox=namespaces|fallback|none stderr_dropped=BYTES [runnable_ms=MS]\n"
      "         [waited_ms=MS] [ended_by=cpu|active|wall]\n"
      "         [limits=cgroup2|cgroup1|counted|process] [internal_error=WHY TO THE END]\n"
      "\n"
      "TARNWELL_SANDBOX=\"mode=auto|namespaces|fallback LF hide=DIR LF workdir=DIR|none LF\n"
      "rundir=DIR LF keep=NAME LF sigpipe=ignore LF sanitizer=on\" (exact lines; hide and\n"
      "keep may repeat; sigpipe=ignore starts programs with SIGPIPE ignored; sanitizer=on\n"
      "adds ASAN_OPTIONS=detect_leaks=0 to their environment) runs every program\n"
      "in new user, PID, mount, IPC and network namespaces, in a root of its own (read-only\n"
      "/usr, /lib*, /bin, /sbin, a few /etc files; own /proc, /tmp, /dev) with DIRs covered,\n"
      "and the working folder an empty tmpfs, or a 256 MiB tmpfs copy of workdir from which\n"
      "the kept files come out (or workdir itself, with nothing kept); if any step of that\n"
      "fails, or with mode=fallback, in the fallback (mode=namespaces: not at all): rundir\n"
      "or workdir as working folder, as nobody when we are root, and every process the\n"
      "program left is ended before its report. Either way: a new session, the environment\n"
      "PATH=/usr/bin:/bin LANG=C.UTF-8 TZ=UTC, HOME and TMPDIR the working folder, and a\n"
      "read-only input.\n"
      "tarnwell-cmd ends with its parent, taking its programs along.\n"
      "\n"
      "TARNWELL_PIPES=DIR lets redirections name FIFOs directly inside DIR (opened blocking,\n"
      "so that two interpreters' programs can talk); any other FIFO is refused.\n";

// A child must get exactly the streams we give it, so 0, 1 and 2 must be real.
void ensureStandardStreams()
{
    for (int fd = 0; fd < 3; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened < 0)
            std::_Exit(tarnwell::levelBadLine);
        if (opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

// Whatever our parent let us inherit must not reach the programs we start.
void markInheritedDescriptorsCloseOnExec()
{
    DIR *directory = ::opendir("/proc/self/fd");
    if (!directory)
        return;
    const int own = ::dirfd(directory);
    while (const dirent *entry = ::readdir(directory)) {
        const int fd = std::atoi(entry->d_name);
        if (fd < 3 || fd == own)
            continue;
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0)
            ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
    ::closedir(directory);
}

class ScriptReader
{
public:
    // Whether the next line would have to wait for more input: nothing
    // buffered, and standard input neither holding more nor closed.
    bool waitsForInput() const
    {
        if (m_pos != m_end)
            return false;
        pollfd input = { STDIN_FILENO, POLLIN, 0 };
        return ::poll(&input, 1, 0) == 0;
    }

    // Returns false at end of input. Sets overlong when the line had to be cut.
    bool next(std::string &line, bool &overlong)
    {
        line.clear();
        overlong = false;
        for (;;) {
            if (m_pos == m_end && !fill())
                return !line.empty() || overlong;
            const char *start = m_buffer + m_pos;
            const auto *newline
                = static_cast<const char *>(std::memchr(start, '\n', m_end - m_pos));
            const std::size_t length
                = newline ? static_cast<std::size_t>(newline - start) : m_end - m_pos;
            // Keep a little more than the limit so that a trailing CR does not count.
            if (line.size() + length <= tarnwell::maxLineLength + 1)
                line.append(start, length);
            else
                overlong = true;
            m_pos += length;
            if (newline) {
                ++m_pos;
                return true;
            }
        }
    }

private:
    bool fill()
    {
        const ssize_t got = readSome();
        if (got <= 0)
            return false;
        m_pos = 0;
        m_end = static_cast<std::size_t>(got);
        return true;
    }

    ssize_t readSome()
    {
        ssize_t got;
        do {
            got = ::read(STDIN_FILENO, m_buffer, sizeof m_buffer);
        } while (got < 0 && errno == EINTR);
        return got;
    }

    char m_buffer[64 * 1024];
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
};

// --report-fd=N: the descriptor must be open, and not one of the standard streams.
bool parseArguments(int argc, char **argv, int &reportFd, std::string &problem)
{
    const std::size_t prefix = std::strlen(tarnwell::contract::reportOption);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], tarnwell::contract::reportOption, prefix) != 0) {
            problem = std::string("unknown argument '") + argv[i] + "' (see --help)";
            return false;
        }
        const char *digits = argv[i] + prefix;
        char *end = nullptr;
        errno = 0;
        const long fd = std::strtol(digits, &end, 10);
        if (*digits < '0' || *digits > '9' || *end != '\0' || errno != 0 || fd > INT_MAX) {
            problem = std::string(argv[i]) + ": not a descriptor number";
            return false;
        }
        if (fd < 3) {
            problem = std::string(argv[i]) + ": the report cannot share a standard stream";
            return false;
        }
        const int flags = ::fcntl(static_cast<int>(fd), F_GETFD);
        if (flags < 0) {
            problem = std::string(argv[i]) + ": " + std::strerror(errno);
            return false;
        }
        // No program we start may write a report of its own.
        if (::fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC) != 0) {
            problem = std::string(argv[i]) + ": " + std::strerror(errno);
            return false;
        }
        reportFd = static_cast<int>(fd);
    }
    return true;
}

// A step every guarantee rests on failed: nothing runs, and a window that
// gave us a report descriptor hears it as our own failure, not a program's.
int failedToStart(int argc, char **argv, const char *step)
{
    const int error = errno;
    tarnwell::reportError(STDERR_FILENO, step, error);
    int reportFd = -1;
    std::string ignored;
    if (parseArguments(argc, argv, reportFd, ignored) && reportFd >= 0) {
        tarnwell::Report report;
        report.level = tarnwell::levelBadLine;
        report.sandbox = tarnwell::SandboxMode::None;
        report.internalError = std::string(step) + ": " + std::strerror(error);
        if (!tarnwell::writeAll(reportFd, tarnwell::formatReport(report)))
            tarnwell::reportError(STDERR_FILENO, "cannot write the report", errno);
    }
    return tarnwell::levelBadLine;
}

bool wantsHelp(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "/?") == 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    if (wantsHelp(argc, argv)) {
        return tarnwell::writeAll(STDOUT_FILENO, helpText) ? 0 : tarnwell::levelBadLine;
    }
    // No program we start, running as our user, may read or write our
    // descriptors through /proc (the report pipe above all) or trace us.
    // Every guarantee rests on these steps: one that fails ends us before
    // anything runs, as bubblewrap dies when its prctl fails.
    if (::prctl(PR_SET_DUMPABLE, 0) != 0)
        return failedToStart(argc, argv, "prctl(PR_SET_DUMPABLE)");
    // Whoever started us may die without a word: we go too, and take our
    // programs along, which a SIGKILL would not give us the time to do
    // (the signal's handler is installed below; until then it just ends us).
    const pid_t parent = ::getppid();
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0)
        return failedToStart(argc, argv, "prctl(PR_SET_PDEATHSIG)");
    if (::getppid() != parent)
        return tarnwell::levelBadLine;
    ensureStandardStreams();
    int reportFd = -1;
    std::string problem;
    if (!parseArguments(argc, argv, reportFd, problem)) {
        tarnwell::writeMessage(STDERR_FILENO, "tarnwell-cmd: " + problem + "\n");
        return tarnwell::levelBadLine;
    }
    markInheritedDescriptorsCloseOnExec();
    tarnwell::installSignalHandling();
    if (!tarnwell::becomeSubreaper())
        return failedToStart(argc, argv, "prctl(PR_SET_CHILD_SUBREAPER)");

    tarnwell::Executor executor(reportFd);
    ScriptReader reader;
    std::string line;
    bool overlong = false;
    while (!executor.exitRequested() && reader.next(line, overlong)) {
        if (overlong)
            executor.refuseLine("The input line is too long.");
        else
            executor.runLine(line);
        if (!executor.exitRequested() && reader.waitsForInput())
            executor.prepareNextProgram();
    }
    return executor.errorLevel() & 0xff;
}
