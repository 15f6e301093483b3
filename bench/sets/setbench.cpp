// Judging a problem of 50 small tests from a problem set with the core's
// Judging, compile excluded, beside a shell loop that runs the same program
// on the same 50 inputs through tarnwell-cmd, in the same sandbox with the
// same limits, and compares each output with cmp. Also times reading the
// set (the 50 tests digested and checked against MD5SUMS) and the example
// set, and the loop's scripts typed into the interpreter with nothing around
// them, which tells the interpreter's share of Judging's cost from the rest.
// Goal: judging costs at most 1.3x the loop. The package checks its output
// by the format's default validator with a float tolerance; a second one,
// the same tests checked by a C validator of its own, is timed beside the
// same loop running that validator by hand after each run (goal 1.5x).
//
// Usage: setbench [RUNS]

#include "bench/support/measure.h"
#include "common/fileops.h"
#include "common/contract.h"
#include "judge/confinement.h"
#include "judge/interpreter.h"
#include "judge/judging.h"
#include "judge/scripts.h"
#include "check/tokenvalidator.h"
#include "problems/integrity.h"
#include "problems/problemset.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int testCount = 50;

bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return writeWholeFile(path, content).isEmpty();
}

bool writeTests(const QString &package)
{
    bool written = true;
    for (int test = 1; test <= testCount; ++test) {
        const QString stem = QStringLiteral("%1/data/%2/%3")
                                 .arg(package, QLatin1String(test <= 2 ? "sample" : "secret"))
                                 .arg(test, 2, 10, QLatin1Char('0'));
        written = writeFile(stem + QStringLiteral(".in"),
                      QByteArray::number(test) + ' ' + QByteArray::number(test * 7) + '\n')
            && writeFile(stem + QStringLiteral(".ans"), QByteArray::number(test * 8) + '\n')
            && written;
    }
    return written;
}

// Two packages of 50 tests, 2 samples and 48 secret each, sealed as the
// teachers' guide says: one checked by the default validator with a float
// tolerance, one by its own C validator.
bool writeSet(const QString &set)
{
    QFile check(QStringLiteral(TARNWELL_SOURCE_DIR "/bench/sets/check.c"));
    bool written = check.open(QIODevice::ReadOnly)
        && writeFile(set + QStringLiteral("/fifty/problem.yaml"),
            "name: Fifty Sums\nvalidator_flags: float_tolerance 1e-6\n")
        && writeTests(set + QStringLiteral("/fifty"))
        && writeFile(set + QStringLiteral("/fiftycustom/problem.yaml"),
            "name: Fifty Sums Checked\nvalidation: custom\n")
        && writeFile(
            set + QStringLiteral("/fiftycustom/output_validators/check/check.c"), check.readAll())
        && writeTests(set + QStringLiteral("/fiftycustom"));
    QByteArray seal;
    QDirIterator found(set, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (found.hasNext()) {
        const QString path = found.next();
        seal += md5OfFile(path).toLatin1() + "  "
            + QFile::encodeName(QDir(set).relativeFilePath(path)) + '\n';
    }
    return writeFile(set + QStringLiteral("/MD5SUMS"), seal) && written;
}

class Bench
{
public:
    Bench(const QString &workDir, const Problem &problem)
        : workDir(workDir)
        , problem(problem)
    {
        QObject::connect(&judging, &Judging::compiled, [this](const CompileResult &result) {
            compiled = result.compiled;
            loop.quit();
        });
        QObject::connect(&judging, &Judging::judged, [this](const Outcome &judged) {
            outcome = judged;
            loop.quit();
        });
    }

    bool compile(const QString &source)
    {
        QFile::copy(source, workDir + QStringLiteral("/main.c"));
        CompileRequest request;
        request.buildDir = workDir;
        request.compilerPath = QStringLiteral("/usr/bin/gcc");
        request.flags = QStringLiteral("-std=c11 -O2");
        request.sourceName = QStringLiteral("main.c");
        request.exeName = exeName();
        judging.compile(request);
        loop.exec();
        return compiled;
    }

    Outcome judge()
    {
        RunRequest run;
        run.workDir = workDir;
        run.exePath = exePath();
        run.problem = problem;
        run.resultName = QStringLiteral("result.txt");
        judging.judge(run);
        loop.exec();
        return outcome;
    }

    QString exeName() const { return problem.code + QStringLiteral(".exe"); }
    QString exePath() const { return workDir + QLatin1Char('/') + exeName(); }

private:
    QString workDir;
    Problem problem;
    Judging judging;
    QEventLoop loop;
    bool compiled = false;
    Outcome outcome;
};

// The loop types the run script Judging types for each test into
// tarnwell-cmd, under the same sandbox and limits, then compares with cmp.
bool shellLoop(const QString &dir, const Problem &problem)
{
    QString loop = QStringLiteral("set -e\n");
    for (int index = 0; index < problem.tests.size(); ++index) {
        const TestCase &test = problem.tests.at(index);
        loop += QStringLiteral("'%1' < script%2.bat\ncmp -s out.txt '%3'\n")
                    .arg(QCoreApplication::applicationDirPath() + QStringLiteral("/tarnwell-cmd"))
                    .arg(index)
                    .arg(test.expectedPath);
    }
    const QProcessEnvironment environment
        = runEnvironment(Confinement(), problem, dir + QStringLiteral("/run"));
    QProcess shell;
    shell.setProcessEnvironment(environment);
    shell.setWorkingDirectory(dir);
    shell.start(QStringLiteral("/bin/sh"), { QStringLiteral("-c"), loop });
    return shell.waitForFinished(120000) && shell.exitStatus() == QProcess::NormalExit
        && shell.exitCode() == 0;
}

// The loop again, with the package's validator run by hand after each run,
// as the format calls it: directly, or sandboxed through tarnwell-cmd as
// Judging runs it (with the settings of a compile in the folder check/).
bool validatorLoop(
    const QString &dir, const Problem &problem, const QString &validator, bool sandboxed)
{
    const QString interpreter
        = QCoreApplication::applicationDirPath() + QStringLiteral("/tarnwell-cmd");
    const QProcessEnvironment checking
        = compileEnvironment(Confinement(), dir + QStringLiteral("/check"),
            { QStringLiteral("teammessage.txt"), QStringLiteral("judgemessage.txt") }, 10000);
    QString loop = QStringLiteral("set -e\nmkdir -p check/feedback\ncp '%1' check/validator\n")
                       .arg(validator);
    for (int index = 0; index < problem.tests.size(); ++index) {
        const TestCase &test = problem.tests.at(index);
        loop += QStringLiteral("'%1' < script%2.bat\n").arg(interpreter).arg(index);
        if (!sandboxed) {
            loop += QStringLiteral("status=0\n'%1' '%2' '%3' check/feedback/ < out.txt || "
                                   "status=$?\n[ $status -eq 42 ]\n")
                        .arg(validator, test.inputPath, test.expectedPath);
            continue;
        }
        // The sandbox shows the validator its folder only, so the files go there.
        loop
            += QStringLiteral("cp '%2' check/input\ncp '%3' check/answer\ncp out.txt check/output\n"
                              "printf '%s\\nexit\\n' \"%1 input answer ./ < output\" | "
                              "(cd check && TARNWELL_SANDBOX='%4' TARNWELL_RUN_LIMITS='%5' '%6'"
                              ") || [ $? -eq 42 ]\n")
                   .arg(dir + QStringLiteral("/check/validator"), test.inputPath, test.expectedPath,
                       checking.value(QLatin1String(tarnwell::contract::sandboxVariable)),
                       checking.value(QLatin1String(tarnwell::contract::runLimitsVariable)),
                       interpreter);
    }
    const QProcessEnvironment environment
        = runEnvironment(Confinement(), problem, dir + QStringLiteral("/run"));
    QProcess shell;
    shell.setProcessEnvironment(environment);
    shell.setWorkingDirectory(dir);
    shell.start(QStringLiteral("/bin/sh"), { QStringLiteral("-c"), loop });
    const bool ran = shell.waitForFinished(120000) && shell.exitStatus() == QProcess::NormalExit
        && shell.exitCode() == 0;
    if (!ran)
        std::printf("error: the loop failed: %s\n", shell.readAllStandardError().constData());
    return ran;
}

// The same scripts typed into the interpreter one after the other from the
// event loop, with nothing else around them: the part of Judging's cost
// that starting tarnwell-cmd through QProcess takes.
bool interpreterLoop(const QString &dir, const Problem &problem)
{
    Interpreter interpreter;
    QEventLoop loop;
    QObject::connect(&interpreter, &Interpreter::finished, &loop, &QEventLoop::quit);
    const QProcessEnvironment environment
        = runEnvironment(Confinement(), problem, dir + QStringLiteral("/run"));
    bool allRan = true;
    for (int index = 0; index < problem.tests.size(); ++index) {
        QFile script(dir + QStringLiteral("/script%1.bat").arg(index));
        if (!script.open(QIODevice::ReadOnly))
            return false;
        interpreter.start(dir, environment, script.readAll(), 10000);
        loop.exec();
        allRan = allRan && !interpreter.reports().isEmpty()
            && interpreter.reports().constFirst().level == 0;
    }
    return allRan;
}

bool prepareShellLoop(const QString &dir, const QString &exePath, const Problem &problem)
{
    bool written = QDir().mkpath(dir + QStringLiteral("/run"));
    for (int index = 0; index < problem.tests.size(); ++index) {
        written = writeFile(dir + QStringLiteral("/script%1.bat").arg(index),
                      Scripts::run(exePath, problem.tests.at(index).inputPath,
                          QStringLiteral("out.txt"), QStringLiteral("stderr.log"))
                          .text)
            && written;
    }
    return written;
}

// The package with its own validator: Judging builds it once, before the
// runs timed; the loop runs the same build by hand.
int customValidator(const Problem &problem, const QString &dir, int runs)
{
    const QString work = dir + QStringLiteral("/work-custom");
    const QString baseline = dir + QStringLiteral("/baseline-custom");
    QDir().mkpath(work);
    QDir().mkpath(baseline);
    Bench bench(work, problem);
    if (!bench.compile(QStringLiteral(TARNWELL_SOURCE_DIR "/tests/reference/addtwo.c"))
        || !bench.judge().accepted()) {
        std::printf("error: the package with its own validator did not judge the reference "
                    "Accepted\n");
        return 1;
    }
    const QString validator = work + QStringLiteral("/validators/") + problem.validatorDigest
        + QStringLiteral("/validator");
    const QString baselineExe = baseline + QLatin1Char('/') + bench.exeName();
    QFile::copy(bench.exePath(), baselineExe);
    if (!prepareShellLoop(baseline, baselineExe, problem)) {
        std::printf("error: cannot write the loop's scripts in %s\n", qPrintable(baseline));
        return 1;
    }
    std::vector<double> judged, looped, loopedSandboxed;
    bool allAccepted = true;
    for (int i = 0; i < runs; ++i) {
        judged.push_back(
            millisecondsOf([&] { allAccepted = bench.judge().accepted() && allAccepted; }));
        looped.push_back(millisecondsOf([&] {
            allAccepted = validatorLoop(baseline, problem, validator, false) && allAccepted;
        }));
        loopedSandboxed.push_back(millisecondsOf([&] {
            allAccepted = validatorLoop(baseline, problem, validator, true) && allAccepted;
        }));
    }
    std::printf("The same tests checked by the package's own C validator\n");
    std::printf("  Judging, 50 tests   %8.1f ms   (validator built before)\n", median(judged));
    std::printf("  loop, validator     %8.1f ms   (the loop, then the validator by hand)\n",
        median(looped));
    std::printf("  Judging / loop      %8.2f x    (goal 1.5)\n", median(judged) / median(looped));
    std::printf("  loop, sandboxed     %8.1f ms   (the validator through tarnwell-cmd too: "
                "Judging is %.2f x this)\n",
        median(loopedSandboxed), median(judged) / median(loopedSandboxed));
    if (!allAccepted) {
        std::printf("error: a run was not accepted\n");
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(3, atoi(argv[1])) : 11;

    QTemporaryDir dir;
    const QString set = dir.path() + QStringLiteral("/set");
    const QString work = dir.path() + QStringLiteral("/work");
    const QString baseline = dir.path() + QStringLiteral("/baseline");
    QDir().mkpath(work);
    QDir().mkpath(baseline);
    if (!writeSet(set)) {
        std::printf("error: cannot write the set in %s\n", qPrintable(set));
        return 1;
    }

    std::vector<double> reading, readingExample;
    ProblemSet loaded;
    for (int i = 0; i < runs; ++i) {
        reading.push_back(millisecondsOf([&] { loaded = loadProblemSet(set); }));
        readingExample.push_back(millisecondsOf(
            [&] { loadProblemSet(QStringLiteral(TARNWELL_SOURCE_DIR "/examples/lab7")); }));
    }
    if (loaded.refusal.refused() || loaded.problems.constFirst().refusal.refused()) {
        std::printf("error: %s%s\n", qPrintable(loaded.refusal.message),
            qPrintable(loaded.problems.value(0).refusal.message));
        return 1;
    }
    const Problem problem = loaded.problems.constFirst().problem;

    Bench bench(work, problem);
    if (!bench.compile(QStringLiteral(TARNWELL_SOURCE_DIR "/tests/reference/addtwo.c"))) {
        std::printf("error: the reference did not compile\n");
        return 1;
    }
    const QString baselineExe = baseline + QLatin1Char('/') + bench.exeName();
    QFile::copy(bench.exePath(), baselineExe);
    if (!prepareShellLoop(baseline, baselineExe, problem)) {
        std::printf("error: cannot write the loop's scripts in %s\n", qPrintable(baseline));
        return 1;
    }

    std::vector<double> judged, looped, typed;
    bool allAccepted = true;
    for (int i = 0; i < runs; ++i) {
        judged.push_back(
            millisecondsOf([&] { allAccepted = bench.judge().accepted() && allAccepted; }));
        looped.push_back(
            millisecondsOf([&] { allAccepted = shellLoop(baseline, problem) && allAccepted; }));
        typed.push_back(millisecondsOf(
            [&] { allAccepted = interpreterLoop(baseline, problem) && allAccepted; }));
    }

    // The default validator alone, each answer checked against itself: what
    // it adds to Judging.
    std::vector<double> validated;
    for (int i = 0; i < runs; ++i) {
        validated.push_back(millisecondsOf([&] {
            for (const TestCase &test : problem.tests)
                allAccepted = compareTokens(test.expectedPath, test.expectedPath, test.tokenRules)
                                  .accepted()
                    && allAccepted;
        }));
    }

    std::printf("A problem of %d small tests, default validator with float_tolerance 1e-6, "
                "median of %d runs\n",
        testCount, runs);
    std::printf("  reading the set     %8.1f ms   (50 tests digested; the example set: %.1f ms)\n",
        median(reading), median(readingExample));
    std::printf("  Judging, 50 tests   %8.1f ms   (compile excluded)\n", median(judged));
    std::printf("  shell loop          %8.1f ms   (tarnwell-cmd in the same sandbox, cmp)\n",
        median(looped));
    std::printf("  Judging / loop      %8.2f x    (goal 1.0)\n", median(judged) / median(looped));
    std::printf("  default validator   %8.2f ms   (its 50 checks alone)\n", median(validated));
    std::printf("  interpreter alone   %8.1f ms   (the loop's scripts through QProcess, no checks: "
                "%.2f x the loop)\n",
        median(typed), median(typed) / median(looped));
    if (!allAccepted) {
        std::printf("error: a run was not accepted\n");
        return 1;
    }
    return customValidator(loaded.problems.at(1).problem, dir.path(), runs);
}
