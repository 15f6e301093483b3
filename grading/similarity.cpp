// Pairs of like sources. The same digest needs nothing but the judged
// submissions; near-identical ones come from sim_c, run on the copies
// grading keeps by digest (file names we made, never the students'), with
// an argument list and no shell, and stopped when it takes too long.

#include "grading/similarity.h"

#include "grading/csv.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace Similarity {

namespace {

// Per problem, per digest, the students whose counted source it is.
QMap<QString, QMap<QString, QStringList>> studentsByDigest(
    const QMap<QString, Grading::Judgement> &counted)
{
    QMap<QString, QMap<QString, QStringList>> byProblem;
    for (const Grading::Judgement &judged : counted) {
        if (judged.sourceMd5.isEmpty())
            continue;
        byProblem[judged.problem][judged.sourceMd5] << judged.student;
    }
    return byProblem;
}

void addPairs(QVector<Pair> &pairs, const QString &label, const QStringList &a,
    const QStringList &b, int percent, bool same)
{
    for (const QString &one : a) {
        for (const QString &other : b) {
            if (one == other)
                continue;
            Pair pair { label, std::min(one, other), std::max(one, other), percent, same };
            if (!pairs.contains(pair))
                pairs << pair;
        }
    }
}

void sortPairs(QVector<Pair> &pairs)
{
    std::sort(pairs.begin(), pairs.end(), [](const Pair &a, const Pair &b) {
        if (a.label != b.label)
            return a.label < b.label;
        if (a.percent != b.percent)
            return a.percent > b.percent;
        return std::make_pair(a.first, a.second) < std::make_pair(b.first, b.second);
    });
}

bool isDigest(const QString &text)
{
    static const QRegularExpression digest(QStringLiteral("^[0-9a-f]{32}$"));
    return digest.match(text).hasMatch();
}

} // namespace

QVector<Pair> sameSources(const QMap<QString, Grading::Judgement> &counted)
{
    QVector<Pair> pairs;
    const auto byProblem = studentsByDigest(counted);
    for (auto problem = byProblem.cbegin(); problem != byProblem.cend(); ++problem) {
        for (const QStringList &students : problem.value())
            addPairs(pairs, problem.key(), students, students, 100, true);
    }
    sortPairs(pairs);
    return pairs;
}

QVector<Pair> nearSources(const QMap<QString, Grading::Judgement> &counted,
    const QString &sourcesDir, const QString &simPath, QString *failure)
{
    QVector<Pair> pairs;
    QStringList failures;
    const auto byProblem = studentsByDigest(counted);
    for (auto problem = byProblem.cbegin(); problem != byProblem.cend(); ++problem) {
        QStringList files;
        for (const QString &md5 : problem.value().keys()) {
            if (isDigest(md5)
                && QFileInfo::exists(sourcesDir + QLatin1Char('/') + md5 + QStringLiteral(".c")))
                files << md5 + QStringLiteral(".c");
        }
        if (files.size() < 2)
            continue;
        QProcess sim;
        sim.setWorkingDirectory(sourcesDir);
        sim.setProcessChannelMode(QProcess::SeparateChannels);
        // -p: percentages; -e: each file against each other on its own;
        // -s: not a file against itself.
        sim.start(simPath, QStringList { "-p", "-e", "-s" } + files);
        if (!sim.waitForStarted()) {
            failures << QStringLiteral("problem %1: cannot start %2: %3")
                            .arg(problem.key(), simPath, sim.errorString());
            continue;
        }
        if (!sim.waitForFinished(simMilliseconds)) {
            sim.kill();
            sim.waitForFinished();
            failures << QStringLiteral("problem %1: %2 took longer than %3 s and was stopped")
                            .arg(problem.key(), simPath)
                            .arg(simMilliseconds / 1000);
            continue;
        }
        if (sim.exitStatus() != QProcess::NormalExit || sim.exitCode() != 0) {
            failures << QStringLiteral("problem %1: %2 failed: %3")
                            .arg(problem.key(), simPath,
                                QString::fromLocal8Bit(sim.readAllStandardError()).trimmed());
            continue;
        }
        static const QRegularExpression line(QStringLiteral(
            "^([0-9a-f]{32})\\.c consists for (\\d+) % of ([0-9a-f]{32})\\.c material$"));
        QMap<QPair<QString, QString>, int> percents;
        for (const QString &text :
            QString::fromLocal8Bit(sim.readAllStandardOutput()).split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch match = line.match(text.trimmed());
            if (!match.hasMatch())
                continue;
            const QString a = std::min(match.captured(1), match.captured(3));
            const QString b = std::max(match.captured(1), match.captured(3));
            int &held = percents[qMakePair(a, b)];
            held = std::max(held, match.captured(2).toInt());
        }
        for (auto found = percents.cbegin(); found != percents.cend(); ++found) {
            if (found.value() < nearPercent || found.key().first == found.key().second)
                continue;
            addPairs(pairs, problem.key(), problem.value().value(found.key().first),
                problem.value().value(found.key().second), found.value(), false);
        }
    }
    sortPairs(pairs);
    *failure = failures.join(QLatin1Char('\n'));
    return pairs;
}

QByteArray csv(const QVector<Pair> &pairs)
{
    QStringList header;
    for (const char *name : { "problem", "student", "other_student", "kind", "percent" })
        header << Csv::field(QLatin1String(name));
    QByteArray text = header.join(QLatin1Char(',')).toUtf8() + '\n';
    for (const Pair &pair : pairs) {
        const QStringList row
            = { Csv::field(pair.label), Csv::field(pair.first), Csv::field(pair.second),
                  Csv::field(pair.same ? QStringLiteral("same") : QStringLiteral("near")),
                  Csv::field(QString::number(pair.percent)) };
        text += row.join(QLatin1Char(',')).toUtf8() + '\n';
    }
    return text;
}

} // namespace Similarity
