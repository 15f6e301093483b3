// Grading a class of 30 students x 3 problems (A to C of the example set,
// 6 tests each) with tarnwell-judge grade: --jobs 2 against --jobs 1, both against a
// shell pipeline that does the same work with xargs -P 2 (each submission
// compiled and run on every test through tarnwell-cmd in the same sandbox
// with the same limits, each output compared with cmp), and a second,
// cached run. Measured in one run, side by side.
// Goals: --jobs 2 at least 1.8x the throughput of --jobs 1 and at least
// 0.9x the pipeline's; the cached run under 0.5 s.
//
// Usage: gradebench [ROUNDS]   (default 3; the median of each is shown)

#include "bench/support/measure.h"
#include "common/fileops.h"
#include "judge/confinement.h"
#include "judge/scripts.h"
#include "problems/problemset.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int students = 30;
const QStringList classLabels = { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") };
int rounds = 3;
const QString sourceDir = QStringLiteral(TARNWELL_SOURCE_DIR);

// Most students right, every fifth wrong on a secret test of A and C.
QString solution(int student, const QString &label)
{
    const bool wrong = student % 5 == 4;
    if (label == QLatin1String("A"))
        return wrong ? QStringLiteral("tests/problems/fixtures/addtwo_int.c")
                     : QStringLiteral("tests/reference/addtwo.c");
    if (label == QLatin1String("B"))
        return QStringLiteral("tests/reference/reverse.c");
    return wrong ? QStringLiteral("tests/problems/fixtures/vowels_lower.c")
                 : QStringLiteral("tests/reference/vowels.c");
}

// Each source differs by a comment, so no two share a cache entry.
bool writeClass(const QString &folder)
{
    for (int student = 0; student < students; ++student) {
        const QString own
            = QStringLiteral("%1/s%2").arg(folder).arg(student, 2, 10, QLatin1Char('0'));
        QDir().mkpath(own);
        for (const QString &label :
            { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") }) {
            QFile in(sourceDir + QLatin1Char('/') + solution(student, label));
            QFile out(own + QLatin1Char('/') + label + QStringLiteral(".c"));
            if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
                return false;
            out.write(in.readAll() + "/* student " + QByteArray::number(student) + " */\n");
        }
    }
    return true;
}

QString shellQuoted(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString envPrefix(const QProcessEnvironment &environment)
{
    QString prefix = QStringLiteral("env");
    for (const QString &name : environment.keys()) {
        if (name.startsWith(QLatin1String("TARNWELL_")))
            prefix += QLatin1Char(' ') + name + QLatin1Char('=')
                + shellQuoted(environment.value(name));
    }
    return prefix;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    return writeWholeFile(path, bytes).isEmpty();
}

// Per submission a folder with the source and a judge.sh that compiles it
// and runs it on every test, as grading does, through tarnwell-cmd.
bool writePipeline(const QString &classDir, const QString &folder, const ProblemSet &set,
    const QString &interpreter)
{
    int number = 0;
    for (int student = 0; student < students; ++student) {
        for (const SetProblem &entry : set.problems) {
            const Problem &problem = entry.problem;
            if (!classLabels.contains(problem.code))
                continue;
            const QString sub
                = QStringLiteral("%1/sub%2").arg(folder).arg(number++, 3, 10, QLatin1Char('0'));
            QDir().mkpath(sub + QStringLiteral("/run"));
            QFile::copy(QStringLiteral("%1/s%2/%3.c")
                            .arg(classDir)
                            .arg(student, 2, 10, QLatin1Char('0'))
                            .arg(problem.code),
                sub + QStringLiteral("/main.c"));
            writeFile(sub + QStringLiteral("/compile.bat"),
                Scripts::compile(QStringLiteral("/usr/bin/gcc"), QStringLiteral("-std=c11 -Wall"),
                    QStringLiteral("main.c"), QStringLiteral("program"))
                    .text);
            writeFile(sub + QStringLiteral("/run.bat"),
                Scripts::run(sub + QStringLiteral("/program"), QStringLiteral("in.txt"),
                    QStringLiteral("out.txt"), QStringLiteral("err.txt"))
                    .text);
            QString script = QStringLiteral("cd %1 || exit 1\n").arg(shellQuoted(sub));
            script += envPrefix(compileEnvironment(
                          Confinement(), sub, { QStringLiteral("program") }, 5000))
                + QLatin1Char(' ') + shellQuoted(interpreter)
                + QStringLiteral(" < compile.bat || exit 0\n");
            const QString run
                = envPrefix(runEnvironment(Confinement(), problem, sub + QStringLiteral("/run")))
                + QLatin1Char(' ') + shellQuoted(interpreter) + QStringLiteral(" < run.bat");
            for (const TestCase &test : problem.tests) {
                script
                    += QStringLiteral("cp %1 in.txt && %2; cmp -s out.txt %3 && echo pass\n")
                           .arg(shellQuoted(test.inputPath), run, shellQuoted(test.expectedPath));
            }
            if (!writeFile(sub + QStringLiteral("/judge.sh"), script.toUtf8()))
                return false;
        }
    }
    return true;
}

struct Timed
{
    double seconds = 0;
    bool ok = false;
    QByteArray output;
};

Timed timed(
    const QString &program, const QStringList &arguments, const QString &workDir = QString())
{
    Timed result;
    QProcess process;
    if (!workDir.isEmpty())
        process.setWorkingDirectory(workDir);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    result.seconds = millisecondsOf([&] {
        process.start(program, arguments);
        process.waitForFinished(-1);
    }) / 1000;
    result.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    result.output = process.readAllStandardOutput();
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (argc > 1)
        rounds = std::max(1, std::atoi(argv[1]));
    const QString bin = QCoreApplication::applicationDirPath();
    const QString judge = bin + QStringLiteral("/tarnwell-judge");
    const QString interpreter = bin + QStringLiteral("/tarnwell-cmd");
    const QString setDir = sourceDir + QStringLiteral("/examples/lab7");

    QTemporaryDir work;
    const QString classDir = work.filePath(QStringLiteral("class"));
    const QString pipeline = work.filePath(QStringLiteral("pipeline"));
    const ProblemSet set = loadProblemSet(setDir);
    if (set.refusal.refused() || !writeClass(classDir)
        || !writePipeline(classDir, pipeline, set, interpreter)) {
        std::printf("error: cannot write the class in %s\n", qPrintable(work.path()));
        return 1;
    }
    const int submissions = students * int(classLabels.size());
    int tests = 0;
    for (const SetProblem &entry : set.problems)
        tests += classLabels.contains(entry.problem.code) ? entry.problem.tests.size() : 0;

    const auto pipelineRun = [&] {
        return timed(QStringLiteral("/bin/sh"),
            { QStringLiteral("-c"),
                QStringLiteral("ls -d sub* | xargs -P 2 -I{} sh {}/judge.sh | grep -c pass") },
            pipeline);
    };
    int fresh = 0;
    const auto gradeRun = [&](int jobs) {
        return timed(judge,
            { QStringLiteral("grade"), QStringLiteral("--set"), setDir, QStringLiteral("--out"),
                work.filePath(QStringLiteral("out%1").arg(++fresh)), QStringLiteral("--jobs"),
                QString::number(jobs), classDir });
    };
    // Taken in turn, so that what else the machine runs weighs on each alike.
    std::vector<double> pipedTimes, oneTimes, twoTimes;
    Timed piped, one, two;
    for (int round = 0; round < rounds; ++round) {
        piped = pipelineRun();
        pipedTimes.push_back(piped.seconds);
        two = gradeRun(2);
        twoTimes.push_back(two.seconds);
        one = gradeRun(1);
        oneTimes.push_back(one.seconds);
    }
    piped.seconds = median(pipedTimes);
    one.seconds = median(oneTimes);
    two.seconds = median(twoTimes);
    const Timed cached = timed(judge,
        { QStringLiteral("grade"), QStringLiteral("--set"), setDir, QStringLiteral("--out"),
            work.filePath(QStringLiteral("out%1").arg(fresh)), QStringLiteral("--jobs"),
            QStringLiteral("2"), classDir });
    if (!one.ok || !two.ok || !cached.ok) {
        std::printf("error: grading failed\n");
        return 1;
    }
    const QByteArray cachedLine = cached.output.trimmed().split('\n').constLast();

    std::printf("class: %d students x %d problems = %d submissions, %d tests a student\n", students,
        int(classLabels.size()), submissions, tests);
    std::printf("median of %d rounds, taken in turn\n", rounds);
    std::printf("  xargs -P 2 pipeline  %7.2f s  %6.2f submissions/s  (%d tests passed)\n",
        piped.seconds, submissions / piped.seconds, piped.output.trimmed().toInt());
    std::printf("  grade --jobs 1       %7.2f s  %6.2f submissions/s\n", one.seconds,
        submissions / one.seconds);
    std::printf("  grade --jobs 2       %7.2f s  %6.2f submissions/s\n", two.seconds,
        submissions / two.seconds);
    std::printf("  grade, cached        %7.3f s  (%s)\n", cached.seconds, cachedLine.constData());
    std::printf("  --jobs 2 / --jobs 1  %7.2f x  (goal 1.8)\n", one.seconds / two.seconds);
    std::printf("  --jobs 2 / pipeline  %7.2f x  (goal 0.9)\n", piped.seconds / two.seconds);
    std::printf("  cached run           %7.3f s  (goal under 0.5)\n", cached.seconds);
    return 0;
}
