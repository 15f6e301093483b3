#include "app/mainwindow.h"

void MainWindow::on_pushButton_proceed_clicked()
{
}
