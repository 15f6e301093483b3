#pragma once

#include "judge/exitlevel.h"
#include "judge/runfacts.h"
#include "judge/verdict.h"

// The verdict on one test, from how the run ended and whether its output
// had the expected lines. Pure: the same facts always give the same outcome.
Outcome decide(const RunFacts &run, bool identical, double timeLimitSeconds);
