#pragma once

#include "judge/confinement.h"
#include "judge/interpreter.h"
#include "check/outputcheck.h"
#include "judge/runfacts.h"
#include "judge/verdict.h"
#include "problems/problem.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// What the compile step needs: everything by value, nothing read from widgets.
struct CompileRequest
{
    QString buildDir; // a fresh folder: the source's copy goes in, the program comes out
    QString compilerPath; // absolute: nothing in the work directory can stand in for it
    QString flags;
    QString sourceName; // the copy in buildDir
    QString exeName;
    Confinement confinement;
    int waitMilliseconds = 5000;
};

struct CompileResult
{
    bool compiled = false;
    QStringList logLines; // what the student reads in the judging log
    bool logMissing = false; // the compiler left no log to show
    int warnings = 0; // how many warnings the compiler gave
    QString sandbox; // how the compiler was confined
    // The judge's own failure while compiling (a compiler that could not
    // start or overran its wait, a forged report): nothing is known of the
    // source, and compiled is false without its being the source's fault.
    NotJudged notJudged = NotJudged::No;
    QString message; // what the student is told, where cause alone will not do
    QString cause;
};

// The judge's own failure, told as such: never the student's verdict.
Outcome judgeFailed(const QString &cause);
// The disk holding folder ran out of room, with kib left: what a program
// wrote there may have been cut, so nothing is judged.
Outcome diskFullOutcome(qint64 kib, const QString &folder);
// A compile that failed on the judge's side, as the outcome of a judging.
Outcome compileNotJudged(const CompileResult &result);

// A compile that failed, as the outcome of a judging of the problem: the
// verdict Compilation error, the compiler's log as its reasons, no test run.
Outcome compilationErrorOutcome(const CompileResult &result, const Problem &problem);

// How many warnings a compiler's log holds.
int warningCount(const QString &compilerLog);

// The digest of what a problem judges with: its tests' names, data digests
// and validator arguments, its limits and how its output is checked. Two
// judgings with the same digest used the same tests.
QString problemDigest(const Problem &problem);

// The first line of `compiler --version`, kept per compiler path; empty when
// it cannot be told.
QString compilerVersion(const QString &compilerPath);

struct RunRequest
{
    QString workDir;
    QString exePath;
    Problem problem;
    QString resultName; // where the program's output of the test shown goes
    Confinement confinement;
    // Every test runs, for a count of tests passed; the window stops at the
    // first that fails.
    bool everyTest = false;
    // How long the package's own validator may take to build.
    int validatorBuildMilliseconds = 120000;
};

// Compiles and judges without blocking: each step types one script into the
// command interpreter and goes on when the interpreter's finished signal
// arrives, so the window stays live and can end a judging at any point.
class Judging : public QObject
{
    Q_OBJECT

public:
    explicit Judging(QObject *parent = nullptr);

    // The run that follows a good compile, when it is known before: the
    // interpreter for its first test is started while the compiler runs.
    void expect(const RunRequest &upcoming);
    void compile(const CompileRequest &request);
    void judge(const RunRequest &request);
    // Ends whatever runs now; neither compiled() nor judged() follows.
    void cancel();
    // Ends what was started ahead for a run that will not come.
    void dropPrepared();

    bool isRunning() const
    {
        return interpreter.isRunning() || runner.isRunning() || checker.isRunning();
    }
    QString currentStep() const { return step; }
    qint64 stepMilliseconds() const { return stepClock.elapsed(); }

signals:
    void compiled(const CompileResult &result);
    void judged(const Outcome &outcome);

private:
    void refuseCompile(const QString &cause);
    void compileFinished();
    void runNextTest();
    void startRun();
    void testFinished();
    void finishJudging(const Outcome &outcome);
    void settleOutput(bool failed);
    void finishTests();
    TestResult testResult(
        const Outcome &outcome, const RunFacts &facts, const CheckedOutput &checked) const;
    void scoreOutcome(Outcome &outcome);
    void releaseAll();
    QString emptyRunFolder(const RunRequest &run);
    void openRunner(const RunRequest &run);
    Interpreter &programInterpreter();
    Interpreter::Then thenAfter() const;
    void openChecker();
    QString outputName() const;
    void startStep(const QString &name);
    QString workPath(const QString &name) const;
    const TestCase &currentTest() const { return request.problem.tests.at(testIndex); }
    void concludeTest(
        const RunFacts &lastPass, const CheckedOutput &checked, const QString &errors);
    RunFacts withLongestPass(const RunFacts &lastPass) const;
    QStringList passesRun() const;

    // The package's own validator (validatorstep.cpp): built once per
    // digest in the work directory, run in a sandbox after each run.
    void prepareValidator();
    void validatorBuilt();
    QString emptyCheckFolder();
    void concludeCheck();
    QProcessEnvironment checkEnvironment(int waitMilliseconds) const;
    bool stageCheck(QStringList &words);
    QStringList validatorMessages() const;
    QStringList validatorErrors() const;
    QString readScores(bool passed, CheckedOutput &checked) const;
    void keepExchange();
    void startValidator(const RunFacts &facts, const QString &errors);
    void validatorFinished();
    void startInteractive(int programWait);
    void interactiveEnded(bool validator);
    void finishInteractive(const RunFacts &facts, const QString &errors);
    void validatorFailed(const QString &why, const QStringList &details = {});
    // Ends the judging as not judged when the run found its disk full, or
    // (without a run's word) when the work folder's disk is full now; false
    // when there was room.
    bool endedOnFullDisk(const RunFacts &facts);
    // needed: the bytes of the copy that failed, which it may have given back.
    bool endedOnFullDisk(qint64 needed = 0);
    QString validatorFolder() const;
    // A multi-pass test (validatorstep.cpp): the validator accepted a pass
    // and wrote the next one's input.
    bool nextPassAsked() const;
    QString nextPassRefused(bool rejected) const;
    bool tookNextPass(bool rejected, const RunFacts &programRun);
    void startNextPass(const RunFacts &facts);
    QString takeNextPassInput();

    Interpreter interpreter; // the compile's, the validator's build and interactive runs
    // The program's runs, test after test: kept open, it builds each run's
    // sandbox while the judge checks the run before.
    Interpreter runner;
    CompileRequest compileRequest;
    RunRequest request;
    int testIndex = 0;
    int pass = 1; // of the current test, from 1
    RunFacts longestPass; // the dearest figures of its passes before this one
    QString runInput; // what the program reads in this pass, in the work directory
    QStringList checkWords; // the validator's command line for the current test
    double longestSeconds = 0;
    QVector<TestResult> results;
    QVector<int> testLogAt; // where each test's lines start in log
    QString sandbox;
    QString limits;
    std::optional<Outcome> failure; // of the first test that failed
    QString sanitizerErrors; // the first sanitizer report, for a memory check
    QStringList log;
    QString step;
    QElapsedTimer stepClock;
    QMetaObject::Connection onFinished;
    std::optional<RunRequest> upcoming;
    std::unique_ptr<QTemporaryDir> runDir; // the judging long, emptied before each run
    std::unique_ptr<QTemporaryDir> validatorBuild;
    // The validator's folder, the judging long, emptied after each test.
    std::unique_ptr<QTemporaryDir> checkDir;
    std::unique_ptr<QTemporaryDir> pipesDir;
    RunFacts programFacts;
    QString programErrors;
    // What each validator built in this session came to (its SHA-256), so
    // that one left by an earlier session or changed since is built again.
    QHash<QString, QByteArray> builtValidators;
    // The package's validator, test after test: kept open, it builds each
    // test's sandbox while the program runs.
    Interpreter checker;
    Interpreter partner; // runs an interactive problem's validator beside the program
    QMetaObject::Connection onPartnerFinished;
    int endsPending = 0;
    qint64 programEndedAt = 0; // of an interactive test, on stepClock
    qint64 validatorEndedAt = 0;
};
