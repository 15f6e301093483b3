#include "app/mainwindow.h"

#include "common/regularfile.h"
#include "ui/messages.h"
#include "views/numberedtext.h"
#include "ui_mainwindow.h"

#include <QComboBox>
#include <QFile>
#include <QTextBrowser>

void MainWindow::on_comboBox_2_activated(int index)
{
    showView(0, index);
}

void MainWindow::on_comboBox_3_activated(int index)
{
    showView(1, index);
}

void MainWindow::showView(int pane, int index)
{
    showView(pane, index, NumberedText::Marks());
}

// The view code is kept whatever becomes of the load, so the next refresh
// tries the same view again.
void MainWindow::showView(int pane, int index, const NumberedText::Marks &marks)
{
    paneView(pane) = index;
    paneSelector(pane)->setCurrentIndex(index);
    if (index < NoView || index > StatementView)
        return;
    if (index == NoView) {
        paneBrowser(pane)->setText(QString());
        return;
    }
    if (index == StatementView) {
        showStatement(pane);
        return;
    }
    if (index != SourceCodeView && shownTestIsSecret()) {
        showSecretNotice(pane);
        return;
    }
    loadFileToPane(viewPath(index), pane, marks);
}

// Built afresh at every call, so a view follows the current problem and the
// latest judging.
QString MainWindow::viewPath(int index) const
{
    switch (index) {
    case SourceCodeView:
        return sourceDir + QLatin1Char('/') + sourceName;
    case TestInputView:
        return testInputPath();
    case CorrectOutputView:
        return expectedOutputPath();
    case YourResultView:
        return resultFilePath();
    }
    return QString();
}

// By its full path: the file is the same whichever directory is current.
QString MainWindow::resultFilePath() const
{
    return workPath(resultFiles.at(problemIndex));
}

void MainWindow::loadFileToPane(const QString &path, int pane)
{
    loadFileToPane(path, pane, NumberedText::Marks());
}

void MainWindow::loadFileToPane(const QString &path, int pane, const NumberedText::Marks &marks)
{
    if (!studentIdEntered)
        return;

    // Only a regular file is read: a FIFO would hang the window and a
    // device would never end. Either is as good as missing here.
    std::string reason;
    const int fd = tarnwell::openRegularFile(
        QFile::encodeName(path).toStdString(), tarnwell::Follow::Links, reason);
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        showErrorMessage(QStringLiteral("File Not Found!"));
        paneBrowser(pane)->setText(QString());
        paneSelector(pane)->setCurrentIndex(NoView);
        return;
    }
    NumberedText::show(paneBrowser(pane), file, path, marks);
}

// A secret test's data, and the program's output on it, are never shown.
void MainWindow::showSecretNotice(int pane)
{
    paneBrowser(pane)->setPlainText(
        QStringLiteral("Test %1 is secret: its input, its expected output and your program's "
                       "output on it are not shown.")
            .arg(shownTests.at(problemIndex) + 1));
}

QTextBrowser *MainWindow::paneBrowser(int pane) const
{
    return pane == 0 ? ui->textBrowser : ui->textBrowser_2;
}

QComboBox *MainWindow::paneSelector(int pane) const
{
    return pane == 0 ? ui->comboBox_2 : ui->comboBox_3;
}

int &MainWindow::paneView(int pane)
{
    return pane == 0 ? leftView : rightView;
}
