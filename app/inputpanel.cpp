#include "app/mainwindow.h"

#include "common/hostdefaults.h"
#include "judge/workfiles.h"
#include "ui/messages.h"
#include "ui_mainwindow.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>

void MainWindow::on_pushButton_clicked()
{
    if (!studentIdEntered)
        return;

    sourceName = QFileDialog::getOpenFileName(this, QStringLiteral("Open a file"), sourceDir,
        QStringLiteral("C file (*.c) ;; All file (*.*) ;; Text file (*.txt) ;; C++ file (*.cpp)"));
    if (!sourceName.isEmpty()) {
        const QFileInfo chosen(sourceName);
        sourceDir = chosen.absolutePath();
        sourceName = chosen.fileName();
        ui->pushButton->setText(sourceName);
    } else {
        ui->pushButton->setText(QStringLiteral("Select File"));
    }

    const QString name = sourceName.mid(sourceName.lastIndexOf(QLatin1Char('/')) + 1);
    if (!QFileInfo::exists(sourceDir + QLatin1Char('/') + name)) {
        showErrorMessage(QStringLiteral("File Not Found!"));
    }
}

void MainWindow::on_pushButton_selectCompiler_clicked()
{
    if (!studentIdEntered)
        return;

    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open a file"),
        HostDefaults::compilerPickerDir(), HostDefaults::compilerPickerFilter());
    setCompiler(path);
}

void MainWindow::on_myLineEdit_flags_editingFinished()
{
    compilerFlags = ui->myLineEdit_flags->text();
    ui->myLineEdit_flags->setText(compilerFlags);
}

void MainWindow::on_myLineEdit_flags_returnPressed()
{
    on_myLineEdit_flags_editingFinished();
}

void MainWindow::on_comboBox_activated(int index)
{
    if (!studentIdEntered)
        return;

    problemIndex = index;
    problemCode = ui->comboBox->itemText(index);
    exeName = WorkFiles::executable(problemCode);
    ui->label_R->setText(resultTexts.at(problemIndex));
    ui->label_R->setStyleSheet(resultStyles.at(problemIndex));
    problemTitle = problemTitles.at(index);
    problemKey = problemKeys.at(index);
    timeLimit = currentProblem().timeLimitSeconds;
    showProblemTitle();

    on_comboBox_2_activated(leftView);
    on_comboBox_3_activated(rightView);
    QCoreApplication::processEvents();
}
