#include "judge/decide.h"

#include "common/contract.h"
#include "common/runlimits.h"
#include "judge/explain.h"

#include <cmath>
#include <csignal>

namespace {

using tarnwell::contract::signalBase;

QString signalName(int number)
{
    switch (number) {
    case SIGSEGV:
        return QStringLiteral("SIGSEGV, a bad memory access");
    case SIGFPE:
        return QStringLiteral("SIGFPE, an arithmetic error such as a division by zero");
    case SIGABRT:
        return QStringLiteral("SIGABRT, the program aborted");
#ifdef SIGKILL
    case SIGKILL:
        return QStringLiteral("SIGKILL");
#endif
#ifdef SIGBUS
    case SIGBUS:
        return QStringLiteral("SIGBUS, a bad memory access");
#endif
#ifdef SIGXCPU
    case SIGXCPU:
        return QStringLiteral("SIGXCPU, the processor time limit");
#endif
    }
    return QStringLiteral("signal %1").arg(number);
}

QString seconds(double value)
{
    return QString::number(value, 'g', 6);
}

Outcome verdictOf(Verdict verdict, const QString &reason = QString())
{
    Outcome outcome;
    outcome.verdict = verdict;
    if (!reason.isEmpty())
        outcome.reasons << reason;
    return outcome;
}

} // namespace

bool endedBySignal(int level)
{
    return level > signalBase && level < signalBase + 65;
}

QString exitReason(int level)
{
#ifdef SIGXFSZ
    if (level == signalBase + SIGXFSZ)
        return QStringLiteral("Runtime Error: the program's output passed the limit of %1 MiB.")
            .arg(tarnwell::contract::outputLimitBytes >> 20);
#endif
    if (level < 0)
        return QStringLiteral("Runtime Error: the program's exit status was not recorded.");
#ifndef Q_OS_WIN
    if (endedBySignal(level))
        return QStringLiteral("Runtime Error: the program was ended by %1.")
            .arg(signalName(level - signalBase));
#endif
    return QStringLiteral("Runtime Error: the program ended with exit status %1.").arg(level);
}

namespace {

// Which limit ended a run that was cut off.
QString cutOffReason(const RunFacts &run, double timeLimitSeconds)
{
    switch (run.endedBy) {
    case tarnwell::EndedBy::CpuTime:
        return QStringLiteral("Time Limit Exceeded: the program used more than %1 of CPU time.")
            .arg(Explain::duration(timeLimitSeconds));
    case tarnwell::EndedBy::WallClock:
        return QStringLiteral("Time Limit Exceeded: the program had not finished after %1 on the "
                              "clock, twice the limit and a second.")
            .arg(Explain::duration(tarnwell::backstopSeconds(timeLimitSeconds)));
    case tarnwell::EndedBy::ActiveTime:
    case tarnwell::EndedBy::None:
        break;
    }
    return QStringLiteral("Time Limit Exceeded: the program did not finish within %1.")
        .arg(Explain::duration(timeLimitSeconds));
}

} // namespace

Outcome decide(const RunFacts &run, bool identical, double timeLimitSeconds)
{
    if (run.timedOut)
        return verdictOf(Verdict::TimeLimitExceeded, cutOffReason(run, timeLimitSeconds));
    if (run.level != 0)
        return verdictOf(Verdict::RuntimeError, exitReason(run.level));
    // The time it counts, not the time a loaded machine kept it waiting;
    // the elapsed time is what the student is shown.
    if (identical && run.countedSeconds() < timeLimitSeconds) {
        Outcome accepted = verdictOf(Verdict::Accepted);
        accepted.seconds = run.wallSeconds;
        return accepted;
    }
    if (identical)
        return verdictOf(Verdict::TimeLimitExceeded,
            QStringLiteral("Time Limit Exceeded: the run took %1 seconds, the limit "
                           "is %2.")
                .arg(seconds(run.countedSeconds()), seconds(timeLimitSeconds)));
    return verdictOf(Verdict::WrongAnswer);
}

QString verdictText(const Outcome &outcome)
{
    // With several tests, a failing verdict says which test failed.
    if (outcome.testCount > 1 && outcome.verdict != Verdict::Accepted
        && outcome.verdict != Verdict::CompilationError) {
        Outcome one = outcome;
        one.testCount = 1;
        return verdictText(one) + QStringLiteral(" on test %1").arg(outcome.test);
    }
    switch (outcome.verdict) {
    case Verdict::Accepted:
        // Whole milliseconds: a finer figure would only show the clock's noise.
        return QStringLiteral("Accepted in ") + seconds(std::round(outcome.seconds * 1000) / 1000)
            + QStringLiteral(" seconds.");
    case Verdict::WrongAnswer:
        return QStringLiteral("Wrong Answer");
    case Verdict::TimeLimitExceeded:
        return QStringLiteral("Time Limit Exceeded");
    case Verdict::RuntimeError:
        return QStringLiteral("Runtime Error");
    case Verdict::CompilationError:
        return QStringLiteral("Compilation error");
    }
    return QString();
}

QString pointsText(double points)
{
    return QString::number(std::round(points * 1000) / 1000, 'g', 15);
}

QString groupPointsText(const GroupResult &group)
{
    QString text = pointsText(group.score);
    if (std::isfinite(group.maxScore))
        text += QStringLiteral(" of ") + pointsText(group.maxScore);
    return text + QStringLiteral(" points") + groupFailureText(group);
}

QString groupFailureText(const GroupResult &group)
{
    if (group.accepted || group.test <= 0)
        return QString();
    Outcome failed;
    failed.verdict = group.verdict;
    return QStringLiteral("; test %1: %2").arg(group.test).arg(verdictText(failed));
}

QString scoreText(const Outcome &outcome)
{
    if (!outcome.scored)
        return QString();
    if (!std::isfinite(outcome.maxScore))
        return QStringLiteral("Score ") + pointsText(outcome.score);
    return QStringLiteral("Score %1 of %2")
        .arg(pointsText(outcome.score), pointsText(outcome.maxScore));
}

Outcome judgeFailed(const QString &cause)
{
    Outcome outcome;
    outcome.notJudged = NotJudged::JudgeFailed;
    outcome.message = QStringLiteral("not judged: ") + cause;
    outcome.cause = cause;
    return outcome;
}

Outcome diskFullOutcome(qint64 kib, const QString &folder)
{
    const QString full = QStringLiteral("the disk holding the work folder is full (%1 KB free)");
    Outcome outcome;
    outcome.notJudged = NotJudged::DiskFull;
    outcome.message = QStringLiteral("not judged: ") + full.arg(kib);
    outcome.cause = full.arg(kib) + QStringLiteral(": ") + folder;
    return outcome;
}
