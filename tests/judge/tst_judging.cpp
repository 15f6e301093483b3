#include "judge/judging.h"
#include "problems/problemset.h"
#include "workspace.h"

#include <QtTest>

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

QTEST_GUILESS_MAIN(tst_Judging)
#include "tst_judging.moc"
