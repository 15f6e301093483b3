#pragma once

#include "check/comparison.h"
#include "judge/runfacts.h"
#include "judge/verdict.h"

#include <QString>

#include <QStringList>

// The judging log's words for a run: what it cost, and why a verdict that
// is not Accepted came about, in terms a student can act on.
namespace Explain {

// One test's run, as the log tells it.
struct TestRun
{
    Outcome outcome; // decide()'s verdict on this test
    RunFacts run;
    Difference difference;
    // A package's checker's own lines for a Wrong Answer, told instead of
    // difference's when given.
    QStringList wrongAnswer;
    bool secret = false;
    QString standardError; // its first bytes
    qint64 outputBytes = 0; // the size of what it wrote to standard output
    qint64 memoryLimitBytes = 0;
    double timeLimitSeconds = 0;
};

// Every line the log shows about one test's verdict: the reason and what
// explains it. The one rule for secret tests: the log tells their number,
// verdict and the kind of failure ("ended with a non-zero exit status",
// "ended by SIGSEGV") and, for a Wrong Answer, the line where the output
// first differs; never their data, the program's output, an exit status
// number, standard error, or the run's time and memory. Sample tests keep
// every detail.
QStringList testReasons(const TestRun &test);

// runCost() for a sample test; nothing for a secret one.
QStringList testCost(const RunFacts &run, bool secret);

// "1 second", "2.5 seconds".
QString duration(double seconds);

// "CPU time 0.012 s, peak memory 1.4 MiB"
QString runCost(const RunFacts &run);

// Lines that say where the output first differs. For a secret test only
// the line number is told.
QStringList difference(const Difference &difference, bool secret);

// Why the program ended badly or was cut off, beyond its exit status.
QStringList runtimeError(const RunFacts &run, qint64 memoryLimitBytes);
// A program that computed whenever it had a processor was busy, and the
// time the machine held it back is told; never that it waited or slept.
// A secret test's line tells no figure of the run.
QStringList timeLimit(const RunFacts &run, double timeLimitSeconds, bool secret = false);

// The first lines the program wrote to standard error, if any.
QStringList standardError(const QString &text);

// The sandbox and limits the first test ran with, once per judging.
QStringList runSettings(const RunFacts &run);

// One test's lines in the log of a judging of testCount tests: all of them
// for a lone test; else one line for the test and, when it failed, the rest
// indented beneath it.
struct TestLines
{
    int number = 1; // from 1
    int testCount = 1;
    QString name;
    Outcome outcome; // the test's own
    int passes = 0; // of a multi-pass test; 0 for any other
    QStringList cost; // testCost()'s
    QStringList reasons; // testReasons()'s
    QStringList notes; // the validator's messages
};
QStringList testLines(const TestLines &test);

// The log's line after the tests of a judging of more than one: all
// passed, where judging stopped, or the first that failed.
struct Tally
{
    int passed = 0;
    int testCount = 0;
    bool failed = false;
    bool stopped = false; // judging stopped at the failure
    int failedTest = 0; // from 1
    QString failedName;
};
QStringList tally(const Tally &tally);

// How a package's validator ended when it gave no verdict: timed out,
// unreported, or with a status other than the format's two.
QString validatorEnd(const RunFacts &run, double seconds);

} // namespace Explain
