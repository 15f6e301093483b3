#pragma once

#include "problems/problem.h"

class SealedSet;

// A package's statement (problem_statement/ or statement/, Markdown before
// LaTeX, English first), sealed, and the sealed images beside it that it
// may show; a package may have none.
SetRefusal findStatement(const SealedSet &set, const QString &id, Problem &problem);
