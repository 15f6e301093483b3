#pragma once

#include "check/outputcheck.h"
#include "problems/problem.h"

#include <QByteArray>
#include <QString>

// The SHA-256 of a file; empty when it cannot be read.
QByteArray sha256Of(const QString &path);

// Whether a validator's file is a C or C++ source to compile.
bool isSource(const QString &file);

// Copies the validator's files into folder, each checked against the digest
// the set was sealed with; empty when all is well, else why not.
QString copyValidator(const Problem &problem, const QString &folder);

// The points a scoring problem's validator gave test in its feedback folder,
// into checked; what the format calls a judge error is told back (and judges
// nothing). Empty when all is well.
QString readValidatorScores(const Problem &problem, const TestCase &test, const QString &folder,
    bool passed, CheckedOutput &checked);

// Puts the validator built in the private folder built at kept, which
// always holds a whole validator; moved says whether built is gone. Empty
// when all is well, else why not.
QString placeBuilt(const QString &built, const QString &kept, bool &moved);
