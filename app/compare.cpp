#include "app/mainwindow.h"

#include "judge/session.h"
#include "ui/messages.h"
#include "views/fileview.h"

#include <QFile>

// The files are compared before the panes are filled, so each pane gets its
// text and its markers in one go.
void MainWindow::on_pushButton_clear_clicked()
{
    if (!studentIdEntered)
        return;

    if (session().shownTestIsSecret()) {
        showView(0, CorrectOutputView, Refresh::ByHand);
        showView(1, YourResultView, Refresh::ByHand);
        return;
    }

    const QString expectedPath = session().expectedOutputPath();
    const QString resultPath = session().resultFilePath();
    if (!QFile::exists(expectedPath)) {
        showErrorMessage(QStringLiteral("Output file not found"));
        return;
    }
    if (resultPath.isEmpty() || !QFile::exists(resultPath)) {
        showErrorMessage(QStringLiteral("Result file not found"));
        return;
    }

    setEnabled(false);
    const NumberedText::Marks marks = FileView::firstDifference(expectedPath, resultPath);
    showView(0, CorrectOutputView, marks, Refresh::ByHand);
    showView(1, YourResultView, marks, Refresh::ByHand);
    setEnabled(true);
}
