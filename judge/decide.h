#pragma once

#include "judge/exitlevel.h"
#include "judge/runfacts.h"
#include "judge/verdict.h"

// The verdict on one test, from how the run ended and whether its output
// had the expected lines. Pure: the same facts always give the same outcome.
Outcome decide(const RunFacts &run, bool identical, double timeLimitSeconds);

// The judge's own failure, told as such: never the student's verdict.
Outcome judgeFailed(const QString &cause);
// The disk holding folder ran out of room, with kib left: what a program
// wrote there may have been cut, so nothing is judged.
Outcome diskFullOutcome(qint64 kib, const QString &folder);
