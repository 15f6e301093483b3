#include "app/mainwindow.h"

void MainWindow::on_pushButton_clear_clicked()
{
}
