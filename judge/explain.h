#pragma once

#include "judge/comparison.h"
#include "judge/runfacts.h"
#include "judge/verdict.h"

#include <QStringList>

// The judging log's words for a run: what it cost, and why a verdict that
// is not Accepted came about, in terms a student can act on.
namespace Explain {

// "CPU time 0.012 s, peak memory 1.4 MiB"
QString runCost(const RunFacts &run);

// Lines that say where the output first differs. For a secret test only
// the line number is told.
QStringList difference(const Difference &difference, bool secret);

// Why the program ended badly or was cut off, beyond its exit status.
QStringList runtimeError(const RunFacts &run, qint64 memoryLimitBytes);
QStringList timeLimit(const RunFacts &run, double timeLimitSeconds);

// The first lines the program wrote to standard error, if any.
QStringList standardError(const QString &text);

// A line as the log shows it: cut to about width characters around column
// (from 1), with what cannot be seen spelled out.
QString visibleLine(const QByteArray &line, int column, int width = 120);

// The column (in characters, from 1) where two lines first differ; an
// invalid UTF-8 byte counts as one character.
int firstDifferingColumn(const QByteArray &expected, const QByteArray &result);

} // namespace Explain
