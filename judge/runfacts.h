#pragma once

#include "common/report.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <algorithm>

// How one program run ended, as the command interpreter reported it.
struct RunFacts
{
    bool reported = false; // a report arrived; without one nothing below is known
    int level = -1; // exit status, or signal base + signal number
    double wallSeconds = 0; // measured around the program by the interpreter
    double cpuSeconds = 0; // user + system
    qint64 peakBytes = 0; // peak resident memory
    bool timedOut = false; // ended at a limit: endedBy says which, where the report said
    tarnwell::EndedBy endedBy = tarnwell::EndedBy::None;
    // Cut off at the limit: how long it ran or waited for a processor until
    // then, whatever the machine's load; below 0 when not known.
    double runnableSeconds = -1;
    // How long it waited for a processor, held back by the machine's load;
    // below 0 when not known.
    double waitedSeconds = -1;
    QString sandbox; // how the program was confined, as the report names it
    QString limits; // where its limits and figures came from: "cgroup v2", "cgroup v1", ...
    // A disk the run wrote to was full after it: the KiB left. Its output
    // may have been cut, and nothing it did is judged.
    std::optional<qint64> diskFullKib;
    QString failure; // why the interpreter could not run the script, if it could not

    // Its elapsed time less the time it waited for a processor: what the
    // machine's load does not lengthen. The elapsed time itself where the
    // waits are not known.
    double activeSeconds() const
    {
        return waitedSeconds < 0 ? wallSeconds : std::max(0.0, wallSeconds - waitedSeconds);
    }
    // What the time limit counts: its CPU time or its active time, whichever is more.
    double countedSeconds() const { return std::max(cpuSeconds, activeSeconds()); }
};
