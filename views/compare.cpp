#include "app/mainwindow.h"

#include "ui/messages.h"
#include "views/numberedtext.h"

#include <QFile>

namespace {

// A file that is there but cannot be read compares as empty.
FileLines readLines(const QString &path)
{
    QFile file(path);
    return FileLines(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
}

} // namespace

// The files are compared before the panes are filled, so each pane gets its
// text and its markers in one go.
void MainWindow::on_pushButton_clear_clicked()
{
    if (!studentIdEntered)
        return;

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
    const int marks = NumberedText::firstDifference(readLines(expectedPath), readLines(resultPath));
    showView(0, CorrectOutputView, marks);
    showView(1, YourResultView, marks);
    setEnabled(true);
}
