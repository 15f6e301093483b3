// Workspace's one use of the window, kept apart so that a test of a logic
// room links the workspace without the widgets.
#include "workspace.h"

#include "app/mainwindow.h"
#include "modalanswerer.h"

std::unique_ptr<MainWindow> Workspace::openWindow(ModalAnswerer &answerer, const QString &id)
{
    answerer.signInWith(id, QStringLiteral("EXAM07_IN_LABS"));
    return std::make_unique<MainWindow>();
}
