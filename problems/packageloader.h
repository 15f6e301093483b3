#pragma once

#include "problems/problemset.h"

class SealedSet;

// Reads one package of the set into entry: its problem, or every fault
// found in it, the first of them also its refusal. Each part of the
// package is read on its own (problem.yaml, the validator, the statement,
// the tests, the groups), so that one load tells every fault a teacher
// must mend; a part is left unread only where it rests on one at fault.
void loadPackage(const SealedSet &set, SetProblem &entry);
