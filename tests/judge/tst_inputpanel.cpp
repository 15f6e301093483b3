#include "app/mainwindow.h"
#include "windowdriver.h"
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
    std::unique_ptr<WindowDriver> driver;
};

void tst_InputPanel::init()
{
    workspace = std::make_unique<Workspace>();
    answerer = std::make_unique<ModalAnswerer>();
    window = workspace->openWindow(*answerer, QStringLiteral("20260001"));
    driver = std::make_unique<WindowDriver>(*window);
    answerer->clear();
}

void tst_InputPanel::cleanup()
{
    driver.reset();
    window.reset();
    answerer.reset();
    workspace.reset();
}

void tst_InputPanel::chosenSource()
{
    const QString source
        = workspace->writeFile(QStringLiteral("student/task one.c"), "int main(void){return 0;}\n");
    answerer->queueFile(source);
    driver->widget<QPushButton>("pushButton")->click();

    QCOMPARE(driver->session().sourcePath(), QFileInfo(source).absoluteFilePath());
    QCOMPARE(driver->widget<QPushButton>("pushButton")->text(), QStringLiteral("task one.c"));
    QVERIFY(answerer->boxes.isEmpty());
}

void tst_InputPanel::cancelledSourceDialog()
{
    const QString source
        = workspace->writeFile(QStringLiteral("student/main.c"), "int main(void){}\n");
    answerer->queueFile(source);
    driver->widget<QPushButton>("pushButton")->click();
    driver->widget<QPushButton>("pushButton")->click();

    QVERIFY(driver->session().sourcePath().isEmpty());
    QCOMPARE(driver->widget<QPushButton>("pushButton")->text(), QStringLiteral("Select File"));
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
    driver->widget<QPushButton>("pushButton_selectCompiler")->click();
    QCOMPARE(driver->session().compiler(), compiler);
    QCOMPARE(driver->widget<QPushButton>("pushButton_selectCompiler")->text(),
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

    auto *field = driver->widget<QLineEdit>("myLineEdit_flags");
    field->setText(typed);
    if (viaReturn)
        emit field->returnPressed();
    else
        emit field->editingFinished();
    QCOMPARE(driver->session().compilerFlags(), typed);
    QCOMPARE(field->text(), typed);
}

void tst_InputPanel::problemSwitch()
{
    emit driver->widget<QComboBox>("comboBox")->activated(1);
    QCOMPARE(driver->session().problemIndex(), 1);
    QCOMPARE(driver->session().problemCode(), QStringLiteral("B"));
    QCOMPARE(driver->session().exeName(), QStringLiteral("B.exe"));
    QCOMPARE(driver->session().currentProblem().key, QStringLiteral("Scoring"));
    QCOMPARE(driver->widget<QLabel>("label_pName")->text(), QStringLiteral("Scoring"));
    QCOMPARE(driver->widget<QLabel>("label_R")->text(), QStringLiteral("Proceed to get result "));
}

QTEST_MAIN(tst_InputPanel)
#include "tst_inputpanel.moc"
