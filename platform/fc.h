#pragma once

// The "fc A B" built-in: compares two text files line by line.

#include <string>
#include <vector>

namespace tarnwell {

enum FcResult { FcSame = 0, FcDifferent = 1, FcCannotCompare = 2 };

// args are the words after "fc". The report goes to outFd, errors to errFd.
int runFc(const std::vector<std::string> &args, int outFd, int errFd);

// The comparison alone, without report or messages; FcCannotCompare when a file cannot be read.
FcResult compareFiles(const std::string &first, const std::string &second);

} // namespace tarnwell
