#pragma once

#include <QSet>
#include <QString>
#include <QVector>

#include <functional>
#include <optional>

// Whom a grading's jobs run their programs as in the fallback. As root each
// job slot has an id of its own, used by number without an account (as
// isolate's boxes are), so that a program that signals every process of its
// id reaches no other job's program. Without root every program runs as the
// teacher: jobs could reach each other, so the fallback then runs one job.
namespace JobIds {

struct Range
{
    quint32 first = 60000;
    quint32 last = 60099;
};

// The setting's value, "FIRST-LAST" in decimal; empty gives the default
// range. Nothing when the value is bad, and why says what is wrong with it.
std::optional<Range> readRange(const QString &text, QString *why);

// Every id, real, effective, saved or of the file system, that a process
// under procRoot holds now: such an id is someone's and is not taken.
QSet<quint32> idsOwningProcesses(const QString &procRoot = QStringLiteral("/proc"));

// An id that names an account or a group would give programs its files.
bool namesAccount(quint32 id);

// The first count ids of range that are not taken, in order.
QVector<quint32> choose(const Range &range, int count, const std::function<bool(quint32)> &taken);

// The first count ids of range that no process holds now and that name no
// account or group.
QVector<quint32> freeIds(const Range &range, int count);

struct Plan
{
    int jobs = 1;
    QVector<quint32> ids; // one per slot; empty: the sandbox's own choice (nobody)
    QString warning; // for stderr when jobs were cut
    QString refusal; // no id is free: nothing may run
};

// How many jobs run, and as whom. ids are only given in the fallback as
// root; without root the fallback runs one job. free: the range's ids not
// busy, as many as are needed.
Plan plan(int jobs, bool fallback, bool root, const Range &range, const QVector<quint32> &free);

} // namespace JobIds
