#include "app/mainwindow.h"
#include "mainwindowprobe.h"
#include "modalanswerer.h"
#include "workspace.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QtTest>

// The window as it comes up after sign-in, its gate, and what it leaves
// behind when it closes.
class tst_MainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startUpState();
    void greetingComesBeforeTheWindow();
    void catalogueAndProblemMemory();
    void catalogueDigestsMatchTheShippedData();
    void emptyIdLeavesEverythingInert();
    void returnInTheIdFieldGreetsNoMoreThanOnce();
    void compilerChoice_data();
    void compilerChoice();
    void workDirIsMadeForTheUserAlone();
    void relativeWorkDirIsTakenFromTheStartDirectory();
    void databaseIsBelowTheStartDirectory();
    void exitCleanUpRemovesOnlyItsOwnFiles();

private:
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<ModalAnswerer> answerer;
};

void tst_MainWindow::init()
{
    workspace = std::make_unique<Workspace>();
    answerer = std::make_unique<ModalAnswerer>();
}

void tst_MainWindow::cleanup()
{
    answerer.reset();
    workspace.reset();
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void tst_MainWindow::startUpState()
{
    auto window = workspace->openWindow(*answerer, QStringLiteral("20260001"));
    MainWindowProbe probe(*window);

    QCOMPARE(window->windowTitle(), QStringLiteral("Tarnwell v1.00"));
    QCOMPARE(window->pos(), QPoint(0, 0));
    QCOMPARE(probe.widget<QLabel>("label_pName")->text(), QStringLiteral("Scan Set"));
    QCOMPARE(probe.widget<QLabel>("label_R")->text(), QStringLiteral("Proceed to get result"));
    QCOMPARE(probe.widget<QLabel>("label_R")->styleSheet(),
        QStringLiteral("QLabel { background-color : lightGray; color : black; }"));
    QCOMPARE(probe.widget<QPushButton>("pushButton")->text(), QStringLiteral("Select File"));

    auto *flags = probe.widget<QLineEdit>("myLineEdit_flags");
    QVERIFY(flags->text().isEmpty());
    QCOMPARE(flags->placeholderText(), QStringLiteral("-std=c11 -Wall"));
    QCOMPARE(probe.compilerFlags(), QStringLiteral("-std=c11 -Wall"));

    auto *id = probe.widget<QLineEdit>("myLineEdit");
    QCOMPARE(id->text(), QStringLiteral("20260001"));
    QVERIFY(id->isReadOnly());
    QCOMPARE(probe.studentId(), QStringLiteral("20260001"));
    QCOMPARE(probe.studentIdEntered(), 1);

    QCOMPARE(probe.sourceDir(), QDir::homePath());
    QVERIFY(probe.sourceName().isEmpty());
    QCOMPARE(probe.problemCode(), QStringLiteral("A"));
    QCOMPARE(probe.exeName(), QStringLiteral("A.exe"));
    QCOMPARE(probe.timeLimit(), 5);
    QCOMPARE(probe.processTimeout(), 5000);
    QCOMPARE(probe.leftView(), 0);
    QCOMPARE(probe.rightView(), 0);
    QVERIFY(!probe.machineTag().contains(QLatin1Char(':')));
    for (const char *name : { "textBrowser", "textBrowser_2", "textBrowser_debug" })
        QCOMPARE(probe.widget<QTextBrowser>(name)->textInteractionFlags(),
            Qt::TextInteractionFlags(Qt::NoTextInteraction));
}

void tst_MainWindow::greetingComesBeforeTheWindow()
{
    auto window = workspace->openWindow(*answerer, QStringLiteral("20260001"));
    QCOMPARE(answerer->boxes.size(), 1);
    QCOMPARE(answerer->boxes.at(0).title, QStringLiteral("Welcome Message"));
    QCOMPARE(answerer->boxes.at(0).text, QStringLiteral("Hello there!"));
    QVERIFY(!window->isVisible());
}

void tst_MainWindow::catalogueAndProblemMemory()
{
    auto window = workspace->openWindow(*answerer, QStringLiteral("7"));
    MainWindowProbe probe(*window);

    QCOMPARE(probe.problemCount(), 2);
    QCOMPARE(probe.problemTitles(), (QStringList { "Scan Set", "Scoring" }));
    QCOMPARE(probe.problemKeys(), (QStringList { "ScanSet", "Scoring" }));
    QCOMPARE(
        probe.resultTexts(), (QStringList { "Proceed to get result ", "Proceed to get result " }));
    QCOMPARE(probe.resultFiles(), (QStringList { " ", " " }));
    QCOMPARE(probe.resultStyles(),
        (QStringList { "QLabel { background-color : lightGray; color : black; }",
            "QLabel { background-color : lightGray; color : black; }" }));
}

// The shipped files and the built-in digests must move together.
void tst_MainWindow::catalogueDigestsMatchTheShippedData()
{
    auto window = workspace->openWindow(*answerer, QStringLiteral("7"));
    MainWindowProbe probe(*window);
    const QString shipped = Workspace::sourceTree() + QStringLiteral("/database/");
    for (int i = 0; i < probe.problemCount(); ++i) {
        const QString key = probe.problemKeys().at(i);
        QCOMPARE(probe.fileMd5(shipped + "test_input_" + key + ".txt"), probe.inputDigests().at(i));
        QCOMPARE(
            probe.fileMd5(shipped + "test_output_" + key + ".txt"), probe.outputDigests().at(i));
    }
    QVERIFY(probe.fileMd5(shipped + "no such file.txt").isEmpty());
}

void tst_MainWindow::emptyIdLeavesEverythingInert()
{
    auto window = workspace->openWindow(*answerer, QString());
    MainWindowProbe probe(*window);
    QCOMPARE(probe.studentIdEntered(), 0);
    QVERIFY(answerer->boxes.isEmpty());
    QCOMPARE(window->windowTitle(), QStringLiteral("Tarnwell v1.00"));

    answerer->queueFile(workspace->writeFile(QStringLiteral("main.c"), "int main(void){}\n"));
    probe.widget<QPushButton>("pushButton")->click();
    QVERIFY(probe.sourceName().isEmpty());

    probe.widget<QComboBox>("comboBox")->activated(1);
    QCOMPARE(probe.problemIndex(), 0);
    QCOMPARE(probe.widget<QLabel>("label_pName")->text(), QStringLiteral("Scan Set"));

    probe.widget<QPushButton>("pushButton_proceed")->click();
    probe.widget<QPushButton>("pushButton_clear")->click();
    QVERIFY(probe.widget<QTextBrowser>("textBrowser_debug")->toPlainText().isEmpty());
    QCOMPARE(probe.widget<QLabel>("label_R")->text(), QStringLiteral("Proceed to get result"));
    QVERIFY(answerer->boxes.isEmpty());
}

void tst_MainWindow::returnInTheIdFieldGreetsNoMoreThanOnce()
{
    auto window = workspace->openWindow(*answerer, QStringLiteral("20260001"));
    auto *id = MainWindowProbe(*window).widget<QLineEdit>("myLineEdit");
    emit id->returnPressed();
    emit id->editingFinished();
    QCOMPARE(answerer->boxes.size(), 1);
}

void tst_MainWindow::compilerChoice_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("compiler");
    QTest::addColumn<QString>("caption");

    QTest::newRow("existing file keeps its name") << "/usr/bin/gcc"
                                                  << "gcc"
                                                  << "/usr/bin/gcc";
    QTest::newRow("missing file keeps the path") << "C://MinGW/bin/gcc.exe"
                                                 << "C://MinGW/bin/gcc.exe"
                                                 << "/usr/bin/gcc";
    QTest::newRow("cancelled picker") << ""
                                      << ""
                                      << "/usr/bin/gcc";
}

void tst_MainWindow::compilerChoice()
{
    QFETCH(QString, path);
    QFETCH(QString, compiler);
    QFETCH(QString, caption);

    auto window = workspace->openWindow(*answerer, QStringLiteral("1"));
    MainWindowProbe probe(*window);
    probe.setCompiler(path);
    QCOMPARE(probe.compiler(), compiler);
    QCOMPARE(probe.widget<QPushButton>("pushButton_selectCompiler")->text(), caption);
}

void tst_MainWindow::workDirIsMadeForTheUserAlone()
{
    const QString fresh = workspace->root() + QStringLiteral("/lab/work");
    workspace->setSetting(QStringLiteral("workDir"), fresh);
    auto window = workspace->openWindow(*answerer, QStringLiteral("1"));

    QCOMPARE(MainWindowProbe(*window).workDir(), fresh);
    QVERIFY(QFileInfo(fresh).isDir());
    QCOMPARE(QFile::permissions(fresh)
            & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                | QFileDevice::WriteOther | QFileDevice::ExeGroup | QFileDevice::ExeOther),
        QFileDevice::Permissions());
}

void tst_MainWindow::relativeWorkDirIsTakenFromTheStartDirectory()
{
    workspace->setSetting(QStringLiteral("workDir"), QStringLiteral("lab/../work2"));
    auto window = workspace->openWindow(*answerer, QStringLiteral("1"));
    QCOMPARE(MainWindowProbe(*window).workDir(), workspace->root() + QStringLiteral("/work2"));
}

void tst_MainWindow::databaseIsBelowTheStartDirectory()
{
    const QString elsewhere = workspace->root() + QStringLiteral("/elsewhere");
    QDir().mkpath(elsewhere);
    QDir::setCurrent(elsewhere);
    auto window = workspace->openWindow(*answerer, QStringLiteral("1"));
    QCOMPARE(MainWindowProbe(*window).databaseDir(), elsewhere + QStringLiteral("/database"));
}

void tst_MainWindow::exitCleanUpRemovesOnlyItsOwnFiles()
{
    auto window = workspace->openWindow(*answerer, QStringLiteral("20260001"));
    MainWindowProbe probe(*window);
    const QString work = workspace->work();
    const QString tagged = probe.machineTag() + QStringLiteral("_20260001");
    for (const QString &name : { QStringLiteral("result1.txt"), QStringLiteral("other.txt"),
             QStringLiteral(" "), tagged, QStringLiteral("A.exe") })
        workspace->writeFile(QStringLiteral("work/") + name, "x");
    probe.resultFiles()[0] = QStringLiteral("result1.txt");

    window.reset();

    QVERIFY(!QFile::exists(work + QStringLiteral("/result1.txt")));
    QVERIFY(!QFile::exists(work + QLatin1Char('/') + tagged));
    QVERIFY(QFile::exists(work + QStringLiteral("/other.txt")));
    QVERIFY(QFile::exists(work + QStringLiteral("/ ")));
    QVERIFY(QFile::exists(work + QStringLiteral("/A.exe")));
}

QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
