#include "judge/decide.h"

#include <QtTest>

#include <csignal>

Q_DECLARE_METATYPE(Verdict)
Q_DECLARE_METATYPE(RunFacts)

// The verdict on one run, from the facts alone: codes first, then the words
// a student reads.
class tst_Decide : public QObject
{
    Q_OBJECT

private slots:
    void verdicts_data();
    void verdicts();
    void texts_data();
    void texts();
};

static RunFacts ran(int level, double wallSeconds, bool timedOut = false)
{
    RunFacts facts;
    facts.reported = true;
    facts.level = level;
    facts.wallSeconds = wallSeconds;
    facts.timedOut = timedOut;
    return facts;
}

// A run as a loaded machine leaves it: its elapsed time, the CPU time it
// got and how long it waited for a processor.
static RunFacts loaded(double wallSeconds, double cpuSeconds, double waitedSeconds)
{
    RunFacts facts = ran(0, wallSeconds);
    facts.cpuSeconds = cpuSeconds;
    facts.waitedSeconds = waitedSeconds;
    return facts;
}

static RunFacts endedBy(tarnwell::EndedBy limit)
{
    RunFacts facts = ran(128 + SIGKILL, 5.5, true);
    facts.endedBy = limit;
    return facts;
}

void tst_Decide::verdicts_data()
{
    QTest::addColumn<RunFacts>("run");
    QTest::addColumn<bool>("identical");
    QTest::addColumn<Verdict>("verdict");
    QTest::addColumn<QString>("reason");

    QTest::newRow("right and in time") << ran(0, 0.25) << true << Verdict::Accepted << "";
    QTest::newRow("wrong lines") << ran(0, 0.25) << false << Verdict::WrongAnswer << "";
    QTest::newRow("cut off at the limit")
        << ran(128 + SIGKILL, 5.0, true) << false << Verdict::TimeLimitExceeded
        << "did not finish within 5 seconds";
    QTest::newRow("cut off, right so far") << ran(128 + SIGKILL, 5.0, true) << true
                                           << Verdict::TimeLimitExceeded << "within 5 seconds";
    QTest::newRow("right, but at the limit") << ran(0, 5.0) << true << Verdict::TimeLimitExceeded
                                             << "the run took 5 seconds, the limit is 5";
    // The time limit counts what the program did, not how long the machine kept it waiting.
    QTest::newRow("slow only for want of a processor")
        << loaded(9.0, 1.2, 7.7) << true << Verdict::Accepted << "";
    QTest::newRow("waits not known: the elapsed time counts")
        << loaded(5.5, 1.2, -1) << true << Verdict::TimeLimitExceeded << "the run took 5.5 seconds";
    QTest::newRow("computed past the limit on many processors") << loaded(
        3.0, 6.5, 0.0) << true << Verdict::TimeLimitExceeded << "the run took 6.5 seconds";
    QTest::newRow("blocked past the limit")
        << loaded(6.0, 0.1, 0.2) << true << Verdict::TimeLimitExceeded
        << "the run took 5.8 seconds";
    QTest::newRow("ended by its CPU time")
        << endedBy(tarnwell::EndedBy::CpuTime) << true << Verdict::TimeLimitExceeded
        << "used more than 5 seconds of CPU time";
    QTest::newRow("ended by its elapsed time less waits")
        << endedBy(tarnwell::EndedBy::ActiveTime) << true << Verdict::TimeLimitExceeded
        << "did not finish within 5 seconds";
    QTest::newRow("ended by the backstop")
        << endedBy(tarnwell::EndedBy::WallClock) << false << Verdict::TimeLimitExceeded
        << "had not finished after 11 seconds on the clock";
    QTest::newRow("crashed") << ran(128 + SIGSEGV, 0.1) << false << Verdict::RuntimeError
                             << "SIGSEGV";
    QTest::newRow("crashed after the right output")
        << ran(128 + SIGABRT, 0.1) << true << Verdict::RuntimeError << "SIGABRT";
    QTest::newRow("non-zero status")
        << ran(3, 0.1) << true << Verdict::RuntimeError << "exit status 3";
    QTest::newRow("output past its cap")
        << ran(128 + SIGXFSZ, 0.1) << false << Verdict::RuntimeError << "limit of 64 MiB";
    QTest::newRow("no report") << RunFacts() << true << Verdict::RuntimeError
                               << "exit status was not recorded";
}

void tst_Decide::verdicts()
{
    QFETCH(RunFacts, run);
    QFETCH(bool, identical);
    QFETCH(Verdict, verdict);
    QFETCH(QString, reason);

    const Outcome outcome = decide(run, identical, 5.0);
    QVERIFY(outcome.judged());
    QCOMPARE(outcome.verdict, verdict);
    QCOMPARE(outcome.reasons.join(QLatin1Char('\n')).contains(reason), true);
    QCOMPARE(outcome.reasons.isEmpty(), reason.isEmpty());
}

void tst_Decide::texts_data()
{
    QTest::addColumn<Verdict>("verdict");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");

    QTest::newRow("accepted") << Verdict::Accepted << 0.125 << "Accepted in 0.125 seconds.";
    QTest::newRow("accepted, whole milliseconds")
        << Verdict::Accepted << 0.0012345678 << "Accepted in 0.001 seconds.";
    QTest::newRow("accepted, round number") << Verdict::Accepted << 2.0 << "Accepted in 2 seconds.";
    QTest::newRow("wrong answer") << Verdict::WrongAnswer << 0.0 << "Wrong Answer";
    QTest::newRow("time limit") << Verdict::TimeLimitExceeded << 0.0 << "Time Limit Exceeded";
    QTest::newRow("runtime error") << Verdict::RuntimeError << 0.0 << "Runtime Error";
    QTest::newRow("compilation") << Verdict::CompilationError << 0.0 << "Compilation error";
}

void tst_Decide::texts()
{
    QFETCH(Verdict, verdict);
    QFETCH(double, seconds);
    QFETCH(QString, text);

    Outcome outcome;
    outcome.verdict = verdict;
    outcome.seconds = seconds;
    QCOMPARE(verdictText(outcome), text);
}

QTEST_GUILESS_MAIN(tst_Decide)
#include "tst_decide.moc"
