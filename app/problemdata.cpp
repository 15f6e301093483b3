#include "app/mainwindow.h"

#include "problems/integrity.h"

#include <QFileInfo>

// The current problem's test data, as the views and Compare show it: the
// test the last verdict was about, or the first.

QString MainWindow::testInputName() const
{
    return QFileInfo(testInputPath()).fileName();
}

QString MainWindow::expectedOutputName() const
{
    return QFileInfo(expectedOutputPath()).fileName();
}

QString MainWindow::testInputPath() const
{
    const QVector<TestCase> &tests = currentProblem().tests;
    return tests.isEmpty() ? QString() : tests.at(shownTests.at(problemIndex)).inputPath;
}

QString MainWindow::expectedOutputPath() const
{
    const QVector<TestCase> &tests = currentProblem().tests;
    return tests.isEmpty() ? QString() : tests.at(shownTests.at(problemIndex)).expectedPath;
}

bool MainWindow::shownTestIsSecret() const
{
    const QVector<TestCase> &tests = currentProblem().tests;
    return !tests.isEmpty() && tests.at(shownTests.at(problemIndex)).secret;
}

// The result label's text and colour are remembered per problem, so that
// switching back to a problem shows its last verdict again.
void MainWindow::storeVerdict(const QString &text, const QString &style)
{
    resultTexts[problemIndex] = text;
    resultStyles[problemIndex] = style;
    verdictStored = true;
}

QString MainWindow::fileMd5(QString fileName)
{
    return md5OfFile(fileName);
}
