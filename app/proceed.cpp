#include "app/mainwindow.h"

#include "common/datadir.h"
#include "common/fileops.h"
#include "common/hostdefaults.h"
#include "common/settings.h"
#include "judge/commandline.h"
#include "judge/judging.h"
#include "judge/scripts.h"
#include "judge/sourcefile.h"
#include "judge/workdir.h"
#include "judge/workfiles.h"
#include "ui/messages.h"
#include "ui_mainwindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTextCursor>

void MainWindow::on_pushButton_proceed_clicked()
{
    if (!studentIdEntered || isJudging())
        return;

    ui->textBrowser_debug->setText(QString());
    labelTextBeforeJudging = ui->label_R->text();
    labelStyleBeforeJudging = ui->label_R->styleSheet();
    verdictStored = false;
    ui->label_R->setStyleSheet(idleStyle);
    ui->label_R->setText(QStringLiteral("Judging..."));
    setInputsEnabled(false);
    if (compileSource() != 0)
        endJudging();
}

bool MainWindow::isJudging() const
{
    return judging && judging->isRunning();
}

// Compiler messages quote the student's code, so the log takes them as
// plain text: a line that looks like markup is never rendered.
void MainWindow::appendToLog(const QString &line)
{
    QTextCursor cursor(ui->textBrowser_debug->document());
    cursor.movePosition(QTextCursor::End);
    if (!ui->textBrowser_debug->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(line);
}

// The first thing missing or unusable for a compilation, or an empty string
// when everything is in place.
QString MainWindow::compileRefusal() const
{
    if (studentId.isEmpty())
        return QStringLiteral("Please enter your student ID.");
    if (!currentProblem().refusal.isEmpty())
        return currentProblem().refusal;
    if (sourceName.isEmpty())
        return QStringLiteral("Please select your file.");
    if (!CommandLine::canCarryName(sourceName))
        return QStringLiteral("The file name \"%1\" cannot be judged: it holds a double quote, "
                              "a percent sign or a control character. Please rename the file.")
            .arg(sourceName);
    if (isInWorkDir(sourceDir + QLatin1Char('/') + sourceName))
        return QStringLiteral("The file \"%1\" lies in the work directory, where the judge "
                              "keeps its own copies. Please choose it from another folder.")
            .arg(sourceName);
    const QString unusable = sourceUnusable(sourceDir + QLatin1Char('/') + sourceName);
    if (!unusable.isEmpty())
        return unusable;
    if (compiler.isEmpty())
        return QStringLiteral("Please select your compiler");
    if (compiler.compare(HostDefaults::compilerName(), Qt::CaseSensitive) != 0)
        return QStringLiteral("Please select gcc as you C compiler.");
    if (!CommandLine::canCarryFlags(compilerFlags))
        return QStringLiteral("The compiler flags cannot contain & | < > ^ %, double quotes or "
                              "line breaks. Please change them.");
    return QString();
}

// The judge removes and rewrites its own files in the work directory, so
// the source itself must live elsewhere.
bool MainWindow::isInWorkDir(const QString &path) const
{
    const QString source = QFileInfo(path).canonicalFilePath();
    const QString copy = QFileInfo(workPath(QFileInfo(path).fileName())).canonicalFilePath();
    return !source.isEmpty() && source == copy;
}

// The judged program and the compiler see none of the judge's folders.
Confinement MainWindow::confinement() const
{
    Confinement confinement;
    for (const QString &dir : { workDir, databaseDir, problemSetDir, Settings::resultsDir() }) {
        if (!dir.isEmpty() && QFileInfo(dir).isDir())
            confinement.hidden << QFileInfo(dir).canonicalFilePath();
    }
    setSandboxMode(confinement, Settings::sandboxMode());
    return confinement;
}

// Starts the compile step and returns 0, or shows why it cannot and
// returns -1. Checked before anything is copied: a refused source is never
// touched.
int MainWindow::compileSource()
{
    appendToLog(QStringLiteral("Compiling..."));
    QDir::setCurrent(workDir);

    const QString refusal = compileRefusal();
    if (!refusal.isEmpty()) {
        showErrorMessage(refusal);
        return -1;
    }

    // The compiler sees a fresh folder with the source in it and nothing
    // else of ours.
    buildDir = std::make_unique<QTemporaryDir>(workPath(WorkFiles::buildPattern()));
    if (!buildDir->isValid()) {
        showErrorMessage(QStringLiteral("Cannot make a folder in the work directory %1: %2")
                             .arg(workDir, buildDir->errorString()));
        return -1;
    }
    const QString sourcePath = sourceDir + QLatin1Char('/') + sourceName;
    archiveName = WorkFiles::archive(studentId, problemCode);
    const QString archiveCopy = workPath(archiveName);
    removeIfPresent(archiveCopy);
    const QString copyFailure = copyFile(sourcePath, buildDir->filePath(sourceName));
    const QString archiveFailure
        = copyFailure.isEmpty() ? copyFile(sourcePath, archiveCopy) : QString();
    if (!copyFailure.isEmpty() || !archiveFailure.isEmpty()) {
        showErrorMessage(copyFailure + archiveFailure);
        buildDir.reset();
        return -1;
    }

    CompileRequest request;
    request.buildDir = buildDir->path();
    request.compilerPath = compilerPath;
    request.flags = compilerFlags;
    request.sourceName = sourceName;
    request.exeName = exeName;
    request.confinement = confinement();
    request.waitMilliseconds = processTimeout;
    scriptLine
        = QString::fromUtf8(Scripts::compile(compilerPath, compilerFlags, sourceName, exeName));
    judging->compile(request);
    progressTicker.start();
    return 0;
}

void MainWindow::compileFinished(const CompileResult &result)
{
    if (!result.compiled) {
        reportCompilationError(result);
        endJudging();
        return;
    }
    appendToLog(QStringLiteral("Compilation success"));
    judgeProgram();
}

void MainWindow::reportCompilationError(const CompileResult &result)
{
    showVerdict(QStringLiteral("Compilation error"), failureStyle);
    for (const QString &line : result.logLines)
        appendToLog(line);
    recordResult(compilationErrorOutcome(result, currentProblem()));
    if (result.logMissing)
        showErrorMessage(QStringLiteral("No Error Log."));
}

QString MainWindow::uniqueResultName()
{
    // Made in the work directory itself, where the random part keeps it clear
    // of every other file.
    QTemporaryFile file(workPath(WorkFiles::resultPattern()));
    if (!file.open())
        return QString();
    QString name = file.fileName();
    name.remove(QLatin1Char('.'));
    file.close();
    return QFileInfo(name).fileName();
}

void MainWindow::judgeProgram()
{
    appendToLog(QStringLiteral("Judging..."));
    // The built-in problems need their data folder; a problem set has its own.
    if (problemSetDir.isEmpty() && !QFileInfo(databaseDir).isDir()) {
        showErrorMessage(
            DataDir::notFoundMessage(startDir, QCoreApplication::applicationDirPath()));
        removeIfPresent(workPath(archiveName));
        endJudging();
        return;
    }

    const QString resultName = uniqueResultName() + QStringLiteral(".txt");
    removeIfPresent(workPath(resultFiles.at(problemIndex)));
    resultFiles[problemIndex] = resultName;

    RunRequest request;
    request.workDir = workDir;
    request.exePath = buildDir->filePath(exeName);
    request.problem = currentProblem();
    request.resultName = resultName;
    request.confinement = confinement();
    judging->judge(request);
}

void MainWindow::judgeFinished(const Outcome &outcome)
{
    if (!outcome.judged()) {
        removeIfPresent(workPath(archiveName));
        if (outcome.notJudged == NotJudged::InterpreterFailed
            || outcome.notJudged == NotJudged::JudgeFailed)
            appendToLog(outcome.message);
        else
            showErrorMessage(outcome.message);
        endJudging();
        return;
    }
    for (const QString &reason : outcome.reasons)
        appendToLog(reason);
    // The reasons come last, so the log shows its end.
    ui->textBrowser_debug->verticalScrollBar()->setValue(
        ui->textBrowser_debug->verticalScrollBar()->maximum());
    shownTests[problemIndex] = outcome.test > 0 ? outcome.test - 1 : 0;
    showVerdict(verdictText(outcome), outcome.accepted() ? acceptedStyle : failureStyle);
    recordResult(outcome);
    removeIfPresent(workPath(archiveName));
    endJudging();
}

void MainWindow::showVerdict(const QString &text, const QString &style)
{
    ui->label_R->setStyleSheet(style);
    ui->label_R->setText(text);
    storeVerdict(text, style);
}

void MainWindow::endJudging()
{
    // A hostile compile may have nested folders past the path limit there.
    if (buildDir)
        removeTree(buildDir->path());
    buildDir.reset();
    progressTicker.stop();
    statusBar()->clearMessage();
    if (!verdictStored)
        restoreResultLabel();
    setInputsEnabled(true);
    on_comboBox_2_activated(leftView);
    on_comboBox_3_activated(rightView);
    focusAfterVerdict();
    emit judgingFinished();
}

// A judging that was refused before any verdict (a missing compiler, damaged
// data) leaves the label as it was, not at "Judging..." for good.
void MainWindow::restoreResultLabel()
{
    ui->label_R->setText(labelTextBeforeJudging);
    ui->label_R->setStyleSheet(labelStyleBeforeJudging);
}

// While a judging runs, nothing that would change or restart it can be used.
void MainWindow::setInputsEnabled(bool enabled)
{
    for (QWidget *input :
        { static_cast<QWidget *>(ui->comboBox), static_cast<QWidget *>(ui->pushButton),
            static_cast<QWidget *>(ui->pushButton_selectCompiler),
            static_cast<QWidget *>(ui->myLineEdit_flags),
            static_cast<QWidget *>(ui->pushButton_proceed),
            static_cast<QWidget *>(ui->pushButton_clear) })
        input->setEnabled(enabled);
}

void MainWindow::showProgress()
{
    if (!isJudging())
        return;
    statusBar()->showMessage(QStringLiteral("%1... %2 s")
                                 .arg(judging->currentStep())
                                 .arg(judging->stepMilliseconds() / 1000.0, 0, 'f', 1));
}
