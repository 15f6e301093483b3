#include "session/compilerefusal.h"

#include "common/commandline.h"
#include "common/hostdefaults.h"
#include "judge/sourcefile.h"
#include "problems/problem.h"

#include <QFileInfo>

namespace {

// The judge removes and rewrites its own files in the work directory, so
// the source itself must live elsewhere.
bool isInWorkDir(const QString &path, const QString &workDir)
{
    const QString source = QFileInfo(path).canonicalFilePath();
    const QString copy
        = QFileInfo(workDir + QLatin1Char('/') + QFileInfo(path).fileName()).canonicalFilePath();
    return !source.isEmpty() && source == copy;
}

} // namespace

// The first thing missing or unusable for a compilation, or an empty string
// when everything is in place.
QString compileRefusal(const CompileChoices &choices)
{
    if (choices.studentId.isEmpty())
        return QStringLiteral("Please enter your student ID.");
    if (choices.problem->refusal.refused())
        return choices.problem->refusal.message;
    const QString source = choices.sourcePath;
    if (source.isEmpty())
        return QStringLiteral("Please select your file.");
    const QString sourceName = QFileInfo(source).fileName();
    if (!CommandLine::canCarryName(sourceName))
        return QStringLiteral("The file name \"%1\" cannot be judged: it holds a double quote, "
                              "a percent sign or a control character. Please rename the file.")
            .arg(sourceName);
    if (isInWorkDir(source, choices.workDir))
        return QStringLiteral("The file \"%1\" lies in the work directory, where the judge "
                              "keeps its own copies. Please choose it from another folder.")
            .arg(sourceName);
    const QString unusable = sourceUnusable(source);
    if (!unusable.isEmpty())
        return unusable;
    if (choices.compiler.isEmpty())
        return QStringLiteral("Please select your compiler");
    if (choices.compiler.compare(HostDefaults::compilerName(), Qt::CaseSensitive) != 0)
        return QStringLiteral("Please select gcc as you C compiler.");
    if (!CommandLine::canCarryFlags(choices.compilerFlags))
        return QStringLiteral("The compiler flags cannot contain & | < > ^ %, double quotes or "
                              "line breaks. Please change them.");
    return QString();
}
