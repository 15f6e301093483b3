#pragma once

#include "judge/confinement.h"
#include "judge/interpreter.h"
#include "judge/runfacts.h"
#include "judge/verdict.h"
#include "problems/problem.h"

#include <QElapsedTimer>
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
};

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
};

// Compiles and judges without blocking: each step types one script into the
// command interpreter and goes on when the interpreter's finished signal
// arrives, so the window stays live and can end a judging at any point.
class Judging : public QObject
{
    Q_OBJECT

public:
    explicit Judging(QObject *parent = nullptr);

    void compile(const CompileRequest &request);
    void judge(const RunRequest &request);
    // Ends whatever runs now; neither compiled() nor judged() follows.
    void cancel();

    bool isRunning() const { return interpreter.isRunning(); }
    QString currentStep() const { return step; }
    qint64 stepMilliseconds() const { return stepClock.elapsed(); }

signals:
    void compiled(const CompileResult &result);
    void judged(const Outcome &outcome);

private:
    void compileFinished();
    void runNextTest();
    void testFinished();
    void finishJudging(const Outcome &outcome);
    void settleOutput(bool failed);
    void finishTests();
    TestResult testResult(const Outcome &outcome, const RunFacts &facts) const;
    QString outputName() const;
    void startStep(const QString &name);
    QString workPath(const QString &name) const;
    const TestCase &currentTest() const { return request.problem.tests.at(testIndex); }

    Interpreter interpreter;
    CompileRequest compileRequest;
    RunRequest request;
    int testIndex = 0;
    double longestSeconds = 0;
    QVector<TestResult> results;
    std::optional<Outcome> failure; // of the first test that failed
    QStringList log;
    QString step;
    QElapsedTimer stepClock;
    QMetaObject::Connection onFinished;
    std::unique_ptr<QTemporaryDir> runDir;
};
