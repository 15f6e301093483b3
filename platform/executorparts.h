#pragma once

// What the executor's files share: one line's streams, one program's run
// while it lasts, and the wording of a failed call.

#include "errorcopy.h"
#include "executor.h"

#include <cstring>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace tarnwell {

inline bool equalsIgnoringCase(const std::string &a, const char *b)
{
    return ::strcasecmp(a.c_str(), b) == 0;
}

inline std::string failure(const std::string &what, int error)
{
    return what + ": " + std::strerror(error);
}

inline std::string namespacesRequired(const std::string &why)
{
    return "the namespaces are required here and cannot be had: " + why;
}

inline std::vector<char *> pointersTo(const std::vector<std::string> &strings)
{
    std::vector<char *> pointers;
    pointers.reserve(strings.size() + 1);
    for (const std::string &s : strings)
        pointers.push_back(const_cast<char *>(s.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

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

} // namespace tarnwell
