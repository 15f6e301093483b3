// The commands we run ourselves, in-process, as cmd.exe would: echo, exit,
// rem, and our fc and taskkill. Each writes to the line's streams and
// returns the level the line leaves.

#include "executorparts.h"

#include "fc.h"
#include "io.h"
#include "taskkill.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace tarnwell {

namespace {

std::string trimmed(std::string_view text)
{
    const std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return {};
    const std::size_t end = text.find_last_not_of(" \t");
    return std::string(text.substr(start, end - start + 1));
}

} // namespace

const Executor::BuiltinEntry Executor::builtins[] = {
    { "echo", &Executor::runEcho },
    { "exit", &Executor::runExit },
    { "fc", &Executor::runFcBuiltin },
    { "fc.exe", &Executor::runFcBuiltin },
    { "taskkill", &Executor::runTaskkillBuiltin },
    { "taskkill.exe", &Executor::runTaskkillBuiltin },
    { "rem", &Executor::runRemark },
};

Executor::Builtin Executor::findBuiltin(const std::string &name) const
{
    for (const BuiltinEntry &entry : builtins) {
        if (equalsIgnoringCase(name, entry.name))
            return entry.run;
    }
    return nullptr;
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
