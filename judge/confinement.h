#pragma once

#include "common/sandboxsettings.h"
#include "problems/problem.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// How the compiler and the judged program are shut in: the folders they
// must not see, and whether to skip the namespaces and use the fallback.
struct Confinement
{
    QStringList hidden;
    bool forceFallback = false;
    bool requireNamespaces = false; // a lab's sandbox=namespaces: no judging without them
    // The program was built with the sanitizers: room for their shadow
    // memory, and their options in its environment.
    bool memoryCheck = false;
    // An interactive validator, whose partner may end before it reads, sees
    // EPIPE rather than dying of SIGPIPE, and still decides.
    bool ignoreSigpipe = false;
    // In the fallback as root, whom programs run as: a grading's job slot
    // has an id of its own. Unset: the sandbox's own choice (nobody).
    std::optional<tarnwell::RunAs> runAs;
};

// A confinement that hides the folders of folders that exist, each once,
// by its canonical path.
Confinement hidingFolders(const QStringList &folders);

// The sandbox setting's value as a confinement's mode ("auto", "fallback", "namespaces").
void setSandboxMode(Confinement &confinement, const QString &setting);

// Why the folders to hide cannot be told to tarnwell-cmd (a name holding a
// line break, say); empty when they can. Nothing may be judged then.
QString sandboxRefusal(const Confinement &confinement);

// The environment the interpreter gets for a script: its caps and its
// sandbox, spelled as the contract with tarnwell-cmd has them. workDir is
// the compile's folder (in namespace mode the compile writes into a
// size-capped copy of it, and only the files named in kept come out); empty for a run,
// which gets an empty folder of its own (runDir in the fallback).
QProcessEnvironment compileEnvironment(const Confinement &confinement, const QString &buildDir,
    const QStringList &kept, int waitMilliseconds);
QProcessEnvironment runEnvironment(
    const Confinement &confinement, const Problem &problem, const QString &runDir);

// How long the window waits for the interpreter that runs a program under
// this time limit: past the wall-clock backstop at which the interpreter
// ends the program itself, by a margin for ending, reaping and reporting on
// a loaded machine. The window's own wait must never decide a verdict.
int runWaitMilliseconds(double timeLimitSeconds);
