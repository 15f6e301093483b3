#pragma once

#include <QString>
#include <QVector>
#include <QtGlobal>

// One test of a problem: the input fed to the program and the output it must
// give, with the digests the files must have (empty when nothing is sealed).
struct TestCase
{
    QString name; // how the judging log names the test
    QString inputPath;
    QString expectedPath;
    QString inputDigest;
    QString expectedDigest;
    bool secret = false; // never shown to the student
};

// A problem as the window offers it: the code is the selector's item text
// and names the executable, the archive copy and the logs.
struct Problem
{
    QString code;
    QString title;
    QString key; // names the test data files of a built-in problem
    QVector<TestCase> tests;
    double timeLimitSeconds = 5;
    qint64 memoryLimitBytes = qint64(1) << 30;
    QString statementPath;
    QString refusal; // why it cannot be judged: its package failed a check
};
