#include "app/mainwindow.h"
#include "mainwindowprobe.h"
#include "modalanswerer.h"
#include "workspace.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// The left-hand panel: choosing the source, the compiler, the flags and the problem.
class tst_InputPanel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void chosenSource();
    void cancelledSourceDialog();
    void compilerPicker_data();
    void compilerPicker();
    void flags_data();
    void flags();
    void problemSwitch();

private:
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<ModalAnswerer> answerer;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MainWindowProbe> probe;
};

void tst_InputPanel::init()
{
    workspace = std::make_unique<Workspace>();
    answerer = std::make_unique<ModalAnswerer>();
    window = workspace->openWindow(*answerer, QStringLiteral("20260001"));
    probe = std::make_unique<MainWindowProbe>(*window);
    answerer->clear();
}

void tst_InputPanel::cleanup()
{
    probe.reset();
    window.reset();
    answerer.reset();
    workspace.reset();
}

void tst_InputPanel::chosenSource()
{
    const QString source
        = workspace->writeFile(QStringLiteral("student/task one.c"), "int main(void){return 0;}\n");
    answerer->queueFile(source);
    probe->widget<QPushButton>("pushButton")->click();

    QCOMPARE(probe->sourceDir(), QFileInfo(source).absolutePath());
    QCOMPARE(probe->sourceName(), QStringLiteral("task one.c"));
    QCOMPARE(probe->widget<QPushButton>("pushButton")->text(), QStringLiteral("task one.c"));
    QVERIFY(answerer->boxes.isEmpty());
}

void tst_InputPanel::cancelledSourceDialog()
{
    const QString source
        = workspace->writeFile(QStringLiteral("student/main.c"), "int main(void){}\n");
    answerer->queueFile(source);
    probe->widget<QPushButton>("pushButton")->click();
    probe->widget<QPushButton>("pushButton")->click();

    QVERIFY(probe->sourceName().isEmpty());
    QCOMPARE(probe->sourceDir(), QFileInfo(source).absolutePath());
    QCOMPARE(probe->widget<QPushButton>("pushButton")->text(), QStringLiteral("Select File"));
    QVERIFY(answerer->boxes.isEmpty());
}

void tst_InputPanel::compilerPicker_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("compiler");

    QTest::newRow("host gcc chosen") << false << "gcc";
    QTest::newRow("cancelled") << true << "";
}

void tst_InputPanel::compilerPicker()
{
    QFETCH(bool, cancel);
    QFETCH(QString, compiler);

    if (!cancel)
        answerer->queueFile(QStringLiteral("/usr/bin/gcc"));
    probe->widget<QPushButton>("pushButton_selectCompiler")->click();
    QCOMPARE(probe->compiler(), compiler);
    QCOMPARE(probe->widget<QPushButton>("pushButton_selectCompiler")->text(),
        QStringLiteral("/usr/bin/gcc"));
}

void tst_InputPanel::flags_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("viaReturn");

    QTest::newRow("left empty") << "" << false;
    QTest::newRow("typed and Return") << "-O2 -std=c99" << true;
}

void tst_InputPanel::flags()
{
    QFETCH(QString, typed);
    QFETCH(bool, viaReturn);

    auto *field = probe->widget<QLineEdit>("myLineEdit_flags");
    field->setText(typed);
    if (viaReturn)
        emit field->returnPressed();
    else
        emit field->editingFinished();
    QCOMPARE(probe->compilerFlags(), typed);
    QCOMPARE(field->text(), typed);
}

void tst_InputPanel::problemSwitch()
{
    emit probe->widget<QComboBox>("comboBox")->activated(1);
    QCOMPARE(probe->problemIndex(), 1);
    QCOMPARE(probe->problemCode(), QStringLiteral("B"));
    QCOMPARE(probe->exeName(), QStringLiteral("B.exe"));
    QCOMPARE(probe->problemTitle(), QStringLiteral("Scoring"));
    QCOMPARE(probe->problemKey(), QStringLiteral("Scoring"));
    QCOMPARE(probe->widget<QLabel>("label_pName")->text(), QStringLiteral("Scoring"));
    QCOMPARE(probe->widget<QLabel>("label_R")->text(), QStringLiteral("Proceed to get result "));
}

QTEST_MAIN(tst_InputPanel)
#include "tst_inputpanel.moc"
