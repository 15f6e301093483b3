// The real interpreter in a child process, driven like Tarnwell drives it:
// the four scripts and their marker files, redirections, ERRORLEVEL, bad
// lines, UTF-8 names and the run limits.

#include "shelltest.h"

#include "common/report.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace shelltest;

class TestInterpreter : public QObject
{
    Q_OBJECT

private:
    // Fresh temporary folder for each test, replaced in init(); every path(), exists() and marker
    // lookup resolves inside it.
    QScopedPointer<QTemporaryDir> m_dir;
    // Interpreters a test started in the background and may leave running; cleanup() passes them
    // to endAll together with m_started.
    QList<QProcess *> m_interpreters;
    // Process ids read from the fixture's output files; they are collected before any later check,
    // so cleanup() can hand them to endAll even when a test fails midway.
    QList<pid_t> m_started;

    QString path(const QString &name) const { return m_dir->filePath(name); }
    bool exists(const QString &name) const { return QFile::exists(path(name)); }

    // The name of the only file in the folder starting with prefix, without the prefix.
    QString markerSuffix(const QString &prefix) const
    {
        // Only regular files whose names start with prefix are listed.
        const QStringList found = QDir(m_dir->path()).entryList({ prefix + "*" }, QDir::Files);
        // With prefix "level" and a single file "level5" the result is "5". With no match it is an
        // empty string, which outputFileExistsWhileCommandRuns relies on. With both "level0" and
        // "level1" present it is "level0|level1", so a duplicate marker fails the comparison
        // instead of passing on one of them.
        return found.size() == 1 ? found.first().mid(prefix.size()) : found.join('|');
    }

    // Runs lines and then one more line that creates an empty file named level followed by the
    // expanded ERRORLEVEL. After "./A.exe exit 5" the folder holds "level5" and the result is "5".
    QString levelAfter(const QList<QByteArray> &lines,
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        const ScriptResult result = shelltest::runScript(m_dir->path(),
            lines + QList<QByteArray> { R"(@echo nul > level"%ERRORLEVEL%")" }, environment);
        // The marker is only read when the script finished; otherwise the result is "(hung)",
        // which matches no expected level.
        return result.finished ? markerSuffix("level") : QStringLiteral("(hung)");
    }

private slots:
    // adoptOrphans must succeed once before any test runs; QtTest skips every test when
    // initTestCase fails.
    void initTestCase() { QVERIFY(adoptOrphans()); }

    void init()
    {
        // A new folder for each test row, so markers such as "level5" or "run0" from one row never
        // reach the next.
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        // Every test expects A.exe and the ScanSet input "3 4\nhello\n" to be in place;
        // runScriptMarkers compares its copied output with exactly that text.
        QVERIFY(installFixture(m_dir->path(), "A.exe"));
        QVERIFY(writeFile(path("test_input_ScanSet.txt"), "3 4\nhello\n"));
    }

    // Runs after every test, passed or failed, so the interpreters and program ids recorded in the
    // fields reach endAll before the next folder is made.
    void cleanup() { endAll(m_interpreters, m_started); }

    void compileScript_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<QString>("marker");

        // Each row gives the source name, the program name, the C text and the expected compile
        // marker: the compiler's status seen through ERRORLEVEL, 0 on success and 1 for the
        // missing semicolon.
        QTest::newRow("compiles") << "main.c"
                                  << "A.exe" << QByteArray("int main(void) { return 0; }\n") << "0";
        // Blanks in both names check that the quotes in the gcc line keep each name a single
        // argument.
        QTest::newRow("blanks in names")
            << "my main.c"
            << "My A.exe" << QByteArray("int main(void) { return 0; }\n") << "0";
        QTest::newRow("syntax error")
            << "main.c"
            << "B.exe" << QByteArray("int main(void) { return 0 }\n") << "1";
    }

    void compileScript()
    {
        QFETCH(QString, source);
        QFETCH(QString, program);
        QFETCH(QByteArray, code);
        QFETCH(QString, marker);

        QVERIFY(writeFile(path(source), code));
        // Builds a compile line with options and names in quotes and both streams sent to err.log,
        // then adds a marker line named by the level.
        const ScriptResult result = runScript(m_dir->path(),
            {
                "@echo off",
                "gcc \"-std=c11\" \"-Wall\" \"" + source.toUtf8() + "\" -o \"" + program.toUtf8()
                    + "\" > err.log 2>&1",
                R"(@echo nul > compile"%ERRORLEVEL%")",
            });
        QVERIFY(result.finished);
        QCOMPARE(markerSuffix("compile"), marker);
        // The program must exist exactly when the marker is "0", and err.log must mention "error"
        // exactly when it is not.
        QCOMPARE(exists(program), marker == "0");
        QCOMPARE(readFile(path("err.log")).contains("error"), marker != "0");
    }

    void runScriptMarkers_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QString>("marker");

        QTest::newRow("copies input") << QByteArray(R"("./A.exe")") << "0";
        QTest::newRow("exit code") << QByteArray(R"("./A.exe" exit 3)") << "3";
        // A program ended by a signal yields 128 plus the signal number: 128 + 11 = 139 for
        // SIGSEGV and 128 + 9 = 137 for SIGKILL.
        QTest::newRow("segmentation fault is 128+11")
            << QByteArray(R"("./A.exe" signal 11)") << "139";
        QTest::newRow("killed is 128+9") << QByteArray(R"("./A.exe" signal 9)") << "137";
        // B.exe is not installed and has no "./", so it is an unknown command with level 9009 and
        // a message on standard error.
        QTest::newRow("unknown program") << QByteArray(R"("B.exe")") << "9009";
    }

    void runScriptMarkers()
    {
        QFETCH(QByteArray, command);
        QFETCH(QString, marker);

        const ScriptResult result = shelltest::runScript(m_dir->path(),
            {
                command + R"( < "test_input_ScanSet.txt" > "tmpXYZ.txt")",
                R"(@echo nul > run"%ERRORLEVEL%")",
            });
        QVERIFY(result.finished);
        QCOMPARE(markerSuffix("run"), marker);
        // This check holds for every row, including 9009, so the output file must be created even
        // when the command is not found.
        QVERIFY(exists("tmpXYZ.txt"));
        // Only a clean run is compared byte for byte; the expected output equals the input file.
        if (marker == "0")
            QCOMPARE(readFile(path("tmpXYZ.txt")), QByteArray("3 4\nhello\n"));
        if (marker == "9009")
            QVERIFY(result.standardError.contains("'B.exe' is not recognized"));
    }

    void comparisonScript_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("marker");

        // fc's level names the marker file: 0 when the files match, 1 when they differ, 2 when
        // tmpXYZ.txt is missing. "7\r\n" matches "7\n" because CRLF and LF read as the same line
        // break.
        QTest::newRow("accepted") << QByteArray("7\r\n") << "0";
        QTest::newRow("wrong answer") << QByteArray("8\n") << "1";
        QTest::newRow("no output file") << QByteArray() << "2";
    }

    void comparisonScript()
    {
        QFETCH(QByteArray, output);
        QFETCH(QString, marker);

        // The "no output file" row leaves tmpXYZ.txt out on purpose.
        if (!output.isEmpty())
            QVERIFY(writeFile(path("tmpXYZ.txt"), output));
        QVERIFY(writeFile(path("test_output_ScanSet.txt"), "7\n"));
        const ScriptResult result = shelltest::runScript(m_dir->path(),
            {
                R"(fc "tmpXYZ.txt" "test_output_ScanSet.txt" > judge_A.log)",
                R"(@echo nul > "%ERRORLEVEL%")",
            });
        QVERIFY(result.finished);
        // The marker line names the file only by the level, so this looks for a file called "0",
        // "1" or "2".
        QVERIFY(exists(marker));
        // judge_A.log must be created in every case, including when fc cannot open tmpXYZ.txt.
        QVERIFY(exists("judge_A.log"));
    }

    void errorLevel_data()
    {
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<QString>("level");

        using Lines = QList<QByteArray>;
        // An empty list still gets the marker line from levelAfter, which shows the level a fresh
        // interpreter starts with.
        QTest::newRow("starts at 0") << Lines {} << "0";
        QTest::newRow("exit code") << Lines { "./A.exe exit 5" } << "5";
        QTest::newRow("last command wins") << Lines { "./A.exe exit 5", "./A.exe exit 0" } << "0";
        // echo is a built-in and leaves the level of the previous program untouched.
        QTest::newRow("echo keeps the level")
            << Lines { "./A.exe exit 4", "echo x > out.txt" } << "4";
        QTest::newRow("unknown command") << Lines { "no-such-program-anywhere" } << "9009";
        QTest::newRow("gcc.exe finds gcc") << Lines { "gcc.exe --version > v.txt" } << "0";
        QTest::newRow("relative path") << Lines { "./A.exe exit 6" } << "6";
        QTest::newRow("program from PATH") << Lines { "false" } << "1";
        // A folder named on its own is not run, even though a file system entry of that name
        // exists.
        QTest::newRow("a folder is no program") << Lines { "mkdir sub", "sub" } << "9009";
        // 128 + 15 = 143 for SIGTERM.
        QTest::newRow("signal") << Lines { "./A.exe signal 15" } << "143";
        // A.exe exists in the working folder, yet without "./" it is not found and the level is
        // 9009.
        QTest::newRow("the working folder is not searched") << Lines { "A.exe exit 5" } << "9009";
    }

    void errorLevel()
    {
        QFETCH(QList<QByteArray>, lines);
        QFETCH(QString, level);
        // levelAfter uses the system environment, so PATH decides rows such as "false" and
        // "gcc.exe".
        QCOMPARE(levelAfter(lines), level);
    }

    void badLineThenNextRuns_data()
    {
        QTest::addColumn<QByteArray>("line");

        // Each row is a line that is refused or fails; badLineThenNextRuns expects level 1
        // afterwards and expects the following lines to run.
        QTest::newRow("unbalanced quote") << QByteArray("\"A.exe > out.txt");
        QTest::newRow("redirection without target") << QByteArray("A.exe >");
        QTest::newRow("input file missing") << QByteArray("A.exe < missing.txt > out.txt");
        QTest::newRow("output into a missing folder") << QByteArray("A.exe > nofolder/out.txt");
        QTest::newRow("overlong line") << "echo " + QByteArray(9000, 'a');
        // 1 << 20 = 1048576 bytes after "echo ".
        QTest::newRow("very long line") << "echo " + QByteArray(1 << 20, 'b');
        // The length 18 is given explicitly so the NUL inside is kept: "echo a" is 6 bytes, the
        // NUL 1, "b > out.txt" 11.
        QTest::newRow("NUL byte") << QByteArray("echo a\0b > out.txt", 18);
        QTest::newRow("control bytes") << QByteArray("\x01\x02\x1b[0m\x7f");
        // A pipe and & chaining are expected to be refused like the other rows, not run.
        QTest::newRow("pipe") << QByteArray("A.exe | A.exe");
        QTest::newRow("ampersand") << QByteArray("A.exe & A.exe");
        // A redirection of handle 7 is expected to be refused.
        QTest::newRow("bad handle") << QByteArray("A.exe 7> out.txt");
    }

    void badLineThenNextRuns()
    {
        QFETCH(QByteArray, line);

        // The bad line, a level marker, then an echo; after.txt proves the interpreter went on
        // past the refused line.
        const ScriptResult result = shelltest::runScript(m_dir->path(),
            {
                line,
                R"(@echo nul > level"%ERRORLEVEL%")",
                "echo still here> after.txt",
            });
        QVERIFY(result.finished);
        QCOMPARE(markerSuffix("level"), QStringLiteral("1"));
        QCOMPARE(readFile(path("after.txt")), QByteArray("still here\n"));
        // Every refused line must leave some text on standard error.
        QVERIFY2(!result.standardError.isEmpty(), "a refused line says why");
    }

    void redirections_data()
    {
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");

        using Lines = QList<QByteArray>;
        // The > sits right against the text, so the expected content has no blank before the line
        // feed.
        QTest::newRow("echo text")
            << Lines { "echo hello world> o.txt" } << "o.txt" << QByteArray("hello world\n");
        // A single > truncates, so the second echo replaces "one"; >> in the next row appends
        // instead.
        QTest::newRow("truncates")
            << Lines { "echo one> o.txt", "echo two> o.txt" } << "o.txt" << QByteArray("two\n");
        QTest::newRow("appends") << Lines { "echo one> o.txt", "echo two>> o.txt" } << "o.txt"
                                 << QByteArray("one\ntwo\n");
        // As the expected contents show, the stderr mode writes its argument to standard error and
        // "out" to standard output.
        QTest::newRow("stdout apart")
            << Lines { "./A.exe stderr oops > o.txt 2> e.txt" } << "o.txt" << QByteArray("out\n");
        QTest::newRow("stderr apart")
            << Lines { "./A.exe stderr oops > o.txt 2> e.txt" } << "e.txt" << QByteArray("oops\n");
        // With 2>&1 after > o.txt both streams land in the file; the expected order has the
        // standard error text first.
        QTest::newRow("stderr into stdout")
            << Lines { "./A.exe stderr oops > o.txt 2>&1" } << "o.txt" << QByteArray("oops\nout\n");
        // 2>&1 before > o.txt copies standard error onto the old standard output, so only "out"
        // reaches the file.
        QTest::newRow("merge before file keeps the old stdout")
            << Lines { "./A.exe stderr oops 2>&1 > o.txt" } << "o.txt" << QByteArray("out\n");
        // The args mode prints each argument in brackets: quotes group "a b", "" gives an empty
        // argument, and the quotes around "-std=c11" are removed.
        QTest::newRow("quoted arguments")
            << Lines { R"(./A.exe args "a b" c "" "-std=c11" > o.txt)" } << "o.txt"
            << QByteArray("[a b]\n[c]\n[]\n[-std=c11]\n");
        // A line that holds only a redirection still creates the file, empty.
        QTest::newRow("redirection alone creates the file")
            << Lines { "> empty.txt" } << "empty.txt" << QByteArray();
        // Output sent to nul disappears, and the next line runs normally.
        QTest::newRow("nul swallows output")
            << Lines { "echo gone> nul", "echo kept> o.txt" } << "o.txt" << QByteArray("kept\n");
        // echo with no text reports the echo state, which is on at the start and is switched by
        // "echo off" and "echo on".
        QTest::newRow("echo alone")
            << Lines { "echo> o.txt" } << "o.txt" << QByteArray("ECHO is on.\n");
        QTest::newRow("echo off") << Lines { "@echo off", "echo> o.txt" } << "o.txt"
                                  << QByteArray("ECHO is off.\n");
        QTest::newRow("echo on again") << Lines { "@echo off", "echo on", "echo> o.txt" } << "o.txt"
                                       << QByteArray("ECHO is on.\n");
        // redirections() sets TARNWELL_TEST_VALUE=abc. %NAME% expands whatever the case of the
        // name, and an unset name stays as written, percent signs included.
        QTest::newRow("environment variable")
            << Lines { "echo %TARNWELL_TEST_VALUE%> o.txt" } << "o.txt" << QByteArray("abc\n");
        QTest::newRow("names ignore case")
            << Lines { "echo %tarnwell_test_value%> o.txt" } << "o.txt" << QByteArray("abc\n");
        QTest::newRow("unknown variable stays") << Lines { "echo %TARNWELL_NO_SUCH%> o.txt" }
                                                << "o.txt" << QByteArray("%TARNWELL_NO_SUCH%\n");
    }

    void redirections()
    {
        QFETCH(QList<QByteArray>, lines);
        QFETCH(QString, file);
        QFETCH(QByteArray, content);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TARNWELL_TEST_VALUE", "abc");
        const ScriptResult result = shelltest::runScript(m_dir->path(), lines, environment);
        QVERIFY(result.finished);
        QCOMPARE(readFile(path(file)), content);
    }

    void exitStatus_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<int>("status");

        // The CR after the last line feed must not change the status of a bare exit.
        QTest::newRow("exit") << QByteArray("exit\n\r") << 0;
        QTest::newRow("exit with a number") << QByteArray("exit 7\n") << 7;
        // A bare exit returns the current level, and end of input without exit does the same.
        QTest::newRow("exit keeps the last level") << QByteArray("./A.exe exit 3\nexit\n") << 3;
        QTest::newRow("end of input keeps the last level") << QByteArray("./A.exe exit 4\n") << 4;
        // The last line runs even without a line feed, so exit 5 overrides the 2.
        QTest::newRow("last line without line feed") << QByteArray("./A.exe exit 2\nexit 5") << 5;
        QTest::newRow("CRLF lines") << QByteArray("./A.exe exit 6\r\nexit\r\n") << 6;
        // exit stops reading, so "./A.exe exit 9" never runs and the status stays 1.
        QTest::newRow("nothing after exit runs") << QByteArray("exit 1\n./A.exe exit 9\n") << 1;
    }

    void exitStatus()
    {
        QFETCH(QByteArray, script);
        QFETCH(int, status);

        QProcess process;
        process.setWorkingDirectory(m_dir->path());
        // The script comes through standard input here, not through runScript, so the process's
        // own exit code can be checked.
        process.start(TARNWELL_CMD, QStringList());
        QVERIFY(process.waitForStarted());
        process.write(script);
        // Closing the write channel gives the interpreter end of input; rows without exit depend
        // on it to finish.
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished());
        // A death by signal would be a CrashExit; the status must be a normal exit code.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), status);
    }

    void outputFileExistsWhileCommandRuns()
    {
        // The program writes nothing to standard error: only the interpreter makes err.txt.
        m_interpreters << startScript(m_dir->path(),
            {
                R"("./A.exe" sleep < "test_input_ScanSet.txt" > "tmpXYZ.txt" 2> "err.txt")",
                R"(@echo nul > run"%ERRORLEVEL%")",
            });
        // QTRY_VERIFY polls until pidsIn finds an id in tmpXYZ.txt, that is until the sleeping
        // program has written to it.
        QTRY_VERIFY(!pidsIn(path("tmpXYZ.txt")).isEmpty());
        m_started << pidsIn(path("tmpXYZ.txt"));
        // The program is still running, and the redirection targets already exist.
        QVERIFY(!isGone(m_started.first()));
        QVERIFY(exists("err.txt"));
        // An empty suffix means there is no run marker yet, so the interpreter is still on the
        // first line.
        QCOMPARE(markerSuffix("run"), QString());
    }

    void commandDiesWithInterpreter()
    {
        // The script is only the sleeping program, with no marker line.
        QProcess *interpreter = startScript(m_dir->path(), { R"("./A.exe" sleep > "pid.txt")" });
        m_interpreters << interpreter;
        QTRY_VERIFY(!pidsIn(path("pid.txt")).isEmpty());
        m_started << pidsIn(path("pid.txt"));
        // Killing the interpreter must take the sleeping program down with it; QTRY_VERIFY then
        // polls isGone until it holds or times out.
        interpreter->kill();
        QVERIFY(interpreter->waitForFinished());
        QTRY_VERIFY(isGone(m_started.first()));
    }

    void leftoversInTheCommandsGroupEndWithIt()
    {
        const ScriptResult result
            = shelltest::runScript(m_dir->path(), { "\"./A.exe\" leavechild > \"pid.txt\"" });
        QVERIFY(result.finished);
        const QList<pid_t> left = pidsIn(path("pid.txt"));
        QCOMPARE(left.size(), 1);
        m_started << left;
        QTRY_VERIFY(isGone(left.first()));
    }

    void commandGetsOwnGroupAndOnlyStandardStreams()
    {
        // A descriptor the interpreter inherits must stop there.
        int leak[2];
        // pipe() without flags makes descriptors without close-on-exec, so the interpreter started
        // next inherits both ends. The expected empty "fds=" line shows neither reached A.exe, and
        // "group=own" expects the program in a process group of its own.
        QCOMPARE(::pipe(leak), 0);
        const ScriptResult result = shelltest::runScript(
            m_dir->path(), { "./A.exe fds < test_input_ScanSet.txt > o.txt" });
        ::close(leak[0]);
        ::close(leak[1]);
        QVERIFY(result.finished);
        QCOMPARE(readFile(path("o.txt")), QByteArray("group=own\nfds=\n"));
    }

    void utf8Names()
    {
        // The program name holds a Latin letter with umlaut, CJK characters and a blank, and the
        // data file names are Cyrillic; all reach the script as UTF-8 bytes.
        const QString program = QString::fromUtf8("Ä 程序.exe");
        QVERIFY(installFixture(m_dir->path(), program));
        QVERIFY(writeFile(path(QString::fromUtf8("входные данные.txt")), "42\n"));
        const ScriptResult result = shelltest::runScript(m_dir->path(),
            {
                "\"./" + program.toUtf8() + "\" < \"входные данные.txt\" > \"выход ü.txt\"",
                R"(@echo nul > run"%ERRORLEVEL%")",
            });
        QVERIFY(result.finished);
        QCOMPARE(markerSuffix("run"), QStringLiteral("0"));
        // "42\n" in the output shows that both Cyrillic names were opened correctly.
        QCOMPARE(readFile(path(QString::fromUtf8("выход ü.txt"))), QByteArray("42\n"));
    }

    void runLimits_data()
    {
        QTest::addColumn<QString>("limits");
        QTest::addColumn<QByteArray>("arguments");
        QTest::addColumn<QString>("level");
        QTest::addColumn<QByteArray>("output");

        // 128 + 25 = 153 for SIGXFSZ and 128 + 24 = 152 for SIGXCPU. fsize=1048576 caps files at 1
        // MiB. as=268435456 is 256 MiB, too little for the 1073741824-byte (1 GiB) allocation,
        // after which the fixture exits with 3.
        QTest::newRow("fsize stops a flood with SIGXFSZ")
            << "fsize=1048576" << QByteArray("flood") << "153" << QByteArray();
        QTest::newRow("as makes a big malloc fail")
            << "as=268435456" << QByteArray("alloc 1073741824") << "3"
            << QByteArray("malloc failed\n");
        QTest::newRow("without caps the malloc works")
            << "" << QByteArray("alloc 1073741824") << "0" << QByteArray("malloc worked\n");
        QTest::newRow("cpu ends a spinning program with SIGXCPU")
            << "cpu=1" << QByteArray("spin") << "152" << QByteArray();
        // The program must see TARNWELL_RUN_LIMITS as unset.
        QTest::newRow("the variable is not passed on")
            << "fsize=100000000 nproc=1000" << QByteArray("env TARNWELL_RUN_LIMITS") << "0"
            << QByteArray("(unset)\n");
        // Entries that cannot be read are skipped and the program still runs; badLimitsAreReported
        // shows such an entry is still named on standard error.
        QTest::newRow("unreadable entries are ignored")
            << "bogus=1 fsize=lots as= core=0" << QByteArray("exit 0") << "0" << QByteArray();
    }

    void runLimits()
    {
        QFETCH(QString, limits);
        QFETCH(QByteArray, arguments);
        QFETCH(QString, level);
        QFETCH(QByteArray, output);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // An empty limits cell leaves the variable out altogether rather than setting it to an
        // empty value.
        if (!limits.isEmpty())
            environment.insert("TARNWELL_RUN_LIMITS", limits);
        QCOMPARE(levelAfter({ R"("./A.exe" )" + arguments
                                + R"( < "test_input_ScanSet.txt" > "tmpXYZ.txt")" },
                     environment),
            level);
        // An empty expected output means the file is not compared.
        if (!output.isEmpty())
            QCOMPARE(readFile(path("tmpXYZ.txt")), output);
        // When the file limit stops the flood, at most 1048576 bytes may have reached the file.
        if (level == "153")
            QVERIFY(QFileInfo(path("tmpXYZ.txt")).size() <= 1048576);
    }

    // A judged program may leave a "gcc" in its working folder: the next compile must not run it.
    void aPlantedCompilerIsNotRun()
    {
        // Fixtures named both gcc and gcc.exe are placed in the working folder, where the compile
        // line runs.
        QVERIFY(installFixture(m_dir->path(), "gcc"));
        QVERIFY(installFixture(m_dir->path(), "gcc.exe"));
        QCOMPARE(levelAfter({ "gcc.exe --version > v.txt" }), QStringLiteral("0"));
        // The output must start with "gcc", the start of the version text of the gcc found on
        // PATH; on failure the message shows v.txt.
        QVERIFY2(readFile(path("v.txt")).startsWith("gcc"), readFile(path("v.txt")).constData());
    }

    // gcc finds cc1 from its argv[0], so the program gets its absolute path there.
    void programsGetTheirAbsolutePath_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QString>("argv0");

        // ./A.exe must see argv[0] as the folder path joined with "A.exe", with no "./" left in
        // it.
        QTest::newRow("relative path") << QByteArray("./A.exe") << "A.exe";
        // An empty argv0 selects the other branch of programsGetTheirAbsolutePath.
        QTest::newRow("from PATH, .exe dropped")
            << QByteArray("gcc.exe -print-prog-name=cc1") << QString();
    }

    void programsGetTheirAbsolutePath()
    {
        QFETCH(QByteArray, command);
        QFETCH(QString, argv0);

        if (argv0.isEmpty()) {
            // gcc answers with the full path of cc1 only when it knows where it lives.
            QVERIFY(QDir().mkpath(path("deep/er/still")));
            const ScriptResult result
                = shelltest::runScript(path("deep/er/still"), { command + " > o.txt" });
            QVERIFY(result.finished);
            // The path gcc prints for cc1 must begin with '/'; on failure the message shows what
            // it printed.
            QVERIFY2(readFile(path("deep/er/still/o.txt")).startsWith('/'),
                readFile(path("deep/er/still/o.txt")));
            return;
        }
        QCOMPARE(levelAfter({ command + " argv0 > o.txt" }), QStringLiteral("0"));
        // The expected text is the absolute program path plus a line feed.
        QCOMPARE(readFile(path("o.txt")), QDir(m_dir->path()).filePath(argv0).toUtf8() + "\n");
    }

    void reportsEachProgram_data()
    {
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<QString>("limits");
        QTest::addColumn<QList<int>>("levels");
        QTest::addColumn<bool>("timedOut");

        using Lines = QList<QByteArray>;
        // Each row gives the script lines, the limits, the level of each report in order, and
        // whether every report must be marked as timed out.
        QTest::newRow("exit code")
            << Lines { "./A.exe exit 3" } << QString() << QList<int> { 3 } << false;
        QTest::newRow("signal") << Lines { "./A.exe signal 11" } << QString() << QList<int> { 139 }
                                << false;
        QTest::newRow("two programs") << Lines { "./A.exe exit 1", "./A.exe exit 2 > o.txt" }
                                      << QString() << QList<int> { 1, 2 } << false;
        // These built-ins, fc, rem and taskkill among them, write no report.
        QTest::newRow("built-ins report nothing")
            << Lines { "echo x> o.txt", "fc o.txt o.txt", "rem", "taskkill /im none.exe /f" }
            << QString() << QList<int> {} << false;
        // A command that is not found, a pipe and a missing input file write no report either.
        QTest::newRow("unknown and refused commands report nothing")
            << Lines { "B.exe", "./A.exe | ./A.exe", "./A.exe < missing.txt" } << QString()
            << QList<int> {} << false;
        // not-a-program.exe has exec permission but its content is not runnable; its report must
        // say 127.
        QTest::newRow("exec fails")
            << Lines { "./not-a-program.exe" } << QString() << QList<int> { 127 } << false;
        // A wall limit of 0.3 s ends the program with level 137, which is 128 + 9 for SIGKILL, and
        // marks the report as timed out.
        QTest::newRow("wall limit ends a sleeper")
            << Lines { "./A.exe sleep > pid.txt" } << "wall=0.3" << QList<int> { 137 } << true;
        QTest::newRow("wall limit ends a spinner")
            << Lines { "./A.exe spin" } << "wall=0.3" << QList<int> { 137 } << true;
        QTest::newRow("wall limit ends what the program started")
            << Lines { "./A.exe forksleep > pid.txt" } << "wall=0.3" << QList<int> { 137 } << true;
        // 107374182400 bytes (100 GiB) of standard error cannot be written within 0.5 s, so the
        // wall limit ends the run.
        QTest::newRow("wall limit ends a flood of standard error")
            << Lines { "./A.exe errflood 107374182400 2> e.txt" } << "wall=0.5 stderr=1048576"
            << QList<int> { 137 } << true;
        // The time limit, with a wall clock far off: a sleeper reaches it
        // as its elapsed time less its waits, a spinner as its CPU time.
        QTest::newRow("time limit ends a sleeper")
            << Lines { "./A.exe sleep > pid.txt" } << "time=0.3 wall=60" << QList<int> { 137 }
            << true;
        QTest::newRow("time limit ends a spinner")
            << Lines { "./A.exe spin" } << "time=0.3 wall=60" << QList<int> { 137 } << true;
        QTest::newRow("time limit ends what the program started")
            << Lines { "./A.exe forksleep > pid.txt" } << "time=0.3 wall=60" << QList<int> { 137 }
            << true;
        // wall=30 leaves a quick program alone: level 0 and no time-out.
        QTest::newRow("a quick program is not timed out")
            << Lines { "./A.exe exit 0" } << "wall=30" << QList<int> { 0 } << false;
    }

    void reportsEachProgram()
    {
        QFETCH(QList<QByteArray>, lines);
        QFETCH(QString, limits);
        QFETCH(QList<int>, levels);
        QFETCH(bool, timedOut);

        // A file with owner exec permission whose text is neither ELF nor a script, for the "exec
        // fails" row.
        QVERIFY(writeFile(path("not-a-program.exe"), "neither ELF nor script\n"));
        QVERIFY(
            QFile::setPermissions(path("not-a-program.exe"), QFile::ReadOwner | QFile::ExeOwner));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!limits.isEmpty())
            environment.insert("TARNWELL_RUN_LIMITS", limits);
        ScriptResult result;
        // runReported fills result and returns one report line for each program run.
        const QList<QByteArray> reports
            = shelltest::runReported(m_dir->path(), lines, environment, &result);
        QVERIFY(result.finished);
        // Recorded before any comparison, so cleanup can end these ids even if a check below
        // fails.
        m_started << pidsIn(path("pid.txt"));
        QCOMPARE(reports.size(), levels.size());
        for (int i = 0; i < reports.size(); ++i) {
            const std::optional<tarnwell::Report> report
                = tarnwell::parseReport(reports[i].toStdString());
            QVERIFY2(report.has_value(), reports[i].constData());
            QCOMPARE(report->level, levels[i]);
            QCOMPARE(report->timedOut, timedOut);
            QCOMPARE(report->sandbox, tarnwell::SandboxMode::None);
            // peakKib must be positive for every run except one whose exec failed with 127.
            QVERIFY(report->peakKib > 0 || report->level == 127);
            if (timedOut)
                QVERIFY(report->wallMs >= 300);
        }
        // Whatever the program left is gone before its report is written.
        for (pid_t pid : pidsIn(path("pid.txt")))
            QVERIFY(isGone(pid));
    }

    void reportsPeakMemory()
    {
        // 64 << 20 = 67108864 bytes, so peakKib must lie between 65536 and 65536 * 11 / 10 = 72089
        // KiB.
        const qint64 bytes = 64 << 20;
        const QList<QByteArray> reports = shelltest::runReported(
            m_dir->path(), { "./A.exe touch " + QByteArray::number(bytes) + " > o.txt" });
        QCOMPARE(reports.size(), 1);
        const std::optional<tarnwell::Report> report
            = tarnwell::parseReport(reports.first().toStdString());
        QVERIFY(report.has_value());
        QCOMPARE(report->level, 0);
        QVERIFY2(report->peakKib >= bytes / 1024 && report->peakKib <= bytes / 1024 * 11 / 10,
            reports.first().constData());
    }

    void theProgramCannotReachTheReport()
    {
        const QList<QByteArray> reports
            = shelltest::runReported(m_dir->path(), { "./A.exe fds > o.txt" });
        QCOMPARE(reports.size(), 1);
        QCOMPARE(readFile(path("o.txt")), QByteArray("group=own\nfds=\n"));
    }

    void badReportOptionsAreRefused_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QByteArray>("message");

        // Descriptor 987 is expected to be closed, giving the strerror(EBADF) text; descriptor 1
        // is standard output and must be refused.
        QTest::newRow("not open") << "--report-fd=987" << QByteArray(std::strerror(EBADF));
        QTest::newRow("not a number") << "--report-fd=x" << QByteArray("not a descriptor number");
        QTest::newRow("a standard stream")
            << "--report-fd=1" << QByteArray("cannot share a standard stream");
        QTest::newRow("unknown argument") << "--frobnicate" << QByteArray("unknown argument");
    }

    void badReportOptionsAreRefused()
    {
        QFETCH(QString, argument);
        QFETCH(QByteArray, message);

        // No script lines: the interpreter gets only the option, and it must exit with 1 and name
        // both the argument and the reason.
        QScopedPointer<QProcess> process(startScript(m_dir->path(), {},
            QProcessEnvironment::systemEnvironment(), QStringLiteral(TARNWELL_CMD), { argument }));
        QVERIFY(process->waitForFinished());
        QCOMPARE(process->exitCode(), 1);
        const QByteArray error = process->readAllStandardError();
        QVERIFY2(error.contains(argument.toUtf8()) && error.contains(message), error.constData());
    }

    void standardErrorIsCapped_data()
    {
        QTest::addColumn<QString>("limits");
        QTest::addColumn<int>("written");
        QTest::addColumn<int>("kept");

        // 3 << 20 = 3145728 bytes into a 1048576-byte cap leaves 1048576 in e.txt and 2097152
        // counted as dropped; below the cap or with no cap nothing is dropped.
        QTest::newRow("3 MiB into a 1 MiB cap") << "stderr=1048576" << (3 << 20) << (1 << 20);
        QTest::newRow("below the cap") << "stderr=1048576" << 1000 << 1000;
        QTest::newRow("no cap") << QString() << (3 << 20) << (3 << 20);
    }

    void standardErrorIsCapped()
    {
        QFETCH(QString, limits);
        QFETCH(int, written);
        QFETCH(int, kept);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!limits.isEmpty())
            environment.insert("TARNWELL_RUN_LIMITS", limits);
        const QList<QByteArray> reports = shelltest::runReported(m_dir->path(),
            { "./A.exe errflood " + QByteArray::number(written) + " > o.txt 2> e.txt" },
            environment);
        QCOMPARE(reports.size(), 1);
        const std::optional<tarnwell::Report> report
            = tarnwell::parseReport(reports.first().toStdString());
        QVERIFY(report.has_value());
        QCOMPARE(report->level, 0);
        QCOMPARE(QFileInfo(path("e.txt")).size(), qint64(kept));
        QCOMPARE(report->stderrDropped, std::int64_t(written - kept));
    }

    void runLimitsLeaveBuiltinsAlone()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // fsize=10 would stop a program after ten bytes, but echo is a built-in: its 29-byte line
        // is written whole and the level stays 0.
        environment.insert("TARNWELL_RUN_LIMITS", "fsize=10");
        QCOMPARE(levelAfter({ "echo a line longer than ten bytes> o.txt" }, environment),
            QStringLiteral("0"));
        QCOMPARE(readFile(path("o.txt")), QByteArray("a line longer than ten bytes\n"));
    }

    void badLimitsAreReported()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TARNWELL_RUN_LIMITS", "fsize=lots");
        // An empty script, so only the limits are read.
        const ScriptResult result = shelltest::runScript(m_dir->path(), {}, environment);
        QVERIFY(result.finished);
        // The entry that cannot be read must be quoted in the message.
        QVERIFY(result.standardError.contains("fsize=lots"));
    }
};

QTEST_GUILESS_MAIN(TestInterpreter)
#include "tst_interpreter.moc"
