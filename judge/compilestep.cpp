#include "app/mainwindow.h"

int MainWindow::compileSource()
{
    return -1;
}
