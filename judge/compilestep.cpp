#include "app/mainwindow.h"

#include "app/hostdefaults.h"
#include "app/messages.h"
#include "app/workfiles.h"
#include "judge/commandline.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextStream>

namespace {

void showRefusal(const QString &message)
{
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("Error Message"));
    box.setText(message);
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    box.exec();
    QApplication::restoreOverrideCursor();
}

} // namespace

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
    if (compiler.isEmpty())
        return QStringLiteral("Please select your compiler");
    if (compiler.compare(HostDefaults::compilerName(), Qt::CaseSensitive) != 0)
        return QStringLiteral("Please select gcc as you C compiler.");
    if (!CommandLine::canCarryFlags(compilerFlags))
        return QStringLiteral("The compiler flags cannot contain & | < > ^ %, double quotes or "
                              "line breaks. Please change them.");
    return QString();
}

// The work directory's copy of the source is removed after every compile,
// so the source itself must live elsewhere.
bool MainWindow::isInWorkDir(const QString &path) const
{
    const QString source = QFileInfo(path).canonicalFilePath();
    const QString copy = QFileInfo(workPath(QFileInfo(path).fileName()))
                             .canonicalFilePath();
    return !source.isEmpty() && source == copy;
}

QString MainWindow::compileCommandLine() const
{
    return CommandLine::quoted(compiler) + QLatin1Char(' ')
        + CommandLine::quotedFlags(compilerFlags) + QLatin1Char(' ')
        + CommandLine::quoted(sourceName) + QStringLiteral(" -o ") + CommandLine::quoted(exeName)
        + QStringLiteral(" > \"err.log\" 2>&1\n");
}

int MainWindow::compileSource()
{
    appendToLog(QStringLiteral("Compiling..."));
    QCoreApplication::processEvents();
    QDir::setCurrent(workDir);

    // Checked before anything is copied: a refused source is never touched.
    const QString refusal = compileRefusal();
    if (!refusal.isEmpty()) {
        showRefusal(refusal);
        return -1;
    }

    const QString sourceCopy = workPath(sourceName);
    removeIfPresent(sourceCopy);
    QFile::copy(sourceDir + QLatin1Char('/') + sourceName, sourceCopy);

    archiveName = studentId + QStringLiteral("__") + problemCode + QStringLiteral(".c");
    const QString archiveCopy = workPath(archiveName);
    removeIfPresent(archiveCopy);
    QFile::copy(sourceCopy, archiveCopy);
    removeIfPresent(workPath(exeName));

    scriptLine = compileCommandLine();
    QProcess interpreter;
    const ScriptOutcome outcome = runScript(interpreter, Script::Compile, scriptLine);
    const int result = outcome.level == 0 ? 0 : -1;
    if (result == 0)
        appendToLog(QStringLiteral("Compilation success"));
    else
        reportCompilationError(outcome);

    removeWorkFiles({sourceName, QStringLiteral("err.log")});
    return result;
}

void MainWindow::reportCompilationError(const ScriptOutcome &outcome)
{
    ui->label_R->setStyleSheet(failureStyle);
    ui->label_R->setText(QStringLiteral("Compilation error"));
    storeVerdict();

    if (!outcome.failure.isEmpty())
        appendToLog(outcome.failure);
    else if (!outcome.finished)
        appendToLog(QStringLiteral("The compiler did not finish within %1 seconds.")
                        .arg(processTimeout / 1000));
    QFile log(workPath(QStringLiteral("err.log")));
    if (!log.open(QIODevice::ReadOnly)) {
        showErrorMessage(QStringLiteral("No Error Log."));
        return;
    }
    appendToLog(QTextStream(&log).readAll());
}
