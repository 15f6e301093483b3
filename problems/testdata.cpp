#include "app/mainwindow.h"

#include "ui_mainwindow.h"

// Test data of a problem lies in the database directory as
// test_input_<key>.txt and test_output_<key>.txt.

QString MainWindow::testInputName() const
{
    return QStringLiteral("test_input_") + problemKey + QStringLiteral(".txt");
}

QString MainWindow::expectedOutputName() const
{
    return QStringLiteral("test_output_") + problemKey + QStringLiteral(".txt");
}

QString MainWindow::testInputPath() const
{
    return databaseDir + QLatin1Char('/') + testInputName();
}

QString MainWindow::expectedOutputPath() const
{
    return databaseDir + QLatin1Char('/') + expectedOutputName();
}

// The result label's text and colour are remembered per problem, so that
// switching back to a problem shows its last verdict again.
void MainWindow::storeVerdict()
{
    resultTexts[problemIndex] = ui->label_R->text();
    resultStyles[problemIndex] = ui->label_R->styleSheet();
    verdictStored = true;
}
