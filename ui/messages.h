#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QString>

// Every failure reaches the student the same way: a box of its own, not
// tied to the window, titled "Error Message", with one OK button.
inline void showErrorMessage(const QString &text)
{
    // The window may be busy judging; the box itself is not.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    QMessageBox::information(
        nullptr, QStringLiteral("Error Message"), text, QMessageBox::Ok, QMessageBox::NoButton);
    QApplication::restoreOverrideCursor();
}
