#pragma once

#include <QString>

// What an exit level (the interpreter's ERRORLEVEL: an exit code, or 128 and
// a signal's number) says of how a program ended, for the verdict and the
// log alike.

// Whether a level stands for a signal that ended the program.
bool endedBySignal(int level);

// Why a program that ended did not end well, in one line for the log.
QString exitReason(int level);
