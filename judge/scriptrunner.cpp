#include "app/mainwindow.h"

#include "app/hostdefaults.h"
#include "app/workfiles.h"
#include "judge/commandline.h"

#include <QDir>
#include <QProcess>

// Every step reaches the compiler and the judged program the same way: it
// types a short script into a command interpreter running in the work
// directory, and the script leaves a marker file named after the level of
// the command it ran ("compile0", "run139", "1", ...). The step learns the
// outcome from which marker exists, never from the interpreter itself.

namespace {

struct ScriptText {
    const char *preamble;     // before the command line
    const char *markerLine;   // after it; empty when the script leaves no marker
    const char *markerPrefix; // the marker's name before the level
};

ScriptText textOf(MainWindow::Script script)
{
    switch (script) {
    case MainWindow::Script::Compile:
        return {"@echo off\n", "@echo nul > compile\"%ERRORLEVEL%\"\n", "compile"};
    case MainWindow::Script::Run:
        return {"", "@echo nul > run\"%ERRORLEVEL%\"\n", "run"};
    case MainWindow::Script::Kill:
        return {"", "", ""};
    case MainWindow::Script::Comparison:
        return {"", "@echo nul > \"%ERRORLEVEL%\"\n", ""};
    }
    return {"", "", ""};
}

const char exitLine[] = "exit\n\r";

// The caps that keep a runaway program from taking the machine down. Only
// the judged program gets them; the compiler runs free.
const char runLimits[] = "as=1073741824 fsize=67108864 nproc=1024 core=0 cpu=15";

QByteArray encoded(const QString &line)
{
#ifdef Q_OS_WIN
    return line.toLocal8Bit();
#else
    return line.toUtf8();
#endif
}

// The levels recorded by markers with this prefix, as file name and level.
QList<QPair<QString, int>> markersIn(const QString &dir, const QString &prefix)
{
    QList<QPair<QString, int>> markers;
    const QStringList names = QDir(dir).entryList({prefix + QLatin1Char('*')}, QDir::Files);
    for (const QString &name : names) {
        bool isNumber = false;
        const int level = name.mid(prefix.size()).toInt(&isNumber);
        if (isNumber && name.size() > prefix.size() && name.at(prefix.size()).isDigit())
            markers.append({name, level});
    }
    return markers;
}

} // namespace

// lastLine, when given, is typed after the marker line, so it runs only
// once the command itself has ended.
MainWindow::ScriptOutcome MainWindow::runScript(QProcess &interpreter, Script script,
                                                const QString &commandLine,
                                                const QString &lastLine)
{
    const ScriptText text = textOf(script);
    const QString marker = QLatin1String(text.markerPrefix);
    const bool hasMarker = *text.markerLine != '\0';

    interpreter.setWorkingDirectory(workDir);
    if (script == Script::Run) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TARNWELL_RUN_LIMITS"), QLatin1String(runLimits));
        interpreter.setProcessEnvironment(environment);
    } else {
        interpreter.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    }
    interpreter.start(HostDefaults::interpreterProgram(), QStringList(), QIODevice::ReadWrite);
    ScriptOutcome outcome;
    if (!interpreter.waitForStarted(processTimeout))
        outcome.failure = QStringLiteral("Could not start the command interpreter %1: %2")
                              .arg(interpreter.program(), interpreter.errorString());

    interpreter.write(text.preamble);
    interpreter.write(encoded(commandLine));
    if (hasMarker) {
        // A marker left from an earlier run must not pass for this one's.
        if (script == Script::Run) {
            for (const auto &stale : markersIn(workDir, marker))
                removeIfPresent(workPath(stale.first));
        } else {
            removeIfPresent(workPath(marker + QLatin1Char('0')));
        }
        interpreter.write(text.markerLine);
    }
    interpreter.write(encoded(lastLine));
    interpreter.write(exitLine);

    outcome.finished = interpreter.waitForFinished(processTimeout);
#ifndef Q_OS_WIN
    // close() kills the interpreter outright, which would leave whatever the
    // command started behind; asked first, the interpreter ends the command's
    // whole process group.
    if (!outcome.finished && interpreter.state() == QProcess::Running) {
        interpreter.terminate();
        interpreter.waitForFinished(1000);
    }
#endif
    interpreter.close();
    if (hasMarker)
        outcome.level = readMarker(script);
    return outcome;
}

QString MainWindow::killLine() const
{
    return QStringLiteral("taskkill /im ") + CommandLine::quoted(exeName) + QStringLiteral(" /f\n");
}

// Success and plain failure markers are removed once read; any other level's
// marker of the compiler or fc stays, as it always has. Run markers are ours
// alone and are always removed; the judged program runs in the work directory
// and could make one of its own, so more than one means no trustworthy level.
int MainWindow::readMarker(Script script)
{
    const QString prefix = QLatin1String(textOf(script).markerPrefix);
    const auto markers = markersIn(workDir, prefix);
    if (script == Script::Run && markers.size() > 1) {
        for (const auto &marker : markers)
            removeIfPresent(workPath(marker.first));
        return -1;
    }
    int level = -1;
    for (const auto &marker : markers) {
        if (level < 0 || marker.second == 0)
            level = marker.second;
    }
    for (const auto &marker : markers) {
        if (script == Script::Run || marker.second == 0 || marker.second == 1)
            removeIfPresent(workPath(marker.first));
    }
    return level;
}
