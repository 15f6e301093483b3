#pragma once

#include "judge/judging.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

// How the window and grading judge, unless a test wants otherwise: how
// long the compile and the validator's build may take, and the sandbox.
struct JudgingOptions
{
    int compileMilliseconds = 5000;
    int validatorBuildMilliseconds = 120000;
    Confinement confinement;
};

// One judging of a C source in work, as the window does it, with real gcc
// and the real interpreter, driven by the judging's own signals so that
// several can run at once: start() compiles, and the compiled signal
// starts the tests. outcome holds the end, whichever step it came from.
class JudgingRun
{
public:
    JudgingRun(Judging &judging_, const QTemporaryDir &work_, const Problem &problem_,
        const JudgingOptions &options_ = JudgingOptions())
        : judging(judging_)
        , work(work_)
        , problem(problem_)
        , options(options_)
    {
    }

    bool start(const QByteArray &source)
    {
        QFile file(work.filePath(QStringLiteral("main.c")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(source) < 0)
            return false;
        file.close();
        context = std::make_unique<QObject>();
        QObject::connect(&judging, &Judging::compiled, context.get(),
            [this](const CompileResult &result) { compiled(result); });
        QObject::connect(&judging, &Judging::judged, context.get(),
            [this](const Outcome &judged) { outcome = judged; });

        CompileRequest compile;
        compile.buildDir = work.path();
        compile.compilerPath = QStringLiteral("/usr/bin/gcc");
        compile.flags = QStringLiteral("-std=c11");
        compile.sourceName = QStringLiteral("main.c");
        compile.exeName = exeName();
        compile.waitMilliseconds = options.compileMilliseconds;
        compile.confinement = options.confinement;
        judging.compile(compile);
        return true;
    }

    std::optional<Outcome> outcome;

private:
    static QString exeName() { return QStringLiteral("main.exe"); }

    void compiled(const CompileResult &result)
    {
        if (result.notJudged != NotJudged::No) {
            outcome = compileNotJudged(result);
            return;
        }
        if (!result.compiled) {
            qWarning().noquote() << result.logLines.join('\n');
            outcome = Outcome();
            outcome->notJudged = NotJudged::RefusedInput;
            return;
        }
        RunRequest run;
        run.workDir = work.path();
        run.exePath = work.filePath(exeName());
        run.problem = problem;
        run.resultName = QStringLiteral("result.txt");
        run.validatorBuildMilliseconds = options.validatorBuildMilliseconds;
        run.confinement = options.confinement;
        judging.judge(run);
    }

    Judging &judging;
    const QTemporaryDir &work;
    Problem problem;
    JudgingOptions options;
    std::unique_ptr<QObject> context;
};

// Compiles a C source in work and judges it on problem; judging may be
// reused so that what it keeps between judgings is tested too.
inline Outcome judgeOnce(Judging &judging, const QTemporaryDir &work, const Problem &problem,
    const QByteArray &source, const JudgingOptions &options = JudgingOptions())
{
    Outcome failed;
    failed.notJudged = NotJudged::RefusedInput;
    JudgingRun run(judging, work, problem, options);
    if (!run.start(source))
        return failed;
    [&] { QTRY_VERIFY_WITH_TIMEOUT(run.outcome.has_value(), 240000); }();
    failed.notJudged = NotJudged::InterpreterFailed;
    return run.outcome.value_or(failed);
}
