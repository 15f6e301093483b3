#include "app/mainwindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    MainWindow window;
    // A failed sign-in or an unusable work directory has been told already.
    if (!window.started())
        return 1;
    window.show();
    return application.exec();
}
