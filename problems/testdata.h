#pragma once

#include "problems/problem.h"

class Faults;
class GroupFiles;
class SealedSet;
struct PackageYaml;

// The tests of a package: every .in under data/sample and data/secret with
// its .ans, both sealed, and the arguments its output validator gets for
// each (read only when yaml knows how output is checked). A test at fault
// is told and left out, and the others still read.
void findTests(const SealedSet &set, GroupFiles &groups, const QString &id, const PackageYaml &yaml,
    Problem &problem, Faults &faults);
