#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The batch scripts typed into the command interpreter. Each leaves a marker
// named after the level of the command it ran ("compile0", "run139") for
// whoever looks into the work directory; the judge itself learns the level
// from the interpreter's report, which no judged program can write.
namespace Scripts {

QByteArray compile(const QString &compilerPath, const QString &flags, const QString &sourceName,
    const QString &exeName);
QByteArray run(const QString &exePath, const QString &inputName, const QString &resultName,
    const QString &errorName);
// The same run without the end of the script, for an interpreter kept open
// (Interpreter::type).
QByteArray runLines(const QString &exePath, const QString &inputName, const QString &resultName,
    const QString &errorName);

// One command, each word quoted, with its redirections as given and no
// marker: the script that runs a problem's own validator.
QByteArray command(const QStringList &words, const QString &redirections);
// That command's line alone, for an interpreter kept open (Interpreter::type).
QByteArray commandLine(const QStringList &words, const QString &redirections);

// The compiler's arguments: the student's flags, the source and the output,
// with the flags that name libraries moved after the source, where the
// linker still needs them, and the math library linked as MinGW always does.
QStringList compilerArguments(
    const QString &flags, const QString &sourceName, const QString &exeName);

// Every marker name a script could leave for a level.
QStringList markerNames(int level);

} // namespace Scripts
