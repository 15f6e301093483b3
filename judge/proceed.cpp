#include "app/mainwindow.h"

#include "ui_mainwindow.h"

#include <QApplication>

void MainWindow::on_pushButton_proceed_clicked()
{
    if (!studentIdEntered)
        return;

    // The window stays locked while the steps block; that is the only guard
    // against a second click starting a second judging.
    setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ui->textBrowser_debug->setText(QString());
    ui->label_R->setStyleSheet(idleStyle);
    ui->label_R->setText(QStringLiteral("Judging..."));
    QCoreApplication::processEvents();

    if (compileSource() == 0)
        judgeProgram();

    QApplication::restoreOverrideCursor();
    setEnabled(true);
    on_comboBox_2_activated(leftView);
    on_comboBox_3_activated(rightView);
    QCoreApplication::processEvents();
}
