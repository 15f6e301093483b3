#include "problems/statementfiles.h"

#include "problems/sealedset.h"

#include <QDir>
#include <QDirIterator>

namespace {

// The statement may show the images beside it that the seal vouches for;
// any other is not read, and the statement names it instead.
void findStatementImages(const SealedSet &set, const QString &folder, Problem &problem)
{
    QDirIterator found(set.pathOf(folder),
        { QStringLiteral("*.png"), QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
            QStringLiteral("*.gif") },
        QDir::Files, QDirIterator::Subdirectories);
    while (found.hasNext()) {
        const QString relative = QDir(set.root()).relativeFilePath(found.next());
        QString key;
        if (set.sealKey(relative, key).refused() || set.readSealed(relative, nullptr).refused())
            continue;
        problem.statementImages << set.pathOf(relative);
    }
    problem.statementImages.sort();
}

} // namespace

SetRefusal findStatement(const SealedSet &set, const QString &id, Problem &problem)
{
    for (const QString &folder :
        { QStringLiteral("problem_statement"), QStringLiteral("statement") }) {
        for (const QString &name : { QStringLiteral("problem.en.md"), QStringLiteral("problem.md"),
                 QStringLiteral("problem.en.tex"), QStringLiteral("problem.tex") }) {
            const QString relative = id + QLatin1Char('/') + folder + QLatin1Char('/') + name;
            if (!set.holds(relative))
                continue;
            const SetRefusal refusal = set.readSealed(relative, nullptr);
            if (refusal.refused())
                return refusal;
            problem.statementPath = set.pathOf(relative);
            findStatementImages(set, id + QLatin1Char('/') + folder, problem);
            return {};
        }
    }
    return {};
}
