#include "app/mainwindow.h"

#include <QProcess>

int MainWindow::runScript(QProcess &, Script, const QString &)
{
    return -1;
}
