#include "app/mainwindow.h"

void MainWindow::judgeProgram()
{
}

QString MainWindow::uniqueResultName()
{
    return QString();
}
