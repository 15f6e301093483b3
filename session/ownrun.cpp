#include "session/ownrun.h"

#include "common/contract.h"
#include "common/fileops.h"
#include "common/regularfile.h"
#include "judge/explain.h"
#include "judge/scripts.h"
#include "judge/folders.h"
#include "judge/workfiles.h"

#include <QFile>

#include <unistd.h>

namespace {

constexpr qint64 shownOutputBytes = 256 * 1024;
constexpr qint64 shownErrorBytes = 4096;

// Up to cap bytes of a file the program wrote; whether there was more.
QString readShown(const QString &path, qint64 cap, bool *cut)
{
    const std::optional<QByteArray> bytes = readFileHead(path, cap, cut);
    return bytes ? QString::fromUtf8(*bytes) : QString();
}

QString exitText(const RunFacts &facts, double timeLimitSeconds)
{
    if (facts.timedOut)
        return QStringLiteral("Stopped at the time limit (%1 s)")
            .arg(QString::number(timeLimitSeconds, 'g', 6));
    if (facts.level > tarnwell::contract::signalBase)
        return QStringLiteral("Ended by signal %1")
            .arg(facts.level - tarnwell::contract::signalBase);
    return QStringLiteral("Exit status %1").arg(facts.level);
}

} // namespace

QString ownRunSummary(const OwnRunResult &result, double timeLimitSeconds)
{
    if (!result.failure.isEmpty())
        return result.failure;
    return QStringLiteral("%1 \u00b7 time %2 s \u00b7 %3")
        .arg(exitText(result.facts, timeLimitSeconds),
            QString::number(result.facts.wallSeconds, 'f', 3), Explain::runCost(result.facts));
}

OwnRun::OwnRun(QObject *parent)
    : QObject(parent)
{
    connect(&interpreter, &Interpreter::finished, this, &OwnRun::runFinished);
}

QString OwnRun::workPath(const QString &name) const
{
    return workDir + QLatin1Char('/') + name;
}

// The input is staged in the work directory under a name of ours; the
// interpreter opens it and the output file before the program starts.
void OwnRun::start(const QString &workDir_, const QString &exePath, const Problem &problem,
    const QByteArray &input, const Confinement &confinement)
{
    workDir = workDir_;
    removeFiles();
    const QString failed = writeWholeFile(workPath(WorkFiles::ownInput()), input);
    if (!failed.isEmpty()) {
        OwnRunResult result;
        result.failure = QStringLiteral("Not run: ") + failed;
        emit finished(result);
        return;
    }
    const Scripts::Script script = Scripts::run(
        exePath, WorkFiles::ownInput(), WorkFiles::ownOutput(), WorkFiles::ownErrors());
    if (!script.ok()) {
        OwnRunResult result;
        result.failure = QStringLiteral("Not run: ") + script.refusal();
        emit finished(result);
        return;
    }
    runDir = std::make_unique<QTemporaryDir>(workPath(WorkFiles::runPattern()));
    interpreter.start(workDir, runEnvironment(confinement, problem, runDir->path()), script.text,
        runWaitMilliseconds(problem.timeLimitSeconds));
}

void OwnRun::runFinished()
{
    dropTree(runDir);
    OwnRunResult result;
    if (!interpreter.failure().isEmpty()) {
        result.failure = QStringLiteral("Not run: ") + interpreter.failure();
    } else if (interpreter.reports().isEmpty()) {
        result.failure = QStringLiteral("Not run: the command interpreter reported nothing");
    } else {
        result.facts = interpreter.runFacts();
        result.output
            = readShown(workPath(WorkFiles::ownOutput()), shownOutputBytes, &result.outputCut);
        result.errors = readShown(workPath(WorkFiles::ownErrors()), shownErrorBytes, nullptr);
        for (const QString &marker : Scripts::markerNames(result.facts.level))
            removeIfPresent(workPath(marker));
    }
    removeFiles();
    emit finished(result);
}

void OwnRun::removeFiles()
{
    for (const QString &name :
        { WorkFiles::ownInput(), WorkFiles::ownOutput(), WorkFiles::ownErrors() })
        removeIfPresent(workPath(name));
}

void OwnRun::cancel()
{
    interpreter.stop();
    dropTree(runDir);
    removeFiles();
}
