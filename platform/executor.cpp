// How one line of script runs. Built-ins (echo, exit, fc, taskkill, rem) run
// here; any other command is found in PATH and started as a program:
//
//   tarnwell-cmd ── startProgram ──> the program (fallback: a fork), or
//                                    the namespace's init ──> the program
//
// The interpreter's own part is here: reading a line, finding its command,
// the environment a program gets and how a failure of ours is reported.
// Each other part has its file: streams.cpp opens a line's redirections,
// builtins.cpp runs the built-ins, launch.cpp runs a program (watch.* and
// errorcopy.* watch it), preparedinit.cpp builds the next sandbox ahead,
// and runas.cpp hands the fallback's folder to the id it runs as.

#include "executor.h"

#include "executorparts.h"
#include "io.h"

#include "common/report.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace tarnwell {

namespace {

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

} // namespace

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
    chooseRunAsId();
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

} // namespace tarnwell
