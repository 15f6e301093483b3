#pragma once

// The "taskkill /im NAME /f" built-in: ends the programs started from our
// working directory under that name, with their process groups.

#include <string>
#include <sys/types.h>
#include <vector>

namespace tarnwell {

enum TaskkillResult { TaskkillEnded = 0, TaskkillUsage = 1, TaskkillNoMatch = 128 };

// args are the words after "taskkill".
int runTaskkill(const std::vector<std::string> &args, int outFd, int errFd);

// Kills the current user's processes whose executable is exactly imagePath;
// returns the ids of those it ended. Leaves our own process and process group alone.
std::vector<pid_t> killByImage(const std::string &imagePath);

} // namespace tarnwell
