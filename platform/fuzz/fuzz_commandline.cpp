// libFuzzer entry for the line parser. Run by hand with clang, from the top folder:
//   clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -I.
//   platform/fuzz/fuzz_commandline.cpp
//       platform/commandline.cpp -o fuzz_commandline
//   ./fuzz_commandline -max_total_time=60
// tests/shell/tst_fuzzsmoke.cpp drives the same function in every build.

#include "platform/commandline.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkInvariants(const tarnwell::CommandLine &command)
{
    if (!command.error.empty())
        return;
    for (const tarnwell::Redirection &redirection : command.redirections) {
        check(redirection.fd >= 0 && redirection.fd <= 2);
        if (redirection.kind == tarnwell::Redirection::Duplicate)
            check(redirection.sourceFd >= 0 && redirection.sourceFd <= 2);
        else
            check(!redirection.target.empty());
    }
    check(!command.words.empty() || command.tail.empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string line(reinterpret_cast<const char *>(data), size);
    if (!tarnwell::validateLine(line).empty())
        return 0;
    const std::string expanded = tarnwell::expandVariables(line, [](const std::string &name) {
        std::optional<std::string> value;
        if (name == "ERRORLEVEL")
            value = "9009";
        else if (name.size() % 3 == 0)
            value = "\"quoted > value\"";
        return value;
    });
    checkInvariants(tarnwell::parseCommandLine(expanded));
    return 0;
}
