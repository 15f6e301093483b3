#include "judge/judging.h"
#include "problems/problemset.h"
#include "setfolder.h"
#include "workspace.h"

#include <QtTest>

#include <optional>

Q_DECLARE_METATYPE(Verdict)

// The example set judged as the window judges it, with real gcc and the
// real interpreter: the reference solutions pass every test, a failure on a
// secret test tells the line and nothing of the data, the package's own time
// limit holds, and data changed after the set was read is refused.
class tst_ExampleSet : public QObject
{
    Q_OBJECT

private slots:
    void judging_data();
    void judging();
    void dataChangedAfterReadingIsRefused();

private:
    Outcome judge(const Problem &problem, const QString &source);
};

namespace {

Outcome notJudged(NotJudged reason)
{
    Outcome outcome;
    outcome.notJudged = reason;
    return outcome;
}

QString sourceTree(const QString &relative)
{
    return Workspace::sourceTree() + QLatin1Char('/') + relative;
}

} // namespace

Outcome tst_ExampleSet::judge(const Problem &problem, const QString &source)
{
    QTemporaryDir work;
    [&] { QVERIFY(QFile::copy(source, work.filePath(QStringLiteral("main.c")))); }();
    Judging judging;
    std::optional<CompileResult> compiled;
    std::optional<Outcome> judged;
    connect(&judging, &Judging::compiled, this,
        [&](const CompileResult &result) { compiled = result; });
    connect(&judging, &Judging::judged, this, [&](const Outcome &outcome) { judged = outcome; });

    CompileRequest compile;
    compile.buildDir = work.path();
    compile.compilerPath = QStringLiteral("/usr/bin/gcc");
    compile.flags = QStringLiteral("-std=c11 -Wall");
    compile.sourceName = QStringLiteral("main.c");
    compile.exeName = problem.code + QStringLiteral(".exe");
    judging.compile(compile);
    [&] { QTRY_VERIFY_WITH_TIMEOUT(compiled.has_value(), 60000); }();
    if (!compiled || !compiled->compiled) {
        qWarning().noquote() << (compiled ? compiled->logLines.join('\n')
                                          : QStringLiteral("no compile"));
        return notJudged(NotJudged::RefusedInput);
    }

    RunRequest run;
    run.workDir = work.path();
    run.exePath = work.filePath(compile.exeName);
    run.problem = problem;
    run.resultName = QStringLiteral("result.txt");
    judging.judge(run);
    [&] { QTRY_VERIFY_WITH_TIMEOUT(judged.has_value(), 60000); }();
    return judged.value_or(notJudged(NotJudged::InterpreterFailed));
}

void tst_ExampleSet::judging_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<Verdict>("verdict");
    QTest::addColumn<QStringList>("told");
    QTest::addColumn<QStringList>("notTold");

    const QStringList none;
    QTest::newRow("Add Two, reference")
        << "A"
        << "tests/reference/addtwo.c" << true << Verdict::Accepted << none << none;
    QTest::newRow("Reverse Order, reference")
        << "B"
        << "tests/reference/reverse.c" << true << Verdict::Accepted << none << none;
    QTest::newRow("Count Vowels, reference")
        << "C"
        << "tests/reference/vowels.c" << true << Verdict::Accepted << none << none;
    QTest::newRow("secret test failed: the line only")
        << "C"
        << "tests/problems/fixtures/vowels_lower.c" << false << Verdict::WrongAnswer
        << QStringList { "Wrong Answer: the output first differs at line 1." }
        << QStringList { "AEIOU", "expected", "yours", "10" };
    QTest::newRow("secret test of Add Two failed")
        << "A"
        << "tests/problems/fixtures/addtwo_int.c" << false << Verdict::WrongAnswer
        << QStringList { "first differs at line 1." }
        << QStringList { "2000000000", "4000000000", "294967296", "expected" };
    QTest::newRow("sample test failed: shown in full")
        << "C"
        << "tests/problems/fixtures/vowels_plus_one.c" << false << Verdict::WrongAnswer
        << QStringList { "expected: \"3\"", "yours:    \"4\"" } << none;
    QTest::newRow("Celsius to Fahrenheit, reference")
        << "D"
        << "tests/reference/fahrenheit.c" << true << Verdict::Accepted << none << none;
    QTest::newRow("Celsius to Fahrenheit in single precision: within the tolerance")
        << "D"
        << "tests/problems/fixtures/fahrenheit_float.c" << true << Verdict::Accepted << none
        << none;
    QTest::newRow("Celsius to Fahrenheit in whole degrees: the difference and the tolerance")
        << "D"
        << "tests/problems/fixtures/fahrenheit_int.c" << false << Verdict::WrongAnswer
        << QStringList { "Test 2 (sample/2.in): Wrong Answer", "line 1, token 1 differs",
               "expected: \"97.880000\"", "yours:    \"96.800000\"",
               "differs by 1.08, more than the tolerance 9.788e-05" }
        << none;
    QTest::newRow("Guess the Number, reference: interactive")
        << "E"
        << "tests/reference/guess.c" << true << Verdict::Accepted << none << none;
    QTest::newRow("the package's time limit")
        << "A"
        << "tests/problems/fixtures/addtwo_slow.c" << false << Verdict::TimeLimitExceeded
        << QStringList { "The limit is 1.5 seconds" } << none;
}

void tst_ExampleSet::judging()
{
    QFETCH(QString, code);
    QFETCH(QString, source);
    QFETCH(bool, accepted);
    QFETCH(Verdict, verdict);
    QFETCH(QStringList, told);
    QFETCH(QStringList, notTold);

    const ProblemSet set = loadProblemSet(sourceTree(QStringLiteral("examples/lab7")));
    QVERIFY2(!set.refusal.refused(), qPrintable(set.refusal.message));
    const auto entry = std::find_if(set.problems.cbegin(), set.problems.cend(),
        [&](const SetProblem &problem) { return problem.problem.code == code; });
    QVERIFY(entry != set.problems.cend());

    const Outcome outcome = judge(entry->problem, sourceTree(source));
    const QString log = outcome.reasons.join(QLatin1Char('\n'));
    QVERIFY2(outcome.judged(), qPrintable(outcome.message));
    QCOMPARE(outcome.accepted(), accepted);
    QCOMPARE(outcome.verdict, verdict);
    if (accepted)
        QVERIFY(outcome.seconds > 0);
    for (const QString &line : told)
        QVERIFY2(log.contains(line), qPrintable(log));
    for (const QString &secret : notTold)
        QVERIFY2(!log.contains(secret), qPrintable(log));
}

// The judge checks each test against the digest MD5SUMS gave it, right
// before it is used.
void tst_ExampleSet::dataChangedAfterReadingIsRefused()
{
    SetFolder folder;
    QDirIterator found(sourceTree(QStringLiteral("examples/lab7")), QDir::Files | QDir::Hidden,
        QDirIterator::Subdirectories);
    Files files;
    while (found.hasNext()) {
        const QString path = found.next();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        files.insert(QDir(sourceTree(QStringLiteral("examples/lab7"))).relativeFilePath(path),
            file.readAll());
    }
    folder.write(files);
    const ProblemSet set = loadProblemSet(folder.path());
    QVERIFY2(!set.refusal.refused(), qPrintable(set.refusal.message));
    const Problem &addTwo = set.problems.constFirst().problem;
    QVERIFY(addTwo.tests.size() > 3);

    folder.write({ { "addtwo/data/secret/2.ans", "0\n" } });
    const Outcome outcome = judge(addTwo, sourceTree(QStringLiteral("tests/reference/addtwo.c")));
    QCOMPARE(outcome.notJudged, NotJudged::DamagedOutput);
}

QTEST_GUILESS_MAIN(tst_ExampleSet)
#include "tst_exampleset.moc"
