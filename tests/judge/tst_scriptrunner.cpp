#include "app/mainwindow.h"
#include "mainwindowprobe.h"
#include "modalanswerer.h"
#include "workspace.h"

#include <QtTest>

// One script typed into the real interpreter: which marker it leaves, what
// the runner reads from it, and what it leaves behind in the work directory.
class tst_ScriptRunner : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void markers_data();
    void markers();
    void staleMarkersNeverCount_data();
    void staleMarkersNeverCount();
    void commandPastTheWaitLeavesNoMarker();

private:
    QStringList workFiles() const { return QDir(workspace->work()).entryList(QDir::Files); }

    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<ModalAnswerer> answerer;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MainWindowProbe> probe;
};

using Script = MainWindow::Script;
Q_DECLARE_METATYPE(MainWindow::Script)

void tst_ScriptRunner::init()
{
    workspace = std::make_unique<Workspace>();
    answerer = std::make_unique<ModalAnswerer>();
    window = workspace->openWindow(*answerer, QStringLiteral("20260001"));
    probe = std::make_unique<MainWindowProbe>(*window);
    workspace->writeFile(QStringLiteral("work/same 1.txt"), "a\r\nb\r\n");
    workspace->writeFile(QStringLiteral("work/same 2.txt"), "a\nb");
    workspace->writeFile(QStringLiteral("work/other.txt"), "a\nB\n");
}

void tst_ScriptRunner::cleanup()
{
    probe.reset();
    window.reset();
    answerer.reset();
    workspace.reset();
}

void tst_ScriptRunner::markers_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<int>("level");
    QTest::addColumn<QStringList>("left");

    const QString same = QStringLiteral("fc \"same 1.txt\" \"same 2.txt\" > judge_A.log\n");
    const QString differ = QStringLiteral("fc \"same 1.txt\" other.txt > judge_A.log\n");
    const QString unreadable = QStringLiteral("fc \"same 1.txt\" missing.txt > judge_A.log\n");
    const QStringList logOnly{"judge_A.log"};

    QTest::newRow("compile, success") << Script::Compile << same << 0 << logOnly;
    QTest::newRow("compile, failure") << Script::Compile << differ << 1 << logOnly;
    QTest::newRow("compile, command not found") << Script::Compile << QStringLiteral("nosuchgcc x.c\n")
                                                << 9009 << QStringList{"compile9009"};
    QTest::newRow("comparison, identical") << Script::Comparison << same << 0 << logOnly;
    QTest::newRow("comparison, different") << Script::Comparison << differ << 1 << logOnly;
    QTest::newRow("comparison, cannot compare") << Script::Comparison << unreadable << 2
                                                << QStringList{"2", "judge_A.log"};
    QTest::newRow("run, level recorded and removed") << Script::Run << differ << 1 << logOnly;
    QTest::newRow("kill, no marker") << Script::Kill << QStringLiteral("taskkill /im \"A.exe\" /f\n")
                                     << -1 << QStringList();
}

void tst_ScriptRunner::markers()
{
    QFETCH(Script, script);
    QFETCH(QString, commandLine);
    QFETCH(int, level);
    QFETCH(QStringList, left);

    const QStringList before = workFiles();
    const MainWindow::ScriptOutcome outcome = probe->runScript(script, commandLine);
    QVERIFY(outcome.finished);
    QCOMPARE(outcome.level, level);
    QStringList added = workFiles();
    for (const QString &name : before)
        added.removeOne(name);
    QCOMPARE(added, left);
}

void tst_ScriptRunner::staleMarkersNeverCount_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<QString>("stale");

    QTest::newRow("compile0") << Script::Compile << "compile0";
    QTest::newRow("0") << Script::Comparison << "0";
    QTest::newRow("run0") << Script::Run << "run0";
}

void tst_ScriptRunner::staleMarkersNeverCount()
{
    QFETCH(Script, script);
    QFETCH(QString, stale);

    workspace->writeFile(QStringLiteral("work/") + stale, "nul");
    const MainWindow::ScriptOutcome outcome =
        probe->runScript(script, QStringLiteral("fc \"same 1.txt\" other.txt > judge_A.log\n"));
    QCOMPARE(outcome.level, 1);
    QVERIFY(!QFile::exists(workspace->work() + QLatin1Char('/') + stale));
}

void tst_ScriptRunner::commandPastTheWaitLeavesNoMarker()
{
    probe->processTimeout() = 300;
    const MainWindow::ScriptOutcome outcome =
        probe->runScript(Script::Compile, QStringLiteral("sleep 1 > err.log 2>&1\n"));
    QVERIFY(!outcome.finished);
    QCOMPARE(outcome.level, -1);
    // Had the interpreter lived, the marker would be there by now.
    QTest::qWait(1500);
    QCOMPARE(workFiles().filter(QStringLiteral("compile")), QStringList());
}

QTEST_MAIN(tst_ScriptRunner)
#include "tst_scriptrunner.moc"
