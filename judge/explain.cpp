/*
 * Builds the log's text for a judging. verdictLine picks a test's first line, replacing decide()'s
 * where a secret test must hide a figure or a SIGXFSZ did not come from the cap. testReasons adds
 * what explains the verdict. testLines and tally then lay out each test and the closing count. A
 * secret test never gets an exit status number, its standard error, its cost or the time it
 * waited.
 */
#include "judge/explain.h"

#include "common/contract.h"
#include "common/plaintext.h"
#include "check/visibletext.h"
#include "judge/exitlevel.h"

#include <QVector>

#include <algorithm>
#include <csignal>

namespace {

QString mebibytes(qint64 bytes)
{
    // The size is shown with one decimal: 1468006 bytes gives "1.4 MiB".
    return QString::number(bytes / 1048576.0, 'f', 1) + QStringLiteral(" MiB");
}

QString limitText(qint64 bytes)
{
    // Whole GiB multiples are told in GiB and anything else in MiB, rounded down: 2 GiB gives "2
    // GiB" and 1.5 GiB gives "1536 MiB".
    if (bytes % (qint64(1) << 30) == 0)
        return QStringLiteral("%1 GiB").arg(bytes >> 30);
    return QStringLiteral("%1 MiB").arg(bytes >> 20);
}

using tarnwell::contract::signalBase;

QStringList indented(const QStringList &lines)
{
    QStringList shifted;
    for (const QString &line : lines)
        shifted << QStringLiteral("  ") + line;
    return shifted;
}

// The verdict's own line, where decide()'s would say too much or too little.
QStringList verdictLine(const Explain::TestRun &test)
{
    const int level = test.run.level;
    switch (test.outcome.verdict) {
    case Verdict::RuntimeError:
#ifdef SIGXFSZ
        // The signal alone does not mean the output reached the cap: a program may raise it.
        if (level == signalBase + SIGXFSZ
            && test.outputBytes < tarnwell::contract::outputLimitBytes)
            return { QStringLiteral("Runtime Error: the program was ended by SIGXFSZ, though its "
                                    "output did not reach the limit of %1.")
                         .arg(limitText(tarnwell::contract::outputLimitBytes)) };
#endif
        // A secret test hides the exit status number but keeps a signal's name, so only plain
        // non-zero exits are reworded.
        if (test.secret && level > 0 && !endedBySignal(level))
            return { QStringLiteral(
                "Runtime Error: the program ended with a non-zero exit status.") };
        break;
    case Verdict::TimeLimitExceeded:
        // A secret test that ran to the end but over the limit loses decide()'s seconds and gets
        // only the limit.
        if (test.secret && !test.run.timedOut)
            return { QStringLiteral("Time Limit Exceeded: the run took as long as the limit "
                                    "(%1) or longer.")
                         .arg(Explain::duration(test.timeLimitSeconds)) };
        break;
    case Verdict::Accepted:
    case Verdict::WrongAnswer:
    case Verdict::CompilationError:
        break;
    }
    // Every other case keeps decide()'s reasons as they are.
    return test.outcome.reasons;
}

} // namespace

namespace Explain {

QString duration(double seconds)
{
    const QString number = QString::number(seconds, 'g', 6);
    // Only exactly 1 is singular: 0.5 gives "0.5 seconds".
    return seconds == 1 ? number + QStringLiteral(" second") : number + QStringLiteral(" seconds");
}

QStringList testReasons(const TestRun &test)
{
    QStringList lines = verdictLine(test);
    switch (test.outcome.verdict) {
    case Verdict::WrongAnswer:
        // Lines from a package's checker, when there are any, replace the line comparison.
        lines += test.wrongAnswer.isEmpty() ? difference(test.difference, test.secret)
                                            : test.wrongAnswer;
        break;
    case Verdict::RuntimeError:
        // The memory note is added first, then standard error, which goes only to sample tests.
        lines += runtimeError(test.run, test.memoryLimitBytes);
        if (!test.secret)
            lines += standardError(test.standardError);
        break;
    case Verdict::TimeLimitExceeded:
        lines += timeLimit(test.run, test.timeLimitSeconds, test.secret);
        break;
    case Verdict::Accepted:
    case Verdict::CompilationError:
        break;
    }
    return lines;
}

QStringList testCost(const RunFacts &run, bool secret)
{
    if (secret)
        return {};
    return { runCost(run) };
}

QString runCost(const RunFacts &run)
{
    return QStringLiteral("CPU time %1 s, peak memory %2")
        .arg(QString::number(run.cpuSeconds, 'f', 3), mebibytes(run.peakBytes));
}

QStringList difference(const Difference &difference, bool secret)
{
    if (!difference.readable)
        return { QStringLiteral("Wrong Answer: %1.").arg(difference.unreadable) };
    if (difference.line == 0)
        return {};
    if (secret)
        return { QStringLiteral("Wrong Answer: the output first differs at line %1.")
                     .arg(difference.line) };

    const qint64 line = difference.line;
    const QString noLine = QStringLiteral("(no line: the output ends after line %1)");
    if (!difference.resultHasLine)
        return { QStringLiteral("Wrong Answer: line %1 is missing.").arg(line),
            QStringLiteral("  expected: ") + VisibleText::line(difference.expectedLine, 1),
            QStringLiteral("  yours:    ") + noLine.arg(line - 1) };
    if (!difference.expectedHasLine)
        return { QStringLiteral("Wrong Answer: line %1 is one more than expected.").arg(line),
            QStringLiteral("  expected: ")
                + QStringLiteral("(no line: the expected output ends after line %1)").arg(line - 1),
            QStringLiteral("  yours:    ") + VisibleText::line(difference.resultLine, 1) };

    // Both lines are shown from the first column where they differ.
    const int column
        = VisibleText::firstDifferingColumn(difference.expectedLine, difference.resultLine);
    return { QStringLiteral("Wrong Answer: line %1 differs from column %2.").arg(line).arg(column),
        QStringLiteral("  expected: ") + VisibleText::line(difference.expectedLine, column),
        QStringLiteral("  yours:    ") + VisibleText::line(difference.resultLine, column) };
}

QStringList runtimeError(const RunFacts &run, qint64 memoryLimitBytes)
{
    QStringList lines;
    // The memory note needs a failed exit and a peak of at least nine tenths of the limit, checked
    // in whole numbers: with a 256 MiB limit, a peak of 231 MiB gives 2310 ≥ 2304 and is noted.
    if (run.level != 0 && run.peakBytes * 10 >= memoryLimitBytes * 9)
        lines << QStringLiteral("The program ran out of memory (limit %1).")
                     .arg(limitText(memoryLimitBytes));
    return lines;
}

namespace {

// Whether the program computed at least half of the time it was not held
// back by the machine: a busy loop does, however little CPU time a loaded
// machine gave it; a program blocked in a read or a sleep does not. Without
// the time it waited, the scheduler's figure at the limit decides, and
// without that its CPU time.
bool wasBusy(const RunFacts &run, double timeLimitSeconds)
{
    // A run cut off for processor time is counted as busy without further figures.
    if (run.endedBy == tarnwell::EndedBy::CpuTime)
        return true;
    // With the wait known: 1.2 s of CPU against 2.0 active seconds is busy, and 0.9 s is not.
    if (run.waitedSeconds >= 0)
        return run.cpuSeconds * 2 >= run.activeSeconds();
    // The span is the wall time capped at the limit: with 6 s on the clock and a 2 s limit the
    // span is 2 s, so 1.1 s runnable is busy.
    const double span
        = timeLimitSeconds > 0 ? std::min(run.wallSeconds, timeLimitSeconds) : run.wallSeconds;
    return run.runnableSeconds >= 0 ? run.runnableSeconds * 2 >= span
                                    : run.cpuSeconds * 2 >= run.wallSeconds;
}

// Waits this short are the scheduler's everyday noise, not a busy machine.
bool heldBack(const RunFacts &run, double timeLimitSeconds)
{
    // The threshold is a twentieth of the limit, but never below 0.1 s: a 1 s limit needs 0.1 s
    // and a 4 s limit needs 0.2 s. A negative waitedSeconds, which stands for unknown, never
    // passes.
    return run.waitedSeconds >= std::max(0.1, timeLimitSeconds / 20);
}

} // namespace

QStringList timeLimit(const RunFacts &run, double timeLimitSeconds, bool secret)
{
    const QString limit = QStringLiteral("The limit is %1; ").arg(duration(timeLimitSeconds));
    if (!wasBusy(run, timeLimitSeconds))
        return { limit + QStringLiteral("the program was waiting (for input, or sleeping).") };
    QString line = limit + QStringLiteral("the program was busy (computing all the time)");
    if (heldBack(run, timeLimitSeconds))
        line += secret ? QStringLiteral("; the machine was busy and held it back")
                       : QStringLiteral("; the machine was busy: %1 s without a core")
                             .arg(QString::number(run.waitedSeconds, 'f', 1));
    return { line + QLatin1Char('.') };
}

QStringList standardError(const QString &text)
{
    constexpr int shownLines = 10;
    QStringList lines = text.split(QLatin1Char('\n'));
    // Trailing blank lines go before the count, so they never cause the closing "...".
    while (!lines.isEmpty() && lines.constLast().trimmed().isEmpty())
        lines.removeLast();
    if (lines.isEmpty())
        return {};
    const int total = lines.size();
    // At most ten lines, each cut to 160 characters with "...", and a closing "  ..." when there
    // were more.
    lines = lines.mid(0, shownLines);
    constexpr int shownWidth = 160;
    for (QString &line : lines) {
        if (line.size() > shownWidth)
            line = line.left(shownWidth) + QStringLiteral("...");
        line = QStringLiteral("  ") + PlainText::lines(line);
    }
    if (total > shownLines)
        lines << QStringLiteral("  ...");
    return QStringList { QStringLiteral("Its standard error began:") } + lines;
}

QStringList runSettings(const RunFacts &run)
{
    QStringList lines { QStringLiteral("Sandbox: ") + run.sandbox };
    // The limits line appears only when limits were recorded.
    if (!run.limits.isEmpty())
        lines << QStringLiteral("Limits: ") + run.limits;
    return lines;
}

QStringList testLines(const TestLines &test)
{
    QStringList passes;
    if (test.passes > 0)
        passes << (test.passes == 1 ? QStringLiteral("1 pass")
                                    : QStringLiteral("%1 passes").arg(test.passes));
    const QString number = QString::number(test.number);
    // A lone test gets no heading line; its lines stand unindented.
    if (test.testCount == 1)
        return passes + test.cost + test.reasons + test.notes;
    // A passed test takes one line holding the first pass count and the joined cost, with only the
    // notes beneath it.
    if (test.outcome.accepted())
        return QStringList { QStringLiteral("Test %1 (%2): passed").arg(number, test.name)
            + (passes.isEmpty() ? QString() : QStringLiteral("; ") + passes.constFirst())
            + (test.cost.isEmpty() ? QString() : QStringLiteral("; ") + test.cost.join(QString())) }
        + indented(test.notes);
    // A failed test gets a heading with its verdict text, and everything else is indented beneath
    // it.
    return QStringList {
        QStringLiteral("Test %1 (%2): %3").arg(number, test.name, verdictText(test.outcome))
    }
    + indented(passes + test.cost + test.reasons) + indented(test.notes);
}

QStringList tally(const Tally &tally)
{
    // A single test gets no tally; its own lines already say everything.
    if (tally.testCount <= 1)
        return {};
    if (!tally.failed)
        return { QStringLiteral("All %1 tests passed.").arg(tally.testCount) };
    const QString line = tally.stopped
        ? QStringLiteral("%1 of %2 tests passed; judging stopped at test %3 (%4).")
        : QStringLiteral("%1 of %2 tests passed; the first to fail was test %3 (%4).");
    // For example, "3 of 5 tests passed; the first to fail was test 4 (big)".
    return {
        line.arg(tally.passed).arg(tally.testCount).arg(tally.failedTest).arg(tally.failedName)
    };
}

QString validatorEnd(const RunFacts &run, double seconds)
{
    if (run.timedOut)
        return QStringLiteral("it did not finish within %1").arg(duration(seconds));
    if (!run.reported)
        return QStringLiteral("its end was not reported");
    // Reuses exitReason and rewords it: "Runtime Error: the program ended with exit status 1."
    // becomes "it ended with exit status 1 (it must end with 42 or 43)".
    QString reason = exitReason(run.level);
    reason.remove(QStringLiteral("Runtime Error: "));
    reason.replace(QStringLiteral("the program"), QStringLiteral("it"));
    if (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    return reason + QStringLiteral(" (it must end with 42 or 43)");
}

} // namespace Explain
