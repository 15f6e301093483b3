// Starts the program's window the way main does, answering the sign-in
// dialog as told by the first argument, and says on standard output whether
// the window got built. A failed sign-in ends it with status 1, as main's does.
#include "app/mainwindow.h"
#include "modalanswerer.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const QByteArray action = argc > 1 ? QByteArray(argv[1]) : QByteArray("signin");
    const QString password = argc > 2 ? QString::fromUtf8(argv[2]) : QString();

    ModalAnswerer answerer;
    // A box shown just before the process ends must still be told.
    answerer.echoBoxes = argc > 3 && QByteArray(argv[3]) == "echo";
    answerer.signInWith(QStringLiteral("20260001"), password);
    if (action == "abort")
        answerer.answerLoginWith(ModalAnswerer::LoginAction::Abort);
    else if (action == "close")
        answerer.answerLoginWith(ModalAnswerer::LoginAction::Close);
    else if (action == "escape")
        answerer.answerLoginWith(ModalAnswerer::LoginAction::Escape);

    MainWindow window;
    for (const ModalAnswerer::Box &box : answerer.boxes)
        std::printf("box: %s\n", qPrintable(box.text));
    if (!window.started())
        return 1;
    std::printf("window built\n");
    return 0;
}
