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
    labelTextBeforeJudging = ui->label_R->text();
    labelStyleBeforeJudging = ui->label_R->styleSheet();
    verdictStored = false;
    ui->label_R->setStyleSheet(idleStyle);
    ui->label_R->setText(QStringLiteral("Judging..."));
    QCoreApplication::processEvents();

    if (compileSource() == 0)
        judgeProgram();
    if (!verdictStored)
        restoreResultLabel();

    QApplication::restoreOverrideCursor();
    setEnabled(true);
    on_comboBox_2_activated(leftView);
    on_comboBox_3_activated(rightView);
    QCoreApplication::processEvents();
    focusAfterVerdict();
}

// A judging that was refused before any verdict (a missing compiler, damaged
// data) leaves the label as it was, not at "Judging..." for good.
void MainWindow::restoreResultLabel()
{
    ui->label_R->setText(labelTextBeforeJudging);
    ui->label_R->setStyleSheet(labelStyleBeforeJudging);
}
