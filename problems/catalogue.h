#pragma once

#include "problems/problem.h"

// The problems built into the program, one test each, their data in
// databaseDir as test_input_<key>.txt and test_output_<key>.txt.
QVector<Problem> builtInCatalogue(const QString &databaseDir);
