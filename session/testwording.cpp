#include "session/testwording.h"

#include "judge/verdict.h"
#include "problems/problem.h"

QString limitsText(const Problem &problem)
{
    const qint64 mebi = qint64(1) << 20;
    const qint64 bytes = problem.memoryLimitBytes;
    const QString memory = bytes % (mebi << 10) == 0
        ? QStringLiteral("%1 GiB").arg(bytes / (mebi << 10))
        : QStringLiteral("%1 MiB").arg(QString::number(double(bytes) / mebi, 'g', 6));
    return QStringLiteral("Time limit %1 s \u00b7 memory %2")
        .arg(QString::number(problem.timeLimitSeconds, 'g', 6), memory);
}

QString testListEntry(const TestResult &test)
{
    QString result;
    switch (test.state) {
    case TestResult::State::Passed:
        result = QStringLiteral("passed");
        break;
    case TestResult::State::Failed: {
        Outcome outcome;
        outcome.verdict = test.verdict;
        outcome.seconds = test.wallSeconds;
        result = verdictText(outcome);
        break;
    }
    case TestResult::State::NotRun:
        result = QStringLiteral("not run");
        break;
    }
    if (test.secret)
        return QStringLiteral("Test %1 (secret): %2").arg(test.number).arg(result);
    if (test.state != TestResult::State::NotRun)
        result += QStringLiteral(" in %1 s").arg(test.wallSeconds, 0, 'f', 3);
    return QStringLiteral("Test %1 (%2): %3").arg(QString::number(test.number), test.name, result);
}

QString groupListEntry(const GroupResult &group, int number)
{
    // A newer format's sample group gives no points.
    const QString points = group.maxScore != 0
        ? groupPointsText(group)
        : QStringLiteral("not scored") + groupFailureText(group);
    if (group.secret)
        return QStringLiteral("Group %1 (secret): %2").arg(number).arg(points);
    return QStringLiteral("Group %1 (%2): %3")
        .arg(QString::number(number), group.name.isEmpty() ? QStringLiteral("data") : group.name,
            points);
}
