#pragma once

#include <QString>

struct Problem;

// What the student chose for a compile at the window.
struct CompileChoices
{
    QString studentId;
    const Problem *problem = nullptr;
    QString sourcePath; // absolute
    QString workDir;
    QString compiler; // by file name
    QString compilerFlags;
};

// The first thing missing or unusable for a compilation, or an empty string
// when everything is in place.
QString compileRefusal(const CompileChoices &choices);
