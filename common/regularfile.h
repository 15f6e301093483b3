#pragma once

// Opens a file for reading only if it is a regular file, without following
// a symbolic link in its last component when asked, and without blocking on
// a FIFO or a device: what a judged program leaves behind can be anything.
// Qt-free, for the window and the interpreter alike.

#include <string>

namespace tarnwell {

enum class Follow { Links, NoLinks };

// Returns the descriptor (close-on-exec), or -1 with the reason in error.
int openRegularFile(const std::string &path, Follow follow, std::string &error);

} // namespace tarnwell
