#include "judge/judging.h"
#include "problems/problemset.h"
#include "processorload.h"
#include "workspace.h"

#include <QtTest>

#include <memory>
#include <optional>

Q_DECLARE_METATYPE(Verdict)

// Per-test results of a judging on the example set, with real gcc and the
// real interpreter: the window's judging stops at the first test that fails
// and lists the rest as not run; a judging of every test runs them all and
// counts what passed, while the verdict stays the first failure's.
class tst_Judging : public QObject
{
    Q_OBJECT

private slots:
    void perTestResults_data();
    void perTestResults();
    void timeLimitCountsWhatTheProgramDid_data();
    void timeLimitCountsWhatTheProgramDid();

private:
    std::optional<Outcome> judge(const Problem &problem, const QString &source, bool everyTest);
};

namespace {

QString sourceTree(const QString &relative)
{
    return Workspace::sourceTree() + QLatin1Char('/') + relative;
}

Problem exampleProblem(const QString &code)
{
    const ProblemSet set = loadProblemSet(sourceTree(QStringLiteral("examples/lab7")));
    for (const SetProblem &entry : set.problems) {
        if (entry.problem.code == code)
            return entry.problem;
    }
    return Problem();
}

// One letter a test: P passed, F failed, - not run.
QString states(const QVector<TestResult> &tests)
{
    QString text;
    for (const TestResult &test : tests) {
        switch (test.state) {
        case TestResult::State::Passed:
            text += QLatin1Char('P');
            break;
        case TestResult::State::Failed:
            text += QLatin1Char('F');
            break;
        case TestResult::State::NotRun:
            text += QLatin1Char('-');
            break;
        }
    }
    return text;
}

} // namespace

std::optional<Outcome> tst_Judging::judge(
    const Problem &problem, const QString &source, bool everyTest)
{
    QTemporaryDir work;
    if (!QFile::copy(source, work.filePath(QStringLiteral("main.c"))))
        return std::nullopt;
    Judging judging;
    std::optional<CompileResult> compiled;
    std::optional<Outcome> judged;
    connect(&judging, &Judging::compiled, this,
        [&](const CompileResult &result) { compiled = result; });
    connect(&judging, &Judging::judged, this, [&](const Outcome &outcome) { judged = outcome; });

    CompileRequest compile;
    compile.buildDir = work.path();
    compile.compilerPath = QStringLiteral("/usr/bin/gcc");
    compile.flags = QStringLiteral("-std=c11");
    compile.sourceName = QStringLiteral("main.c");
    compile.exeName = QStringLiteral("main.exe");
    judging.compile(compile);
    if (!QTest::qWaitFor([&] { return compiled.has_value(); }, 60000) || !compiled->compiled)
        return std::nullopt;

    RunRequest run;
    run.workDir = work.path();
    run.exePath = work.filePath(compile.exeName);
    run.problem = problem;
    run.resultName = QStringLiteral("result.txt");
    run.everyTest = everyTest;
    judging.judge(run);
    if (!QTest::qWaitFor([&] { return judged.has_value(); }, 120000))
        return std::nullopt;
    return judged;
}

void tst_Judging::perTestResults_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("everyTest");
    QTest::addColumn<Verdict>("verdict");
    QTest::addColumn<int>("test");
    QTest::addColumn<QString>("states");
    QTest::addColumn<QString>("summary");

    QTest::newRow("all pass") << "A"
                              << "tests/reference/addtwo.c" << false << Verdict::Accepted << 1
                              << "PPPPPP"
                              << "All 6 tests passed.";
    QTest::newRow("secret test fails, stopped there")
        << "A"
        << "tests/problems/fixtures/addtwo_int.c" << false << Verdict::WrongAnswer << 3 << "PPF---"
        << "2 of 6 tests passed; judging stopped at test 3 (secret/1.in).";
    QTest::newRow("secret test fails, every test run")
        << "A"
        << "tests/problems/fixtures/addtwo_int.c" << true << Verdict::WrongAnswer << 3 << "PPFPPP"
        << "5 of 6 tests passed; the first to fail was test 3 (secret/1.in).";
    QTest::newRow("every test fails, every test run")
        << "C"
        << "tests/problems/fixtures/vowels_plus_one.c" << true << Verdict::WrongAnswer << 1
        << "FFFFFF"
        << "0 of 6 tests passed; the first to fail was test 1 (sample/1.in).";
}

void tst_Judging::perTestResults()
{
    QFETCH(QString, code);
    QFETCH(QString, source);
    QFETCH(bool, everyTest);
    QFETCH(Verdict, verdict);
    QFETCH(int, test);
    QFETCH(QString, states);
    QFETCH(QString, summary);

    const Problem problem = exampleProblem(code);
    QCOMPARE(problem.tests.size(), states.size());
    const std::optional<Outcome> outcome = judge(problem, sourceTree(source), everyTest);
    QVERIFY(outcome.has_value());
    QVERIFY2(outcome->judged(), qPrintable(outcome->message));
    QCOMPARE(outcome->verdict, verdict);
    QCOMPARE(outcome->test, test);
    QCOMPARE(::states(outcome->tests), states);
    QCOMPARE(outcome->testsPassed(), int(states.count(QLatin1Char('P'))));
    QCOMPARE(outcome->reasons.constLast(), summary);
    for (int index = 0; index < problem.tests.size(); ++index) {
        const TestResult &result = outcome->tests.at(index);
        QCOMPARE(result.number, index + 1);
        QCOMPARE(result.name, problem.tests.at(index).name);
        QCOMPARE(result.secret, problem.tests.at(index).secret);
        if (result.state == TestResult::State::NotRun)
            continue;
        QVERIFY(result.wallSeconds > 0);
        QVERIFY(result.peakBytes > 0);
        QCOMPARE(result.verdict == Verdict::Accepted, result.passed());
    }
}

// Adds two numbers after computing for the CPU time asked, or after sleeping.
QByteArray timedAddTwo(const QByteArray &what)
{
    return "#define _POSIX_C_SOURCE 200809L\n"
           "#include <stdio.h>\n#include <stdlib.h>\n#include <time.h>\n#include <unistd.h>\n"
           "int main(void)\n{\n"
           "    alarm(60);\n"
           "    const char *what = \""
        + what
        + "\";\n"
          "    if (what[0] == 's')\n        sleep(30);\n"
          "    const clock_t until = (clock_t)(atof(what) * CLOCKS_PER_SEC);\n"
          "    volatile unsigned long counter = 0;\n"
          "    while (clock() < until)\n        ++counter;\n"
          "    long a, b;\n"
          "    if (scanf(\"%ld %ld\", &a, &b) != 2)\n        return 1;\n"
          "    printf(\"%ld\\n\", a + b);\n"
          "    return 0;\n}\n";
}

// A 2-second limit counts what the program did: the CPU time it used, and
// its elapsed time less what it waited for a processor. A machine kept busy
// by control groups of others changes no verdict; a sleeper is still cut
// off, long before the wall-clock backstop; a loop is busy, never waiting.
void tst_Judging::timeLimitCountsWhatTheProgramDid_data()
{
    QTest::addColumn<QByteArray>("what");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<Verdict>("verdict");
    QTest::addColumn<QString>("reason");

    QTest::newRow("0.6 s of CPU on a loaded machine")
        << QByteArray("0.6") << true << Verdict::Accepted << QString();
    QTest::newRow("3 s of CPU") << QByteArray("3") << false << Verdict::TimeLimitExceeded
                                << "the program was busy (computing";
    QTest::newRow("sleeping") << QByteArray("s") << false << Verdict::TimeLimitExceeded
                              << "did not finish within 2 seconds";
}

void tst_Judging::timeLimitCountsWhatTheProgramDid()
{
    QFETCH(QByteArray, what);
    QFETCH(bool, loaded);
    QFETCH(Verdict, verdict);
    QFETCH(QString, reason);

    QTemporaryDir sources;
    const QString source = sources.filePath(QStringLiteral("timed.c"));
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(timedAddTwo(what)) > 0);
    file.close();
    Problem problem = exampleProblem(QStringLiteral("A"));
    QVERIFY(!problem.tests.isEmpty());
    problem.tests.resize(1);
    problem.timeLimitSeconds = 2;

    std::unique_ptr<ProcessorLoad> load;
    if (loaded) {
        load = std::make_unique<ProcessorLoad>();
        QVERIFY(load->started());
    }
    const std::optional<Outcome> outcome = judge(problem, source, false);
    load.reset();
    QVERIFY(outcome.has_value());
    const QString log = outcome->reasons.join(QLatin1Char('\n'));
    QVERIFY2(outcome->judged(), qPrintable(outcome->message + QLatin1Char('\n') + log));
    QVERIFY2(outcome->verdict == verdict, qPrintable(log));
    QVERIFY2(log.contains(reason), qPrintable(log));
    if (verdict == Verdict::TimeLimitExceeded && what != "s")
        QVERIFY2(!log.contains(QStringLiteral("waiting")) && !log.contains(QStringLiteral("sleep")),
            qPrintable(log));
}

QTEST_GUILESS_MAIN(tst_Judging)
#include "tst_judging.moc"
