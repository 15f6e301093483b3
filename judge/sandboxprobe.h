#pragma once

#include "judge/confinement.h"
#include "judge/interpreter.h"

#include <QObject>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// Whether programs can be shut in as the confinement asks: the interpreter
// runs one harmless program under it, in a folder of its own under the
// work root (probe-XXXXXX, gone by the time finished() comes). Without
// blocking, so a single judging can go on beside it.
class SandboxProbe : public QObject
{
    Q_OBJECT

public:
    explicit SandboxProbe(QObject *parent = nullptr);

    // finished() follows from the event loop, also when no folder can be
    // made. Whatever still runs ends with the probe.
    void start(const Confinement &confinement, const QString &workRoot);

signals:
    // Empty when programs can be shut in; else the cause, as the
    // interpreter gave it.
    void finished(const QString &cause);

private:
    void interpreterFinished();
    void finish(const QString &cause);

    // Declared before the interpreter, so it outlives whatever runs in it.
    std::unique_ptr<QTemporaryDir> folder;
    Interpreter interpreter;
};

// The probe waited for: what grading a class and checking a set try once,
// before anything is judged. Empty when programs can be shut in.
QString sandboxUnavailable(const Confinement &confinement, const QString &workRoot);
