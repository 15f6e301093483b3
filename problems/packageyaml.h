#pragma once

#include "problems/problem.h"

#include <QHash>
#include <QString>
#include <QStringList>

class Faults;
class SealedSet;

// What a package's problem.yaml says beyond the Problem's own fields: how
// its output is checked, which the validator, the tests and the groups
// read. known is false when that part could not be read: they are then not
// looked at, so that one fault does not breed others.
struct PackageYaml
{
    bool known = false;
    bool newerFormat = false; // problem_format_version names a version after legacy
    bool draft2023 = false; // ... and that version is 2023-07, whose groups nest
    QStringList flags; // validator_flags
    QString flagsWhere;
    QString validation; // what asked for a validator of the package's own
    QHash<QString, QString> constants; // {{name}} in test_group.yaml, and so on
    QString multiPass; // what asked for multi-pass validation, if anything did
    int passes = 2; // limits.validation_passes
    bool timeLimitGiven = false; // limits.time_limit, right or wrong
};

// Reads id/problem.yaml into problem (title, type, checking, limits); each
// fault is added and the rest of the file still read where it can be.
PackageYaml readPackageYaml(
    const SealedSet &set, const QString &id, Problem &problem, Faults &faults);

// The legacy layout's .timelimit beside problem.yaml, when that gives none.
SetRefusal readTimeLimitFile(const SealedSet &set, const QString &id, Problem &problem);
