/*
 * Turns how a run ended, and whether its output matched, into one test's Outcome, checked in a
 * fixed order: cut off, then a non-zero exit level, then the counted time of a matching run. The
 * two builders below it make outcomes that carry no verdict but a NotJudged cause and a message
 * for the log.
 */
#include "judge/decide.h"

#include "common/contract.h"
#include "common/runlimits.h"
#include "judge/exitlevel.h"
#include "judge/explain.h"

#include <cmath>

namespace {

QString seconds(double value)
{
    // Six significant digits: 1.5 gives "1.5" and 2 gives "2".
    return QString::number(value, 'g', 6);
}

Outcome verdictOf(Verdict verdict, const QString &reason = QString())
{
    Outcome outcome;
    outcome.verdict = verdict;
    // An empty reason leaves reasons empty, as for Accepted and Wrong Answer, whose lines come
    // later from Explain.
    if (!reason.isEmpty())
        outcome.reasons << reason;
    return outcome;
}

} // namespace

namespace {

// Which limit ended a run that was cut off.
QString cutOffReason(const RunFacts &run, double timeLimitSeconds)
{
    // ActiveTime and None fall through to the generic line, which names the limit itself.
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
    // A run that was cut off is a Time Limit Exceeded whatever its level, so a program the sandbox
    // killed for time is never told as a Runtime Error.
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
    // Output that does not match is a Wrong Answer even when the run was also too slow.
    return verdictOf(Verdict::WrongAnswer);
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
    // With kib 512 the message reads "not judged: ... (512 KB free)", and the cause adds the
    // folder after a colon.
    outcome.cause = full.arg(kib) + QStringLiteral(": ") + folder;
    return outcome;
}
