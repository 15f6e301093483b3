#include "judge/scripts.h"

#include "common/contract.h"
#include "judge/commandline.h"
#include "judge/workfiles.h"

#include <QRegularExpression>

namespace {

using namespace tarnwell::contract;

const char exitLine[] = "exit\n\r";

QByteArray encoded(const QString &line)
{
#ifdef Q_OS_WIN
    return line.toLocal8Bit();
#else
    return line.toUtf8();
#endif
}

QString markerLine(const char *prefix)
{
    return QStringLiteral("@echo nul > %1\"%ERRORLEVEL%\"\n").arg(QLatin1String(prefix));
}

bool isLinkerWord(const QString &word)
{
    return word.startsWith(QLatin1String("-l")) || word.startsWith(QLatin1String("-Wl,"));
}

QString joined(const QStringList &words)
{
    QStringList quoted;
    for (const QString &word : words)
        quoted << CommandLine::quoted(word);
    return quoted.join(QLatin1Char(' '));
}

} // namespace

namespace Scripts {

QStringList compilerArguments(
    const QString &flags, const QString &sourceName, const QString &exeName)
{
    const QStringList words
        = flags.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    QStringList before;
    QStringList after;
    for (int i = 0; i < words.size(); ++i) {
        if (!isLinkerWord(words.at(i))) {
            before << words.at(i);
            continue;
        }
        after << words.at(i);
        if (words.at(i) == QLatin1String("-l") && i + 1 < words.size())
            after << words.at(++i);
    }
#ifndef Q_OS_WIN
    after << QStringLiteral("-lm");
#endif
    // "--" is no help here: gcc takes a source named "-v.c" as an option
    // whatever stands before it, so the name always carries a directory.
    return before + QStringList { QStringLiteral("./") + sourceName, QStringLiteral("-o"), exeName }
    + after;
}

QByteArray compile(const QString &compilerPath, const QString &flags, const QString &sourceName,
    const QString &exeName)
{
    const QString line = CommandLine::quoted(compilerPath) + QLatin1Char(' ')
        + joined(compilerArguments(flags, sourceName, exeName)) + QStringLiteral(" > ")
        + CommandLine::quoted(WorkFiles::errorLog()) + QStringLiteral(" 2>&1\n");
    return "@echo off\n" + encoded(line) + encoded(markerLine(compileMarkerPrefix)) + exitLine;
}

QByteArray run(const QString &exePath, const QString &inputName, const QString &resultName,
    const QString &errorName)
{
    return runLines(exePath, inputName, resultName, errorName) + exitLine;
}

QByteArray runLines(const QString &exePath, const QString &inputName, const QString &resultName,
    const QString &errorName)
{
    const QString line = CommandLine::quoted(exePath) + QStringLiteral(" < ")
        + CommandLine::quoted(inputName) + QStringLiteral(" > ") + CommandLine::quoted(resultName)
        + QStringLiteral(" 2> ") + CommandLine::quoted(errorName) + QLatin1Char('\n');
    return encoded(line) + encoded(markerLine(runMarkerPrefix));
}

QByteArray command(const QStringList &words, const QString &redirections)
{
    return "@echo off\n" + commandLine(words, redirections) + exitLine;
}

QByteArray commandLine(const QStringList &words, const QString &redirections)
{
    return encoded(joined(words) + redirections + QLatin1Char('\n'));
}

QStringList markerNames(int level)
{
    const QString digits = QString::number(level);
    return { QLatin1String(compileMarkerPrefix) + digits, QLatin1String(runMarkerPrefix) + digits,
        QLatin1String(comparisonMarkerPrefix) + digits };
}

} // namespace Scripts
