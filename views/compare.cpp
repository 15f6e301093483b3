#include "app/mainwindow.h"

#include "ui/messages.h"
#include "views/numberedtext.h"

#include <QFile>

// The files are compared before the panes are filled, so each pane gets its
// text and its markers in one go.
void MainWindow::on_pushButton_clear_clicked()
{
    if (!studentIdEntered)
        return;

    if (shownTestIsSecret()) {
        showView(0, CorrectOutputView);
        showView(1, YourResultView);
        return;
    }

    const QString expectedPath = expectedOutputPath();
    const QString resultPath = resultFilePath();
    if (!QFile::exists(expectedPath)) {
        showErrorMessage(QStringLiteral("Output file not found"));
        return;
    }
    if (!QFile::exists(resultPath)) {
        showErrorMessage(QStringLiteral("Result file not found"));
        return;
    }

    setEnabled(false);
    // A file that is there but cannot be read compares as empty.
    QFile expected(expectedPath);
    QFile result(resultPath);
    expected.open(QIODevice::ReadOnly);
    result.open(QIODevice::ReadOnly);
    const NumberedText::Marks marks = NumberedText::firstDifference(expected, result);
    expected.close();
    result.close();
    showView(0, CorrectOutputView, marks);
    showView(1, YourResultView, marks);
    setEnabled(true);
}
