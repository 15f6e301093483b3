// taskkill through the real interpreter: it ends the judged program started
// from the work folder, with its process group, and nothing else.

#include "shelltest.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace shelltest;

// init gives each test a fresh temporary folder holding A.exe and input.txt, and cleanup ends
// every process in m_processes and every pid in m_started, even when a test has failed partway.
class TestTaskkill : public QObject
{
    Q_OBJECT

private:
    QScopedPointer<QTemporaryDir> m_dir;
    QList<QProcess *> m_processes;
    QList<pid_t> m_started;

    QString path(const QString &name) const { return m_dir->filePath(name); }

    // The script runs the line and then makes a file named kill followed by the error level; the
    // file names are joined and their first four letters cut off, so a file kill0 gives "0", and a
    // script that does not finish gives "(hung)".
    QString killLevel(const QByteArray &line, const QString &program = QStringLiteral(TARNWELL_CMD))
    {
        QScopedPointer<QProcess> process(
            startScript(m_dir->path(), { line, R"(@echo nul > kill"%ERRORLEVEL%")" },
                QProcessEnvironment::systemEnvironment(), program));
        if (!process->waitForFinished())
            return QStringLiteral("(hung)");
        const QStringList found = QDir(m_dir->path()).entryList({ "kill*" }, QDir::Files);
        return found.join('|').mid(4);
    }

    // Starts A.exe in the work folder through an interpreter, as the run script does.
    QList<pid_t> startJudgedProgram(const QByteArray &mode, const QString &pidFile)
    {
        // A.exe's output, its pid or pids, goes into pidFile, and once it ends the script makes a
        // file named run followed by the level.
        m_processes << startScript(m_dir->path(),
            {
                "\"./A.exe\" " + mode + " < \"input.txt\" > \"" + pidFile.toUtf8() + "\"",
                R"(@echo nul > run"%ERRORLEVEL%")",
            });
        // This waits up to 20 seconds for at least one pid to appear; on a timeout the empty list
        // fails the caller's size check.
        if (!QTest::qWaitFor([&] { return !pidsIn(path(pidFile)).isEmpty(); }, 20000))
            return {};
        const QList<pid_t> pids = pidsIn(path(pidFile));
        // The pids are recorded before any check so that cleanup ends them even if the test stops
        // early.
        m_started << pids;
        return pids;
    }

private slots:
    // If this fails, initTestCase stops every test before it runs.
    void initTestCase() { QVERIFY(adoptOrphans()); }

    void init()
    {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        QVERIFY(installFixture(m_dir->path(), "A.exe"));
        QVERIFY(writeFile(path("input.txt"), "1\n"));
    }

    void cleanup() { endAll(m_processes, m_started); }

    void endsProgramAndItsGroup()
    {
        const QList<pid_t> pids = startJudgedProgram("forksleep", "pids.txt");
        // forksleep leaves two pids in the file, and both must be gone after taskkill.
        QCOMPARE(pids.size(), 2);

        QCOMPARE(killLevel(R"(taskkill /im "A.exe" /f)"), QStringLiteral("0"));
        QTRY_VERIFY(isGone(pids[0]));
        QTRY_VERIFY(isGone(pids[1]));
        // The run script goes on with the level of a killed program.
        QTRY_VERIFY(QFile::exists(path("run137")));
    }

    void acceptsOptionSpellings_data()
    {
        QTest::addColumn<QByteArray>("line");

        QTest::newRow("as Tarnwell writes it") << QByteArray(R"(taskkill /im "A.exe" /f)");
        QTest::newRow("upper case") << QByteArray("TASKKILL /IM A.exe /F");
        QTest::newRow("force first") << QByteArray("taskkill /f /im A.exe");
        // Even without /f the program is ended with level 0.
        QTest::newRow("without force") << QByteArray("taskkill /im A.exe");
        QTest::newRow("with .exe") << QByteArray("taskkill.exe /im A.exe /f");
    }

    void acceptsOptionSpellings()
    {
        QFETCH(QByteArray, line);
        const QList<pid_t> pids = startJudgedProgram("sleep", "pid.txt");
        QCOMPARE(pids.size(), 1);
        QCOMPARE(killLevel(line), QStringLiteral("0"));
        QTRY_VERIFY(isGone(pids[0]));
    }

    void leavesSameNameInAnotherFolder()
    {
        QTemporaryDir other;
        QVERIFY(other.isValid());
        QVERIFY(installFixture(other.path(), "A.exe"));
        auto *stranger = new QProcess;
        m_processes << stranger;
        stranger->setWorkingDirectory(other.path());
        stranger->start(other.filePath("A.exe"), { "sleep" });
        QVERIFY(stranger->waitForStarted());
        // Waiting for a first line shows that the stranger is running before taskkill looks for
        // the name.
        QTRY_VERIFY(stranger->canReadLine());
        const pid_t strangerPid = static_cast<pid_t>(stranger->processId());

        // Level 128 means nothing matched in the work folder, and the same name run from another
        // folder is left running.
        QCOMPARE(killLevel(R"(taskkill /im "A.exe" /f)"), QStringLiteral("128"));
        QVERIFY(!isGone(strangerPid));
    }

    void leavesItselfAlone()
    {
        // An interpreter asked to end its own image name finds nothing it may end.
        const QString self = path("cmd.exe");
        // Copied as cmd.exe into the work folder and run from there, the interpreter's own image
        // name matches the one taskkill is given.
        QVERIFY(QFile::copy(TARNWELL_CMD, self));
        QVERIFY(QFile::setPermissions(self, QFile::ReadOwner | QFile::ExeOwner));
        QCOMPARE(killLevel("taskkill /im cmd.exe /f", self), QStringLiteral("128"));
    }

    void refusesBadArguments_data()
    {
        QTest::addColumn<QByteArray>("line");

        QTest::newRow("nothing") << QByteArray("taskkill");
        QTest::newRow("/im without name") << QByteArray("taskkill /f /im");
        QTest::newRow("unknown option") << QByteArray("taskkill /pid 1 /f");
        // A path in place of an image name gets level 1, like the bad options, while 128 stays for
        // finding no match.
        QTest::newRow("a path") << QByteArray("taskkill /im ../A.exe /f");
    }

    void refusesBadArguments()
    {
        QFETCH(QByteArray, line);
        QCOMPARE(killLevel(line), QStringLiteral("1"));
    }
};

// QTEST_GUILESS_MAIN makes a QCoreApplication, which gives QProcess and the QTRY waits an event
// loop.
QTEST_GUILESS_MAIN(TestTaskkill)
#include "tst_taskkill.moc"
