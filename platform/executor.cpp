#include "executor.h"

#include "fc.h"
#include "io.h"
#include "taskkill.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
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
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::vector<std::string> splitPath(const char *path)
{
    // The working directory comes first, as in cmd.exe.
    std::vector<std::string> directories{"."};
    if (!path)
        return directories;
    std::string_view rest(path);
    for (;;) {
        const std::size_t colon = rest.find(':');
        const std::string_view entry = rest.substr(0, colon);
        directories.push_back(entry.empty() ? std::string(".") : std::string(entry));
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }
    return directories;
}

std::vector<std::string> environmentWithout(const char *variable)
{
    const std::string prefix = std::string(variable) + "=";
    std::vector<std::string> result;
    for (char **entry = environ; entry && *entry; ++entry) {
        if (std::strncmp(*entry, prefix.c_str(), prefix.size()) != 0)
            result.emplace_back(*entry);
    }
    return result;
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

// What we wait for, so that a terminating signal takes its whole group along.
volatile sig_atomic_t runningGroup = 0;

void endRunningGroup(int signalNumber)
{
    const pid_t group = runningGroup;
    if (group > 0)
        ::kill(-group, SIGKILL);
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

// Child-side message: only async-signal-safe calls from here on.
void childComplain(const char *what, const char *detail)
{
    const char *reason = std::strerror(errno);
    const char *parts[] = {"tarnwell-cmd: ", what, " ", detail, ": ", reason, "\n"};
    for (const char *part : parts) {
        if (::write(STDERR_FILENO, part, std::strlen(part)) < 0)
            break;
    }
}

bool moveOffStandardStreams(int fds[3])
{
    for (int i = 0; i < 3; ++i) {
        if (fds[i] < 3 && fds[i] != i) {
            fds[i] = ::fcntl(fds[i], F_DUPFD_CLOEXEC, 3);
            if (fds[i] < 0)
                return false;
        }
    }
    return true;
}

bool installStandardStreams(int fds[3])
{
    for (int i = 0; i < 3; ++i) {
        if (fds[i] == i) {
            const int flags = ::fcntl(i, F_GETFD);
            if (flags < 0 || ::fcntl(i, F_SETFD, flags & ~FD_CLOEXEC) < 0)
                return false;
            continue;
        }
        int result;
        do {
            result = ::dup2(fds[i], i);
        } while (result < 0 && errno == EINTR);
        if (result < 0)
            return false;
    }
    return true;
}

void closeDescriptorsFrom(int first)
{
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, static_cast<unsigned>(first), ~0U, 0U) == 0)
        return;
#endif
    const long limit = ::sysconf(_SC_OPEN_MAX);
    const int last = limit > 0 && limit < 65536 ? static_cast<int>(limit) : 65536;
    for (int fd = first; fd < last; ++fd)
        ::close(fd);
}

} // namespace

struct Executor::Streams {
    int fd[3] = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};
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
    {"echo", &Executor::runEcho},
    {"exit", &Executor::runExit},
    {"fc", &Executor::runFcBuiltin},
    {"fc.exe", &Executor::runFcBuiltin},
    {"taskkill", &Executor::runTaskkillBuiltin},
    {"taskkill.exe", &Executor::runTaskkillBuiltin},
    {"rem", &Executor::runRemark},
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
    for (int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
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

Executor::Executor()
    : m_childEnvironment(environmentWithout(runLimitsVariable))
    , m_searchPath(splitPath(std::getenv("PATH")))
{
    if (const char *limits = std::getenv(runLimitsVariable))
        m_runLimits = parseRunLimits(limits);
    for (const std::string &complaint : m_runLimits.complaints)
        writeAll(STDERR_FILENO, "tarnwell-cmd: " + complaint + "\n");
}

void Executor::refuseLine(const std::string &message)
{
    writeAll(STDERR_FILENO, "tarnwell-cmd: " + message + "\n");
    m_level = levelBadLine;
}

void Executor::runLine(std::string_view line)
{
    while (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    const std::string problem = validateLine(line);
    if (!problem.empty())
        return refuseLine(problem);
    const std::string expanded = expandVariables(line, [this](const std::string &name) {
        return lookupVariable(name);
    });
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

bool Executor::openRedirections(const std::vector<Redirection> &redirections, Streams &streams) const
{
    for (const Redirection &redirection : redirections) {
        if (redirection.kind == Redirection::Duplicate) {
            streams.fd[redirection.fd] = streams.fd[redirection.sourceFd];
            continue;
        }
        int flags = O_WRONLY | O_CREAT | O_TRUNC;
        if (redirection.kind == Redirection::Input)
            flags = O_RDONLY;
        else if (redirection.kind == Redirection::Append)
            flags = O_WRONLY | O_CREAT | O_APPEND;
        const std::string path = equalsIgnoringCase(redirection.target, "nul") ? "/dev/null" : redirection.target;
        const int fd = openFile(path, flags, 0666);
        if (fd < 0) {
            reportError(STDERR_FILENO, redirection.target, errno);
            return false;
        }
        streams.owned.push_back(fd);
        streams.fd[redirection.fd] = fd;
    }
    return true;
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
    if (name.empty())
        return {};
    std::vector<std::string> candidates{name};
    // Scripts written for Windows say "gcc.exe"; here the file is "gcc".
    if (endsWithExe(name))
        candidates.push_back(name.substr(0, name.size() - 4));
    for (const std::string &candidate : candidates) {
        if (candidate.find('/') != std::string::npos) {
            if (isExecutableFile(candidate))
                return candidate;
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
        writeAll(streams.fd[2], "'" + command.words.front()
                 + "' is not recognized as an internal or external command,\noperable program or batch file.\n");
        return levelNotFound;
    }
    std::vector<char *> argv = pointersTo(command.words);
    std::vector<char *> envp = pointersTo(m_childEnvironment);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        reportError(STDERR_FILENO, "fork", errno);
        return levelBadLine;
    }
    if (child == 0)
        execChild(path, argv.data(), envp.data(), streams, parent);

    // Both sides set the group, so it exists whoever runs first. EACCES means
    // the child has already exec'd (and so set it itself), ESRCH that it is gone.
    if (::setpgid(child, child) != 0 && errno != EACCES && errno != ESRCH)
        reportError(STDERR_FILENO, "setpgid", errno);
    runningGroup = child;
    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    runningGroup = 0;
    // The group was made for this command alone: whatever it left running
    // there (a background child, say) goes with it. ESRCH means nothing did.
    if (::kill(-child, SIGKILL) != 0 && errno != ESRCH)
        reportError(STDERR_FILENO, "kill", errno);
    if (waited < 0) {
        reportError(STDERR_FILENO, "waitpid", errno);
        return levelBadLine;
    }
    return levelFromWaitStatus(status);
}

void Executor::execChild(const std::string &path, char *const argv[], char *const envp[],
                         const Streams &streams, pid_t parent) const
{
    // Between fork and exec: system calls only, nothing that allocates.
    int fds[3] = {streams.fd[0], streams.fd[1], streams.fd[2]};

    if (!moveOffStandardStreams(fds) || !installStandardStreams(fds)) {
        childComplain("cannot redirect streams for", path.c_str());
        ::_exit(levelExecFailed);
    }
    if (::setpgid(0, 0) != 0) {
        childComplain("cannot make a process group for", path.c_str());
        ::_exit(levelExecFailed);
    }
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
        childComplain("cannot tie to the interpreter:", path.c_str());
        ::_exit(levelExecFailed);
    }
    // The interpreter may have died before the line above: then nobody waits for us.
    if (::getppid() != parent)
        ::_exit(levelExecFailed);
    if (const RunLimit *failed = applyRunLimits(m_runLimits.limits)) {
        childComplain("cannot set limit", failed->key);
        ::_exit(levelExecFailed);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    closeDescriptorsFrom(3);

    ::execve(path.c_str(), argv, envp);
    childComplain("cannot run", path.c_str());
    ::_exit(levelExecFailed);
}

int Executor::runEcho(const CommandLine &command, const Streams &streams)
{
    const std::string text = trimmed(command.tail);
    if (text.empty()) {
        writeAll(streams.fd[1], m_echoOn ? "ECHO is on.\n" : "ECHO is off.\n");
    } else if (equalsIgnoringCase(text, "off")) {
        m_echoOn = false;
    } else if (equalsIgnoringCase(text, "on")) {
        m_echoOn = true;
    } else {
        writeAll(streams.fd[1], command.tail + "\n");
    }
    // echo leaves ERRORLEVEL alone, as in cmd.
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
        writeAll(STDERR_FILENO, "tarnwell-cmd: exit: '" + args.front() + "' is not a number\n");
        return levelBadLine;
    }
    return static_cast<int>(value);
}

int Executor::runFcBuiltin(const CommandLine &command, const Streams &streams)
{
    return runFc({command.words.begin() + 1, command.words.end()}, streams.fd[1], streams.fd[2]);
}

int Executor::runTaskkillBuiltin(const CommandLine &command, const Streams &streams)
{
    return runTaskkill({command.words.begin() + 1, command.words.end()}, streams.fd[1], streams.fd[2]);
}

int Executor::runRemark(const CommandLine &, const Streams &)
{
    return m_level;
}

} // namespace tarnwell
