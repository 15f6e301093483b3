#include "judge/sandboxprobe.h"

#include "judge/folders.h"

#include <QEventLoop>

SandboxProbe::SandboxProbe(QObject *parent)
    : QObject(parent)
{
    connect(&interpreter, &Interpreter::finished, this, &SandboxProbe::interpreterFinished);
}

void SandboxProbe::start(const Confinement &confinement, const QString &workRoot)
{
    folder = std::make_unique<QTemporaryDir>(workRoot + QStringLiteral("/probe-XXXXXX"));
    if (!folder->isValid()) {
        const QString cause
            = QStringLiteral("cannot make a folder in %1: %2").arg(workRoot, folder->errorString());
        folder.reset();
        QMetaObject::invokeMethod(
            this, [this, cause] { emit finished(cause); }, Qt::QueuedConnection);
        return;
    }
    Problem harmless;
    harmless.timeLimitSeconds = 30;
    interpreter.start(folder->path(), runEnvironment(confinement, harmless, folder->path()),
        "@echo off\ntrue\nexit\n\r", runWaitMilliseconds(harmless.timeLimitSeconds));
}

void SandboxProbe::interpreterFinished()
{
    if (!interpreter.failure().isEmpty())
        finish(interpreter.failure());
    else if (!interpreter.judgeFailure().isEmpty())
        finish(interpreter.judgeFailure());
    else if (!interpreter.runFacts().reported)
        finish(
            QStringLiteral("the interpreter reported no run: ") + interpreter.messages().trimmed());
    else
        finish(QString());
}

void SandboxProbe::finish(const QString &cause)
{
    dropTree(folder);
    emit finished(cause);
}

QString sandboxUnavailable(const Confinement &confinement, const QString &workRoot)
{
    SandboxProbe probe;
    QEventLoop loop;
    QString cause;
    QObject::connect(&probe, &SandboxProbe::finished, &loop, [&](const QString &said) {
        cause = said;
        loop.quit();
    });
    probe.start(confinement, workRoot);
    loop.exec();
    return cause;
}
