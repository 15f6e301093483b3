#include "grading/jobids.h"

#include <QDir>
#include <QFile>

#include <grp.h>
#include <pwd.h>

namespace JobIds {

namespace {

// Root is never run as, and -1 means "unchanged" to the kernel.
bool isUsable(quint64 id)
{
    return id != 0 && id < 0xffffffffu;
}

bool readId(const QString &text, quint32 *id)
{
    bool ok = false;
    const quint64 number = text.trimmed().toULongLong(&ok);
    if (!ok || !isUsable(number))
        return false;
    *id = quint32(number);
    return true;
}

// "Uid:\t0\t0\t0\t0" (real, effective, saved, file system).
void addIdsOfLine(const QByteArray &line, QSet<quint32> &ids)
{
    const QList<QByteArray> fields = line.mid(4).simplified().split(' ');
    for (const QByteArray &field : fields) {
        bool ok = false;
        const quint32 id = field.toUInt(&ok);
        if (ok)
            ids.insert(id);
    }
}

} // namespace

std::optional<Range> readRange(const QString &text, QString *why)
{
    Range range;
    if (text.trimmed().isEmpty())
        return range;
    const QStringList ends = text.split(QLatin1Char('-'));
    if (ends.size() == 2 && readId(ends.at(0), &range.first) && readId(ends.at(1), &range.last)
        && range.first <= range.last)
        return range;
    *why = QStringLiteral("\"%1\" is not FIRST-LAST, two ids from 1 to 4294967294 in decimal, "
                          "FIRST not above LAST, such as 60000-60099")
               .arg(text);
    return std::nullopt;
}

QSet<quint32> idsOwningProcesses(const QString &procRoot)
{
    QSet<quint32> ids;
    const QStringList entries = QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isProcess = false;
        entry.toUInt(&isProcess);
        if (!isProcess)
            continue;
        // A process that ended meanwhile holds nothing any more. The file
        // says its size is 0, so it is read to its end, not to its size.
        QFile status(procRoot + QLatin1Char('/') + entry + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Uid:")) {
                addIdsOfLine(line, ids);
                break;
            }
        }
    }
    return ids;
}

bool namesAccount(quint32 id)
{
    return ::getpwuid(id) != nullptr || ::getgrgid(id) != nullptr;
}

QVector<quint32> choose(const Range &range, int count, const std::function<bool(quint32)> &taken)
{
    QVector<quint32> chosen;
    for (quint64 id = range.first; id <= range.last && chosen.size() < count; ++id) {
        if (!taken(quint32(id)))
            chosen << quint32(id);
    }
    return chosen;
}

QVector<quint32> freeIds(const Range &range, int count)
{
    const QSet<quint32> held = idsOwningProcesses();
    return choose(
        range, count, [&held](quint32 id) { return held.contains(id) || namesAccount(id); });
}

Plan plan(int jobs, bool fallback, bool root, const Range &range, const QVector<quint32> &free)
{
    Plan plan;
    plan.jobs = jobs;
    if (!fallback)
        return plan;
    if (!root) {
        if (jobs > 1) {
            plan.jobs = 1;
            plan.warning = QStringLiteral(
                "--jobs %1: one job at a time in the fallback without root: the programs of "
                "every job would run as your own account and could reach each other")
                               .arg(jobs);
        }
        return plan;
    }
    plan.ids = free.mid(0, jobs);
    plan.jobs = int(plan.ids.size());
    if (plan.jobs == 0)
        plan.refusal = QStringLiteral("the fallback as root runs each job as an id of its own, "
                                      "and none of %1-%2 is free (a process holds it, or an "
                                      "account or group is named by it); see the setting jobIds")
                           .arg(range.first)
                           .arg(range.last);
    else if (plan.jobs < jobs)
        plan.warning = QStringLiteral("--jobs %1: only %2 of the ids %3-%4 are free (no process "
                                      "holds them, no account or group is named by them), so "
                                      "%2 jobs run")
                           .arg(jobs)
                           .arg(plan.jobs)
                           .arg(range.first)
                           .arg(range.last);
    return plan;
}

} // namespace JobIds
