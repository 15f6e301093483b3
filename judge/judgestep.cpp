#include "app/mainwindow.h"

#include "app/workfiles.h"
#include "judge/commandline.h"
#include "ui_mainwindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>

#include <csignal>

namespace {

// Our interpreter reports a program ended by a signal as 128 + its number.
const int signalBase = 128;

QString signalName(int number)
{
    switch (number) {
    case SIGSEGV: return QStringLiteral("SIGSEGV, a bad memory access");
    case SIGFPE: return QStringLiteral("SIGFPE, an arithmetic error such as a division by zero");
    case SIGABRT: return QStringLiteral("SIGABRT, the program aborted");
#ifdef SIGKILL
    case SIGKILL: return QStringLiteral("SIGKILL");
#endif
#ifdef SIGBUS
    case SIGBUS: return QStringLiteral("SIGBUS, a bad memory access");
#endif
#ifdef SIGXCPU
    case SIGXCPU: return QStringLiteral("SIGXCPU, the processor time limit");
#endif
    }
    return QStringLiteral("signal %1").arg(number);
}

// Why a program that ended did not end well, in one line for the log.
QString exitReason(int level)
{
#ifdef SIGXFSZ
    if (level == signalBase + SIGXFSZ)
        return QStringLiteral("Runtime Error: the program's output passed the limit of 64 MiB.");
#endif
    if (level < 0)
        return QStringLiteral("Runtime Error: the program's exit status was not recorded.");
#ifndef Q_OS_WIN
    if (level > signalBase && level < signalBase + 65)
        return QStringLiteral("Runtime Error: the program was ended by %1.")
            .arg(signalName(level - signalBase));
#endif
    return QStringLiteral("Runtime Error: the program ended with exit status %1.").arg(level);
}

} // namespace

QString MainWindow::uniqueResultName()
{
    // Made in the work directory itself, where the random part keeps it clear
    // of every other file.
    QTemporaryFile file(workPath(QStringLiteral("result_XXXXXX")));
    if (!file.open())
        return QString();
    QString name = file.fileName();
    name.remove(QLatin1Char('.'));
    file.close();
    return QFileInfo(name).fileName();
}

QString MainWindow::judgeVerdict(const ScriptOutcome &run, bool identical, double elapsed)
{
    if (!run.failure.isEmpty())
        appendToLog(run.failure);
    if (!run.finished) {
        appendToLog(QStringLiteral("Time Limit Exceeded: the program did not finish within %1 "
                                   "seconds.").arg(processTimeout / 1000));
        return QStringLiteral("Time Limit Exceeded");
    }
    if (run.level != 0) {
        appendToLog(exitReason(run.level));
        return QStringLiteral("Runtime Error");
    }
    if (identical && elapsed < timeLimit)
        return QStringLiteral("Accepted in ") + QString::number(elapsed, 'g', 6)
            + QStringLiteral(" seconds.");
    if (identical) {
        appendToLog(QStringLiteral("Time Limit Exceeded: the run took %1 seconds, the limit is "
                                   "%2.").arg(QString::number(elapsed, 'g', 6)).arg(timeLimit));
        return QStringLiteral("Time Limit Exceeded");
    }
    return QStringLiteral("Wrong Answer");
}

void MainWindow::judgeProgram()
{
    appendToLog(QStringLiteral("Judging..."));
    QCoreApplication::processEvents();

    const QString inputName = testInputName();
    const QString expectedName = expectedOutputName();
    const QString resultName = uniqueResultName() + QStringLiteral(".txt");

    removeIfPresent(workPath(resultFiles.at(problemIndex)));
    resultFiles[problemIndex] = resultName;

    removeWorkFiles({inputName, expectedName});
    QFile::copy(testInputPath(), workPath(inputName));
    QFile::copy(expectedOutputPath(), workPath(expectedName));

    const QString judgeLog = QStringLiteral("judge_") + problemCode + QStringLiteral(".log");
    const QString transferLog =
        QStringLiteral("file_transfer_") + problemCode + QStringLiteral(".log");
    if (!testDataIntact(workPath(inputName), workPath(expectedName))) {
        removeWorkFiles({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                            sourceName, archiveName, inputName, expectedName, resultName,
                            transferLog, QStringLiteral("err.log"), judgeLog, exeName});
        return;
    }

    // A program that ends in time is followed by taskkill in the same
    // interpreter, which saves starting another; only one that was cut off
    // needs the kill script of its own.
    QElapsedTimer clock;
    clock.start();
    QProcess interpreter;
    const ScriptOutcome run = runScript(
        interpreter, Script::Run,
        CommandLine::quoted(exeName) + QStringLiteral(" < ") + CommandLine::quoted(inputName)
            + QStringLiteral(" > ") + CommandLine::quoted(resultName) + QLatin1Char('\n'),
        killLine());
    if (!run.finished && interpreter.error() != QProcess::FailedToStart)
        runScript(interpreter, Script::Kill, killLine());
    const double elapsed = clock.elapsed() / 1000.0;

    scriptLine = QStringLiteral("fc ") + CommandLine::quoted(resultName) + QLatin1Char(' ')
        + CommandLine::quoted(expectedName) + QStringLiteral(" > ")
        + CommandLine::quoted(judgeLog) + QLatin1Char('\n');
    const bool identical = runScript(interpreter, Script::Comparison, scriptLine).level == 0;

    const QString verdict = judgeVerdict(run, identical, elapsed);
    ui->label_R->setStyleSheet(verdict.startsWith(QLatin1String("Accepted")) ? acceptedStyle
                                                                            : failureStyle);
    ui->label_R->setText(verdict);
    storeVerdict();
    recordResult(verdict, QString::number(elapsed, 'f', 3));

    removeWorkFiles({sourceName, archiveName, inputName, expectedName, transferLog,
                        QStringLiteral("err.log"), judgeLog, exeName});
}
