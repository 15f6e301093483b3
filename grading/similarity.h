#pragma once

#include "grading/judgement.h"

#include <QMap>
#include <QString>
#include <QVector>

// Students of one problem whose sources are the same or nearly so. It
// flags, never grades: the teacher reads the pair and decides.
namespace Similarity {

struct Pair
{
    QString label;
    QString first; // student IDs, first < second
    QString second;
    int percent = 100; // 100 for the same digest
    bool same = false; // the same bytes

    bool operator==(const Pair &other) const
    {
        return label == other.label && first == other.first && second == other.second
            && percent == other.percent && same == other.same;
    }
};

// Below this share of one source found in the other, sim_c's pairs are
// left out.
constexpr int nearPercent = 80;
constexpr int simMilliseconds = 60000;

// Per problem, the pairs of students whose counted submissions have the same
// digest. counted is keyed as Grading::counted keys it.
QVector<Pair> sameSources(const QMap<QString, Grading::Judgement> &counted);

// Per problem, the pairs whose counted sources sim_c (Debian's
// similarity-tester) finds near-identical, from the copies kept in
// sourcesDir under their digests, each run bounded in time. failure says
// what could not be compared, and why.
QVector<Pair> nearSources(const QMap<QString, Grading::Judgement> &counted,
    const QString &sourcesDir, const QString &simPath, QString *failure);

// similar.csv: problem, student, student, kind (same or near), percent.
QByteArray csv(const QVector<Pair> &pairs);

} // namespace Similarity
