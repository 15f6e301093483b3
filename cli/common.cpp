#include "cli/cli.h"

#include "common/datadir.h"
#include "problems/catalogue.h"
#include "problems/problemset.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace Cli {

Problems loadProblems(const QString &setDir)
{
    Problems loaded;
    if (setDir.isEmpty()) {
        loaded.folder
            = DataDir::locate(QDir::currentPath(), QCoreApplication::applicationDirPath());
        if (!QFileInfo(loaded.folder).isDir()) {
            loaded.refusal = DataDir::notFoundMessage(
                QDir::currentPath(), QCoreApplication::applicationDirPath());
            return loaded;
        }
        loaded.problems = builtInCatalogue(loaded.folder);
        return loaded;
    }
    const ProblemSet set = loadProblemSet(setDir);
    loaded.folder = setDir;
    if (set.refusal.refused()) {
        loaded.refusal = set.refusal.message;
        return loaded;
    }
    for (const SetProblem &entry : set.problems) {
        Problem problem = entry.problem;
        if (entry.refusal.refused())
            problem.refusal = entry.refusal.message;
        loaded.problems << problem;
    }
    return loaded;
}

Confinement confinement(const QStringList &folders)
{
    Confinement confinement;
    for (const QString &folder : folders) {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (!canonical.isEmpty() && QFileInfo(canonical).isDir()
            && !confinement.hidden.contains(canonical))
            confinement.hidden << canonical;
    }
    return confinement;
}

int fail(const QString &message)
{
    QTextStream(stderr) << QStringLiteral("tarnwell-judge: ") << message << '\n';
    return 2;
}

QString defaultFlags()
{
    return QStringLiteral("-std=c11 -Wall");
}

} // namespace Cli
