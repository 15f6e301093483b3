/*
 * Turns an exit level into one line of log text, naming common signals in words and giving the
 * output cap when the level stands for SIGXFSZ.
 */
#include "judge/exitlevel.h"

#include "common/contract.h"

#include <csignal>

namespace {

using tarnwell::contract::signalBase;

QString signalName(int number)
{
    switch (number) {
    case SIGSEGV:
        return QStringLiteral("SIGSEGV, a bad memory access");
    case SIGFPE:
        return QStringLiteral("SIGFPE, an arithmetic error such as a division by zero");
    case SIGABRT:
        return QStringLiteral("SIGABRT, the program aborted");
#ifdef SIGKILL
    case SIGKILL:
        return QStringLiteral("SIGKILL");
#endif
#ifdef SIGBUS
    case SIGBUS:
        return QStringLiteral("SIGBUS, a bad memory access");
#endif
#ifdef SIGXCPU
    case SIGXCPU:
        return QStringLiteral("SIGXCPU, the processor time limit");
#endif
    }
    return QStringLiteral("signal %1").arg(number);
}

} // namespace

bool endedBySignal(int level)
{
    // Signal numbers 1 through 64 above signalBase count; signalBase itself and anything higher
    // are plain exit statuses.
    return level > signalBase && level < signalBase + 65;
}

QString exitReason(int level)
{
#ifdef SIGXFSZ
    // Tested before the signal branch, and also outside it where that branch is not built. The cap
    // is shown in whole MiB, rounded down by the shift.
    if (level == signalBase + SIGXFSZ)
        return QStringLiteral("Runtime Error: the program's output passed the limit of %1 MiB.")
            .arg(tarnwell::contract::outputLimitBytes >> 20);
#endif
    if (level < 0)
        return QStringLiteral("Runtime Error: the program's exit status was not recorded.");
#ifndef Q_OS_WIN
    // Where this branch is not built, a level past signalBase is told as a plain exit status.
    if (endedBySignal(level))
        return QStringLiteral("Runtime Error: the program was ended by %1.")
            .arg(signalName(level - signalBase));
#endif
    return QStringLiteral("Runtime Error: the program ended with exit status %1.").arg(level);
}
