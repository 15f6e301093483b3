#pragma once

#include "problems/problem.h"

class Faults;
class GroupFiles;
class SealedSet;
struct PackageYaml;

// The groups of a scoring problem: the legacy format and 2023-07 make every
// folder under data/ a group (the legacy one data/ itself too), 2025-09 only
// sample, secret and secret's own sub-folders. Each group's rules are read
// (a group at fault is told and the others still read), then each group's
// and test's greatest score is worked out from secret's down.
void readScoring(const SealedSet &set, GroupFiles &groups, const QString &id,
    const PackageYaml &yaml, Problem &problem, Faults &faults);
