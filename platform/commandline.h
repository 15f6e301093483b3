#pragma once

// Turns one line of batch script into words and redirections, the way
// cmd.exe reads the lines Tarnwell types into it.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell {

// cmd.exe refuses lines longer than this.
constexpr std::size_t maxLineLength = 8191;

struct Redirection
{
    enum Kind { Input, Truncate, Append, Duplicate };
    int fd = 1; // the standard stream redirected: 0, 1 or 2
    Kind kind = Truncate;
    std::string target; // file name, quotes removed (empty for Duplicate)
    int sourceFd = -1; // for Duplicate: the stream copied, as in 2>&1
};

struct CommandLine
{
    bool quiet = false; // the line began with '@'
    std::vector<std::string> words; // command name first, quotes removed
    std::string tail; // raw text after the command word, redirections cut out
    std::vector<Redirection> redirections; // in the order written
    std::string error; // non-empty when the line cannot run

    bool isEmpty() const { return words.empty() && redirections.empty(); }
};

using VariableLookup = std::function<std::optional<std::string>(const std::string &name)>;

// Returns a message when the raw line must be refused (too long, control bytes).
std::string validateLine(std::string_view line);

// Replaces %NAME% by lookup(NAME); an unknown name stays as written.
std::string expandVariables(std::string_view line, const VariableLookup &lookup);

CommandLine parseCommandLine(std::string_view line);

} // namespace tarnwell
