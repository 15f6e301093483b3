#include "app/mainwindow.h"

void MainWindow::on_comboBox_2_activated(int)
{
}

void MainWindow::on_comboBox_3_activated(int)
{
}

void MainWindow::loadFileToPane(const QString &, int)
{
}
