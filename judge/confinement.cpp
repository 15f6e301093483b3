/*
 * Builds the process environment that the interpreter gets for a compile or a run. A Confinement
 * (its mode, hidden folders, SIGPIPE handling and run-as id) becomes sandbox settings, and these
 * are paired with resource limits: fixed multiples of the contract's caps for a compile, the
 * problem's own time and memory for a run. Both are formatted and put into two variables named by
 * the contract, on top of the window's own environment. hidingFolders and setSandboxMode build a
 * Confinement, and sandboxRefusal asks the formatter whether it can be told at all before anything
 * is judged.
 */
#include "judge/confinement.h"

#include "common/contract.h"
#include "common/runlimits.h"
#include "common/sandboxsettings.h"

#include <QFileInfo>

#include <cmath>

namespace {

using namespace tarnwell::contract;

tarnwell::SandboxChoice choiceOf(const Confinement &confinement)
{
    // When both flags are set, the fallback wins over the demand for namespaces.
    if (confinement.forceFallback)
        return tarnwell::SandboxChoice::Fallback;
    if (confinement.requireNamespaces)
        return tarnwell::SandboxChoice::Namespaces;
    return tarnwell::SandboxChoice::Auto;
}

// kept defaults to empty; only a compile passes names, and a run or a refusal check passes none.
tarnwell::SandboxSettings sandboxSettings(const Confinement &confinement, const QString &workDir,
    const QString &runDir, const QStringList &kept = QStringList())
{
    tarnwell::SandboxSettings settings;
    settings.choice = choiceOf(confinement);
    for (const QString &hidden : confinement.hidden)
        settings.hidden.push_back(hidden.toStdString());
    settings.workDir = workDir.toStdString();
    settings.runDir = runDir.toStdString();
    for (const QString &name : kept)
        settings.kept.push_back(name.toStdString());
    settings.ignoreSigpipe = confinement.ignoreSigpipe;
    settings.runAs = confinement.runAs;
    return settings;
}

// The compiler gets room to work, never the machine.
tarnwell::RunLimits compileLimits(int waitMilliseconds)
{
    tarnwell::RunLimits limits;
    // The compile gets twice the program's memory and four times its output cap, and its
    // wall-clock cap is the window's wait: 30000 ms gives 30.0 seconds.
    limits.addressSpaceBytes = memoryLimitBytes * 2;
    limits.fileSizeBytes = outputLimitBytes * 4;
    limits.processes = processLimit;
    limits.coreBytes = 0;
    limits.wallSeconds = waitMilliseconds / 1000.0;
    limits.memoryBytes = memoryLimitBytes * 2;
    return limits;
}

// A sanitized program maps terabytes of shadow memory it never touches: the
// address-space limit would end it at once, so the run's memory limit (the
// control group's, or the counted peak's) is what holds it.
tarnwell::RunLimits runLimits(const Problem &problem, bool sanitized)
{
    tarnwell::RunLimits limits;
    // When sanitized, the address-space cap keeps the settings' default value.
    if (!sanitized)
        limits.addressSpaceBytes = problem.memoryLimitBytes;
    limits.fileSizeBytes = outputLimitBytes;
    limits.processes = processLimit;
    limits.coreBytes = 0;
    // The processor cap is a hard stop well above the limit, on whole seconds: a 1.5 s limit gives
    // ceil(1.5) × 3 = 6 s. The verdict itself is taken against timeSeconds.
    limits.cpuSeconds = qint64(std::ceil(problem.timeLimitSeconds)) * 3;
    limits.timeSeconds = problem.timeLimitSeconds;
    limits.wallSeconds = tarnwell::backstopSeconds(problem.timeLimitSeconds);
    limits.standardErrorBytes = standardErrorLimitBytes;
    limits.memoryBytes = problem.memoryLimitBytes;
    return limits;
}

// What cannot be carried is never sent half: the sandbox then refuses to
// run anything and its report says why.
QProcessEnvironment environmentWith(
    const tarnwell::RunLimits &limits, const tarnwell::SandboxSettings &settings)
{
    tarnwell::FormattedSandbox sandbox = tarnwell::formatSandboxSettings(settings);
    const std::optional<std::string> limitWords = tarnwell::formatRunLimits(limits);
    // The refusal is written only when the settings carry no reason of their own; otherwise their
    // text is left as formatted.
    if (!limitWords && sandbox.why.empty())
        sandbox.text = std::string(sandboxRefuse) + "=the run's limits cannot be written";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(runLimitsVariable),
        QString::fromStdString(limitWords.value_or(std::string())));
    environment.insert(QLatin1String(sandboxVariable), QString::fromStdString(sandbox.text));
    return environment;
}

} // namespace

Confinement hidingFolders(const QStringList &folders)
{
    Confinement confinement;
    for (const QString &folder : folders) {
        // canonicalFilePath is empty for a path that does not exist, and it resolves links, so two
        // spellings of one folder give one entry. A file that is not a folder is dropped by isDir.
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (!canonical.isEmpty() && QFileInfo(canonical).isDir()
            && !confinement.hidden.contains(canonical))
            confinement.hidden << canonical;
    }
    return confinement;
}

void setSandboxMode(Confinement &confinement, const QString &setting)
{
    // Any other value, "auto" or text that names no mode, clears both flags and so gives
    // SandboxChoice::Auto.
    confinement.forceFallback = setting == QLatin1String(sandboxModeFallback);
    confinement.requireNamespaces = setting == QLatin1String(sandboxModeNamespaces);
}

QString sandboxRefusal(const Confinement &confinement)
{
    // The check uses no work or run folder, so a reason it gives can come only from the
    // confinement.
    const tarnwell::FormattedSandbox formatted
        = tarnwell::formatSandboxSettings(sandboxSettings(confinement, QString(), QString()));
    return QString::fromStdString(formatted.why);
}

QProcessEnvironment compileEnvironment(const Confinement &confinement, const QString &buildDir,
    const QStringList &kept, int waitMilliseconds)
{
    return environmentWith(
        compileLimits(waitMilliseconds), sandboxSettings(confinement, buildDir, QString(), kept));
}

int runWaitMilliseconds(double timeLimitSeconds)
{
    constexpr double marginSeconds = 5;
    // Rounded up to whole milliseconds: a backstop of 7 s gives (7 + 5) × 1000 = 12000 ms.
    return int(std::ceil((tarnwell::backstopSeconds(timeLimitSeconds) + marginSeconds) * 1000));
}

QProcessEnvironment runEnvironment(
    const Confinement &confinement, const Problem &problem, const QString &runDir)
{
    tarnwell::SandboxSettings settings = sandboxSettings(confinement, QString(), runDir);
    // Only a run gets the sanitizer setting; the same flag also lifts the address-space cap in
    // runLimits.
    settings.sanitizer = confinement.memoryCheck;
    return environmentWith(runLimits(problem, confinement.memoryCheck), settings);
}
