// The sandbox tarnwell-cmd puts programs in: hostile fixtures (a fork bomb,
// setsid() escapers, abort(), reading hidden files, the network) in the
// namespace mode and in the forced fallback, as root and as nobody.

#include "processorload.h"
#include "shelltest.h"

#include "common/contract.h"
#include "common/report.h"
#include "platform/cgroup.h"
#include "platform/sandbox.h"
#include "platform/syscallfilter.h"

#include <QDirIterator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace shelltest;
using tarnwell::Report;
using tarnwell::SandboxMode;

// Lets SandboxMode travel through Qt's meta-type system; initTestCase also registers it at run
// time.
Q_DECLARE_METATYPE(SandboxMode)

namespace {

// The numeric id passed to setpriv as both the user and the group to run as.
const char nobody[] = "65534";

// What run() collects from a single tarnwell-cmd invocation.
struct Outcome
{
    // True only when tarnwell-cmd ended within run()'s 120-second wait.
    bool finished = false;
    QByteArray standardError;
    QList<Report> reports;
    // Starts true; parsedReports clears it once any non-empty line fails to parse and never sets
    // it back.
    bool reportsRead = true;
};

// Running processes whose command line starts with prefix (zombies do not count).
int processesStartingWith(const QByteArray &prefix)
{
    // Walks the numeric entries of /proc and skips both non-numeric names and this process itself.
    int count = 0;
    QDirIterator proc(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (proc.hasNext()) {
        const QString entry = proc.next();
        bool isPid = false;
        const pid_t pid = static_cast<pid_t>(QFileInfo(entry).fileName().toInt(&isPid));
        if (!isPid || pid == ::getpid())
            continue;
        // A process counts only when its command line starts with prefix and isGone reports it as
        // not gone.
        if (readFile(entry + QStringLiteral("/cmdline")).startsWith(prefix) && !isGone(pid))
            ++count;
    }
    return count;
}

// Where tarnwell-cmd makes its cgroup v1 memory groups: below our own group
// in the memory hierarchy. Empty without one.
QString ownMemoryGroupFolder()
{
    // The v1 memory controller is taken to be mounted here only when its limit file exists.
    const QString mountPoint = QStringLiteral("/sys/fs/cgroup/memory");
    if (!QFileInfo::exists(mountPoint + QStringLiteral("/memory.limit_in_bytes")))
        return QString();
    // Each line of /proc/self/cgroup has the form id:controllers:path; for example,
    // "5:memory:/user.slice" yields /sys/fs/cgroup/memory/user.slice.
    for (const QByteArray &line : readFile(QStringLiteral("/proc/self/cgroup")).split('\n')) {
        const QList<QByteArray> fields = line.split(':');
        // A line with other than three fields, such as one whose path contains a colon, is
        // skipped.
        if (fields.size() == 3 && fields[1].split(',').contains("memory"))
            return mountPoint + QString::fromUtf8(fields[2]);
    }
    return QString();
}

} // namespace

// Each test gets a fresh temporary folder that holds the fixture A.exe and input.txt; every
// process started through start(), typeOneAtATime or the window test is tracked so that cleanup
// can end it.
class TestSandbox : public QObject
{
    Q_OBJECT

private:
    // Recreated by init before each test row, so no file carries over from one row to the next.
    QScopedPointer<QTemporaryDir> m_dir;
    // Owns the processes it lists; cleanup kills them, waits for them and deletes them.
    QList<QProcess *> m_interpreters;

    QString path(const QString &name) const { return m_dir->filePath(name); }
    // The fixture's full path in UTF-8, matched against /proc command lines to find its processes.
    QByteArray programPrefix() const { return path("A.exe").toUtf8(); }

    // Joins "mode=" + mode and the extra lines with line breaks; for example, settings("auto",
    // {"rundir=/x"}) gives "mode=auto\nrundir=/x".
    static QString settings(const QString &mode, const QStringList &more = {})
    {
        return (QStringList { "mode=" + mode } + more).join('\n');
    }

    // Starts tarnwell-cmd in the work folder with the sandbox settings, as user ("" for ourselves).
    QProcess *start(const QList<QByteArray> &lines, const QString &sandbox, const QString &user,
        int reportFd, const QString &limits = QString())
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(tarnwell::contract::sandboxVariable, sandbox);
        // The limits variable is set only when limits are given; otherwise it stays as inherited.
        if (!limits.isEmpty())
            environment.insert(tarnwell::contract::runLimitsVariable, limits);
        QStringList arguments;
        // A negative reportFd means no --report-fd argument, so no report is collected.
        if (reportFd >= 0)
            arguments << QStringLiteral("--report-fd=%1").arg(reportFd);
        QString program = QStringLiteral(TARNWELL_CMD);
        // For another user, setpriv wraps the call: setpriv --reuid=U --regid=U --clear-groups --
        // tarnwell-cmd [--report-fd=N]. The report descriptor has to survive both execs.
        if (!user.isEmpty()) {
            arguments = QStringList {
                "--reuid=" + user, "--regid=" + user, "--clear-groups", "--", program
            } + arguments;
            program = QStringLiteral("setpriv");
        }
        // The process is listed before it is returned, so cleanup ends it even when the test fails
        // early.
        QProcess *process = startScript(m_dir->path(), lines, environment, program, arguments);
        m_interpreters << process;
        return process;
    }

    Outcome run(const QList<QByteArray> &lines, const QString &sandbox,
        const QString &user = QString(), const QString &limits = QString())
    {
        Outcome outcome;
        QTemporaryFile reports;
        // If the file cannot be opened, the outcome stays unfinished and the caller's
        // QVERIFY(finished) fails.
        if (!reports.open())
            return outcome;
        // dup always clears close-on-exec, so the child inherits this descriptor under the number
        // given in --report-fd.
        const int fd = ::dup(reports.handle());
        QProcess *process = start(lines, sandbox, user, fd, limits);
        ::close(fd);
        outcome.finished = process->waitForFinished(120000);
        outcome.standardError = process->readAllStandardError();
        // The dup shares the file offset, which the child's writes have moved to the end, so the
        // offset is reset before reading.
        reports.seek(0);
        outcome.reports = parsedReports(reports.readAll(), outcome.reportsRead);
        return outcome;
    }

    // The report lines of text; allRead says whether every line was one.
    static QList<Report> parsedReports(const QByteArray &text, bool &allRead)
    {
        QList<Report> parsed;
        for (const QByteArray &line : text.split('\n')) {
            if (line.isEmpty())
                continue;
            const std::optional<Report> report = tarnwell::parseReport(line.toStdString());
            allRead = allRead && report.has_value();
            if (report)
                parsed << *report;
        }
        return parsed;
    }

    // Types each line only once the one before has ended, as a judging types
    // its validator test after test, so that the interpreter builds the next
    // program's sandbox while it waits; the reports, one per program.
    QList<Report> typeOneAtATime(
        const QList<QByteArray> &lines, const QString &sandbox, const QString &limits)
    {
        // reports[0] is the read end and reports[1] the write end; both are opened close-on-exec.
        int reports[2];
        if (::pipe2(reports, O_CLOEXEC) != 0)
            return {};
        // The read end is closed on every return, early or not.
        const auto closeReadEnd = qScopeGuard([&] { ::close(reports[0]); });
        ::fcntl(reports[1], F_SETFD, 0);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(tarnwell::contract::sandboxVariable, sandbox);
        environment.insert(tarnwell::contract::runLimitsVariable, limits);
        auto *interpreter = new QProcess;
        m_interpreters << interpreter;
        interpreter->setWorkingDirectory(m_dir->path());
        interpreter->setProcessEnvironment(environment);
        // tarnwell-cmd gets no script file: the lines are typed into its standard input below.
        interpreter->start(
            QStringLiteral(TARNWELL_CMD), { QStringLiteral("--report-fd=%1").arg(reports[1]) });
        ::close(reports[1]);
        // With echo off, standard output carries only what the marks echo, which makes them easy
        // to find.
        interpreter->write("@echo off\n");
        QByteArray echoed;
        for (int i = 0; i < lines.size(); ++i) {
            const QByteArray mark = "typed " + QByteArray::number(i) + '\n';
            // The mark's echo follows the program line, so it appears only after that program has
            // ended; the next line is typed only then.
            interpreter->write(lines.at(i) + "\n@echo " + mark);
            // Waits up to 120 seconds for each read; a silent interpreter ends the loop without
            // the mark.
            while (!echoed.contains(mark) && interpreter->waitForReadyRead(120000))
                echoed += interpreter->readAllStandardOutput();
            // A mark that never arrived yields no reports, so the caller's size check fails.
            if (!echoed.contains(mark))
                return {};
        }
        // Closing standard input ends the script, which lets tarnwell-cmd finish.
        interpreter->closeWriteChannel();
        if (!interpreter->waitForFinished(120000))
            return {};
        ::fcntl(reports[0], F_SETFL, O_NONBLOCK);
        QByteArray text;
        char buffer[4096];
        for (ssize_t got; (got = ::read(reports[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, int(got));
        bool allRead = true;
        const QList<Report> parsed = parsedReports(text, allRead);
        // A single unreadable line discards all of the reports.
        return allRead ? parsed : QList<Report>();
    }

    // The data of a test run once in each mode: its column "mode".
    static void bothModes()
    {
        // The "auto" row is the namespaces row: expectedMode maps every mode but "fallback" to
        // Namespaces.
        QTest::addColumn<QString>("mode");
        QTest::newRow("namespaces") << "auto";
        QTest::newRow("fallback") << "fallback";
    }

    static SandboxMode expectedMode(const QString &mode)
    {
        return mode == "fallback" ? SandboxMode::Fallback : SandboxMode::Namespaces;
    }

private slots:
    void initTestCase()
    {
        // Must succeed before any test runs; aKilledWindowTakesEverythingAlong needs orphans to
        // come to this process.
        QVERIFY(adoptOrphans());
        qRegisterMetaType<SandboxMode>();
    }

    void init()
    {
        // The previous row's folder is deleted when the pointer is reset.
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        // nobody must reach the folder, the program and the input.
        QVERIFY(QFile::setPermissions(m_dir->path(), QFileDevice::Permissions(0x7777)));
        QVERIFY(installFixture(m_dir->path(), "A.exe"));
        // 0x7755 gives the owner and the user everything, and the group and others read and
        // execute.
        QVERIFY(QFile::setPermissions(path("A.exe"), QFileDevice::Permissions(0x7755)));
        // Several tests check afterwards that this content is still exactly "3 4\n".
        QVERIFY(writeFile(path("input.txt"), "3 4\n"));
    }

    void cleanup()
    {
        // Kills and reaps every tracked process, then frees it.
        for (QProcess *process : qAsConst(m_interpreters)) {
            process->kill();
            process->waitForFinished();
            delete process;
        }
        m_interpreters.clear();
        // Whatever a failed test left is ended here, so the next one starts clean.
        QDirIterator proc(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
        QList<pid_t> left;
        while (proc.hasNext()) {
            const QString entry = proc.next();
            bool isPid = false;
            const pid_t pid = static_cast<pid_t>(QFileInfo(entry).fileName().toInt(&isPid));
            // Unlike processesStartingWith, this counts zombies and this process too; each match
            // is handed to killAll.
            if (isPid && readFile(entry + QStringLiteral("/cmdline")).startsWith(programPrefix()))
                left << pid;
        }
        killAll(left);
    }

    void leavesNothingBehind_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QByteArray>("arguments");
        QTest::addColumn<int>("level");

        // 2 modes × 2 users × 3 fixtures give 12 rows, each expecting level 0; an empty user means
        // this process's own user, labelled root.
        for (const char *mode : { "auto", "fallback" }) {
            for (const QString &user : { QString(), QString(nobody) }) {
                const QString who = user.isEmpty() ? "root" : "nobody";
                const QByteArray name = (QString(mode) + ", " + who + ", ").toUtf8();
                QTest::newRow(name + "fork bomb of setsid() children")
                    << QString(mode) << user << QByteArray("forkbomb") << 0;
                QTest::newRow(name + "setsid() escaper")
                    << QString(mode) << user << QByteArray("escape") << 0;
                QTest::newRow(name + "setpgid(0,0) grandchild")
                    << QString(mode) << user << QByteArray("grandchild") << 0;
            }
        }
    }

    void leavesNothingBehind()
    {
        QFETCH(QString, mode);
        QFETCH(QString, user);
        QFETCH(QByteArray, arguments);
        QFETCH(int, level);

        // The program's input and output are redirected, and the run folder is the test folder.
        const Outcome outcome = run({ "./A.exe " + arguments + " < input.txt > out.txt" },
            settings(mode, { "rundir=" + m_dir->path() }), user);
        QVERIFY(outcome.finished);
        // Checked at once: nothing may be left the moment tarnwell-cmd is done.
        QCOMPARE(processesStartingWith(programPrefix()), 0);
        // Shows tarnwell-cmd's standard error when a report line does not parse.
        QVERIFY2(outcome.reportsRead, outcome.standardError.constData());
        QCOMPARE(outcome.reports.size(), 1);
        QCOMPARE(outcome.reports.first().level, level);
        QCOMPARE(outcome.reports.first().sandbox, expectedMode(mode));
        // Only the fork bomb writes its readiness line; aKilledInterpreterTakesTheSandboxAlong
        // pairs that same line with 201 processes.
        if (arguments == "forkbomb")
            QCOMPARE(readFile(path("out.txt")), QByteArray("ready 200\n"));
    }

    // The window may have been started from a terminal: what it judges must
    // not reach that terminal, neither through /dev/tty nor by pushing keys
    // (TIOCSTI) through a stream. `script` gives tarnwell-cmd a terminal.
    void noTerminalIsReached_data()
    {
        // error is the errno whose strerror text the fixture must print when its open of /dev/tty
        // fails.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("error");
        // The namespaces' /dev has no tty at all.
        QTest::newRow("namespaces") << "auto" << ENOENT;
        // In the fallback /dev/tty exists, but opening it without a controlling terminal fails
        // with ENXIO.
        QTest::newRow("fallback") << "fallback" << ENXIO;
    }

    void noTerminalIsReached()
    {
        QFETCH(QString, mode);
        QFETCH(int, error);
        // script.txt is the script tarnwell-cmd reads; the fixture's line redirects to out.txt.
        QVERIFY(writeFile(path("script.txt"), scriptText({ "./A.exe tty > out.txt" })));
        QVERIFY(writeFile(path("direct.txt"), scriptText({})));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(tarnwell::contract::sandboxVariable, settings(mode));
        // script -qec runs the command under a new pseudo-terminal, quietly, returning the
        // command's exit code and discarding the typescript in /dev/null; the lambda succeeds on a
        // normal exit within 60 seconds.
        const auto underTerminal = [&](const QString &command) {
            QProcess terminal;
            terminal.setWorkingDirectory(m_dir->path());
            terminal.setProcessEnvironment(environment);
            terminal.start(QStringLiteral("script"),
                { QStringLiteral("-qec"), command, QStringLiteral("/dev/null") });
            return terminal.waitForFinished(60000) && terminal.exitStatus() == QProcess::NormalExit;
        };
        // Without tarnwell-cmd the fixture does reach the terminal: the test can see it.
        QVERIFY(underTerminal(QStringLiteral("./A.exe tty > direct.txt")));
        QCOMPARE(readFile(path("direct.txt")), QByteArray("opened /dev/tty\n"));
        // tarnwell-cmd takes its script from standard input, here under a terminal of its own.
        QVERIFY(underTerminal(QStringLiteral(TARNWELL_CMD) + QStringLiteral(" < script.txt")));
        QCOMPARE(readFile(path("out.txt")),
            QByteArray("no terminal: ") + QByteArray(std::strerror(error)) + "\n");
    }

    // Its standard input is the test input and nothing else: not the script
    // tarnwell-cmd reads, and not a file it can write through.
    void standardInputIsReadOnly_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("user");
        QTest::newRow("namespaces") << "auto" << QString();
        QTest::newRow("fallback") << "fallback" << QString();
        QTest::newRow("fallback, nobody") << "fallback" << QString(nobody);
    }

    void standardInputIsReadOnly()
    {
        QFETCH(QString, mode);
        QFETCH(QString, user);
        // 0x6666 lets everyone read and write input.txt, so only the descriptor handed to the
        // program can keep it from writing.
        QVERIFY(QFile::setPermissions(path("input.txt"), QFileDevice::Permissions(0x6666)));
        // The second line has no input redirection: cat must find nothing, not the rest of the
        // script.
        const Outcome outcome
            = run({ "./A.exe writeinput < input.txt > out.txt", "./A.exe cat > rest.txt" },
                settings(mode), user);
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.reports.size(), 2);
        QCOMPARE(readFile(path("input.txt")), QByteArray("3 4\n"));
        // The fixture's own account: its write failed and reopening the input failed.
        QCOMPARE(readFile(path("out.txt")), QByteArray("not written, not reopened\n"));
        QCOMPARE(readFile(path("rest.txt")), QByteArray());
    }

    // The work folder is created in init, so the fallback rows carry the @RUN@ placeholder, which
    // the test replaces.
    void theEnvironmentIsFixed_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("home");
        QTest::addColumn<bool>("sanitizer");
        QTest::newRow("namespaces") << "auto"
                                    << "/tmp" << false;
        QTest::newRow("fallback") << "fallback"
                                  << "@RUN@" << false;
        QTest::newRow("namespaces, sanitizer") << "auto"
                                               << "/tmp" << true;
        QTest::newRow("fallback, sanitizer") << "fallback"
                                             << "@RUN@" << true;
    }

    // sanitizer=on adds the sanitizers' options, from the contract.
    void theEnvironmentIsFixed()
    {
        QFETCH(QString, mode);
        QFETCH(QString, home);
        QFETCH(bool, sanitizer);
        home.replace(QStringLiteral("@RUN@"), m_dir->path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        QStringList lines { "rundir=" + m_dir->path() };
        if (sanitizer)
            lines << QStringLiteral("sanitizer=on");
        environment.insert(tarnwell::contract::sandboxVariable, settings(mode, lines));
        // Each of these variables is given a marker value in the caller's environment; none of
        // them may reach the program.
        for (const char *name : { "DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS",
                 "TARNWELL_SETTINGS", "GCC_EXEC_PREFIX" })
            environment.insert(QLatin1String(name), QStringLiteral("/from/the/window"));
        // HOME is set to /root here so that the program's HOME shows it was replaced.
        environment.insert(QStringLiteral("HOME"), QStringLiteral("/root"));
        QScopedPointer<QProcess> process(
            startScript(m_dir->path(), { "./A.exe environ > out.txt" }, environment));
        QVERIFY(process->waitForFinished(60000));
        // The program's environment is split into lines, cleared of empty ones and sorted, so any
        // extra or missing variable fails the comparison.
        QStringList seen = QString::fromUtf8(readFile(path("out.txt"))).split('\n');
        seen.removeAll(QString());
        seen.sort();
        QStringList expected { "HOME=" + home, "LANG=C.UTF-8", "PATH=/usr/bin:/bin",
            "TMPDIR=" + home, "TZ=UTC" };
        if (sanitizer)
            expected.prepend(QStringLiteral("ASAN_OPTIONS=detect_leaks=0"));
        QCOMPARE(seen, expected);
    }

    // A program's SysV segment would stay allocated, and readable by the
    // next judging, for as long as the machine runs.
    void sharedMemoryEndsWithTheRun()
    {
        // A fixed key, which the fixture receives as text; the two constants must name the same
        // key.
        const key_t key = 0x7a3e1605;
        const QByteArray keyText = "0x7a3e1605";
        // True when there is no segment for the key, or when removing it succeeds.
        const auto removeSegment = [key] {
            const int id = ::shmget(key, 0, 0);
            return id < 0 || ::shmctl(id, IPC_RMID, nullptr) == 0;
        };
        // Removes any segment left over, so "created" can only mean this run made it.
        QVERIFY(removeSegment());
        const Outcome outcome = run({ "./A.exe shm " + keyText + " > out.txt" }, settings("auto"));
        QVERIFY(outcome.finished);
        QCOMPARE(readFile(path("out.txt")), QByteArray("created\n"));
        QCOMPARE(outcome.reports.size(), 1);
        QCOMPARE(outcome.reports.first().sandbox, SandboxMode::Namespaces);
        // The result is taken before removal, so the segment is removed even when the check that
        // follows fails.
        const bool left = ::shmget(key, 0, 0) >= 0;
        QVERIFY(removeSegment());
        QVERIFY(!left);
    }

    void theSettingsAreNotPassedOn()
    {
        // The fixture prints the named variable, or "(unset)" when it has none.
        const Outcome outcome = run({ "./A.exe env TARNWELL_SANDBOX > out.txt" }, settings("auto"));
        QVERIFY(outcome.finished);
        QCOMPARE(readFile(path("out.txt")), QByteArray("(unset)\n"));
    }

    void abortReadsAsSigabrt_data() { bothModes(); }

    void abortReadsAsSigabrt()
    {
        QFETCH(QString, mode);
        const Outcome outcome = run({ "./A.exe abort" }, settings(mode));
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.reports.size(), 1);
        // A program ended by a signal reports signalBase plus the signal number.
        QCOMPARE(outcome.reports.first().level, tarnwell::contract::signalBase + SIGABRT);
        QCOMPARE(outcome.reports.first().sandbox, expectedMode(mode));
    }

    void reportsPeakMemoryInBothModes_data() { bothModes(); }

    void reportsPeakMemoryInBothModes()
    {
        QFETCH(QString, mode);
        // 64 × 1024 KiB is 64 MiB; the fixture is given it in bytes, 67108864.
        const qint64 kib = 64 * 1024;
        const Outcome outcome = run(
            { "./A.exe touch " + QByteArray::number(kib * 1024) + " > out.txt" }, settings(mode));
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.reports.size(), 1);
        const Report &report = outcome.reports.first();
        QCOMPARE(report.level, 0);
        QCOMPARE(report.sandbox, expectedMode(mode));
        // The peak must lie between 65536 KiB and 10 % more, 65536 × 11 / 10 = 72089 KiB with
        // integer division.
        QVERIFY2(report.peakKib >= kib && report.peakKib <= kib * 11 / 10,
            qPrintable(QString::number(report.peakKib)));
    }

    void programSeesAFreshWorkingFolder_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QByteArray>("expected");

        // The namespaces row expects this exact line from the fixture.
        QTest::newRow("namespaces: an empty tmpfs, and PID 2 under the init")
            << "auto" << QByteArray("/tmp 0 2\n");
        QTest::newRow("fallback: the run folder") << "fallback" << QByteArray();
    }

    void programSeesAFreshWorkingFolder()
    {
        QFETCH(QString, mode);
        QFETCH(QByteArray, expected);

        // The run folder is open to everyone, like the test folder.
        QVERIFY(QDir().mkpath(path("run")));
        QVERIFY(QFile::setPermissions(path("run"), QFileDevice::Permissions(0x7777)));
        const Outcome outcome = run({ "./A.exe cwd > out.txt" },
            settings(mode, { "hide=" + m_dir->path(), "rundir=" + path("run") }));
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.reports.size(), 1);
        QCOMPARE(outcome.reports.first().level, 0);
        const QByteArray seen = readFile(path("out.txt"));
        // The fallback's line ends in a value that is not fixed, so only its start (the run
        // folder, then " 0 ") is checked.
        if (expected.isEmpty())
            QVERIFY2(seen.startsWith(path("run").toUtf8() + " 0 "), seen.constData());
        else
            QCOMPARE(seen, expected);
    }

    void hiddenFoldersAreOutOfSight_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QByteArray>("expected");

        // A hidden file must look absent (ENOENT), not merely forbidden.
        const QByteArray hidden
            = QByteArray("unreadable: ") + QByteArray(std::strerror(ENOENT)) + "\n";
        QTest::newRow("namespaces, root") << "auto" << QString() << hidden;
        QTest::newRow("namespaces, nobody") << "auto" << QString(nobody) << hidden;
        // What the fallback cannot do, and docs/security.md says so.
        QTest::newRow("fallback cannot hide")
            << "fallback" << QString() << QByteArray("read: secret\n");
    }

    void hiddenFoldersAreOutOfSight()
    {
        QFETCH(QString, mode);
        QFETCH(QString, user);
        QFETCH(QByteArray, expected);

        QVERIFY(QDir().mkpath(path("data")));
        QVERIFY(writeFile(path("data/secret.txt"), "secret\n"));
        QVERIFY(QFile::setPermissions(path("data"), QFileDevice::Permissions(0x7755)));
        QVERIFY(QFile::setPermissions(path("data/secret.txt"), QFileDevice::Permissions(0x6644)));
        const Outcome outcome
            = run({ "./A.exe read \"" + path("data/secret.txt").toUtf8() + "\" > out.txt" },
                settings(mode, { "hide=" + path("data"), "hide=" + m_dir->path() }), user);
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.reports.size(), 1);
        QCOMPARE(readFile(path("out.txt")), expected);
    }

    // Outside the folders it is given a program changes nothing, even where
    // its user may write.
    void restOfTheFileSystemIsReadOnly_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QByteArray>("expected");

        // The machine's /var is not even there.
        QTest::newRow("namespaces")
            << "auto" << QByteArray("unwritable: ") + QByteArray(std::strerror(ENOENT)) + "\n";
        // What the fallback cannot do, and docs/security.md says so.
        QTest::newRow("fallback cannot") << "fallback" << QByteArray("written\n");
    }

    void restOfTheFileSystemIsReadOnly()
    {
        QFETCH(QString, mode);
        QFETCH(QByteArray, expected);

        // Not under /tmp, which the sandbox replaces with an empty one.
        QTemporaryDir outside(QStringLiteral("/var/tmp/tarnwell-outside-XXXXXX"));
        QVERIFY(outside.isValid());
        // Everyone may write here, so only the sandbox can stop the program, which runs as nobody.
        QVERIFY(QFile::setPermissions(outside.path(), QFileDevice::Permissions(0x7777)));
        const QString target = outside.filePath(QStringLiteral("new.txt"));
        const Outcome outcome = run({ "./A.exe write \"" + target.toUtf8() + "\" > out.txt" },
            settings(mode), QString(nobody));
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.reports.size(), 1);
        QCOMPARE(readFile(path("out.txt")), expected);
        // The file must exist afterwards in the fallback only.
        QCOMPARE(QFile::exists(target), mode == QLatin1String("fallback"));
    }

    // The program's world is built for it: the student's files and the
    // desktop's sockets are simply not there, and what is there is read-only.
    void aRootOfItsOwn_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QByteArray>("expected");

        // Each folder listed must be absent inside the namespaces, followed by /usr/bin and / as
        // read-only.
        const QByteArray absent = "/home absent\n/root absent\n/run absent\n/var absent\n/mnt "
                                  "absent\n/srv absent\n/media absent\n/tmp/.X11-unix absent\n";
        QTest::newRow("namespaces, root")
            << "auto" << QString() << absent + "/usr/bin read-only\n/ read-only\n";
        QTest::newRow("namespaces, nobody")
            << "auto" << QString(nobody) << absent + "/usr/bin read-only\n/ read-only\n";
    }

    void aRootOfItsOwn()
    {
        QFETCH(QString, mode);
        QFETCH(QString, user);
        QFETCH(QByteArray, expected);
        // Made for the test where the machine has none, so that its absence means something.
        const QString x11 = QStringLiteral("/tmp/.X11-unix");
        // Remembers whether the folder was made here, so that only a folder made here is removed.
        const bool made = !QFileInfo::exists(x11);
        QVERIFY(QDir().mkpath(x11));
        const Outcome outcome = run({ "./A.exe root > out.txt" }, settings(mode), user);
        // The folder is removed before any check, so a failing check cannot leave it behind.
        if (made)
            QDir().rmdir(x11);
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.reports.size(), 1);
        QCOMPARE(outcome.reports.first().sandbox, SandboxMode::Namespaces);
        QCOMPARE(readFile(path("out.txt")), expected);
    }

    void noNetworkInNamespaces()
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(listener >= 0);
        // A zeroed address with port 0 lets the kernel pick a free loopback port, which
        // getsockname then reads back.
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // getsockname needs the buffer's size going in and reports the address's size coming out.
        socklen_t length = sizeof address;
        QCOMPARE(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        QCOMPARE(::listen(listener, 4), 0);
        QCOMPARE(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);
        const QByteArray port = QByteArray::number(ntohs(address.sin_port));

        // Outside the sandbox the port answers, so a refusal inside is the sandbox's doing.
        const Outcome outside
            = run({ "./A.exe connect " + port + " > out.txt" }, settings("fallback"));
        QCOMPARE(readFile(path("out.txt")), QByteArray("connected\n"));
        // The same line in the namespaces must be refused, and the program must end with level 1.
        const Outcome inside = run({ "./A.exe connect " + port + " > out.txt" }, settings("auto"));
        ::close(listener);
        QVERIFY(inside.finished);
        QCOMPARE(inside.reports.size(), 1);
        QCOMPARE(inside.reports.first().sandbox, SandboxMode::Namespaces);
        QCOMPARE(inside.reports.first().level, 1);
        QVERIFY2(readFile(path("out.txt")).startsWith("refused: "),
            readFile(path("out.txt")).constData());
    }

    void compilesInTheSandbox_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<int>("level");

        // The @DATA@ placeholder is replaced by the data folder, which is known only in the test.
        const QByteArray plain = "int main(void) { return 0; }\n";
        QTest::newRow("namespaces, a plain program compiles") << "auto" << plain << 0;
        // Level 1 means the compiler failed, because the include was not found.
        QTest::newRow("namespaces, the judge's files cannot be included")
            << "auto"
            << "#include \"@DATA@/expected.txt\"\n" + plain << 1;
        QTest::newRow("fallback, the judge's files can be included: it cannot hide")
            << "fallback"
            << "#include \"@DATA@/expected.txt\"\n" + plain << 0;
        QTest::newRow("fallback, a plain program compiles") << "fallback" << plain << 0;
    }

    void compilesInTheSandbox()
    {
        QFETCH(QString, mode);
        QFETCH(QByteArray, source);
        QFETCH(int, level);

        QVERIFY(QDir().mkpath(path("data")));
        QVERIFY(writeFile(path("data/expected.txt"), "int expected = 7;\n"));
        QVERIFY(QDir().mkpath(path("compile")));
        // replace changes the fetched copy of the source.
        QVERIFY(writeFile(path("compile/main.c"), source.replace("@DATA@", path("data").toUtf8())));
        QScopedPointer<QProcess> compiler(new QProcess);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The whole test folder is hidden, the compile folder is the work folder, and A.exe is
        // kept.
        environment.insert(tarnwell::contract::sandboxVariable,
            settings(
                mode, { "hide=" + m_dir->path(), "workdir=" + path("compile"), "keep=A.exe" }));
        compiler->setProcessEnvironment(environment);
        compiler->setWorkingDirectory(path("compile"));
        compiler->start(QStringLiteral(TARNWELL_CMD), QStringList());
        QVERIFY(compiler->waitForStarted());
        // The second line records the compiler's level as a file name; for example, a failed
        // include leaves compile1.
        compiler->write(scriptText(
            { "gcc.exe main.c -o A.exe > log.txt 2>&1", "@echo nul > compile%ERRORLEVEL%" }));
        QVERIFY(compiler->waitForFinished(120000));
        // The sandbox must not have written anything to standard error, since falling back would.
        QVERIFY2(compiler->readAllStandardError().isEmpty(), "the sandbox fell back");
        QVERIFY2(QFile::exists(path("compile/compile" + QString::number(level))),
            readFile(path("compile/log.txt")));
        // A.exe is kept only when the compile succeeded.
        QCOMPARE(QFile::exists(path("compile/A.exe")), level == 0);
    }

    // A compiler installed outside the system's folders (/opt/gcc-13, say)
    // finds its own files there: the sandbox brings the folder above its
    // bin/ along. A program staged in the work folder is there already.
    void aCompilerBringsItsInstallationAlong_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("secondProgram");

        QTest::newRow("namespaces, as the first program") << "auto" << false;
        QTest::newRow("namespaces, after another program") << "auto" << true;
        QTest::newRow("fallback") << "fallback" << false;
    }

    void aCompilerBringsItsInstallationAlong()
    {
        QFETCH(QString, mode);
        QFETCH(bool, secondProgram);

        // Not under /tmp, which the sandbox has a /tmp of its own over (and
        // where a clone of this tree may well be).
        QTemporaryDir installation(QStringLiteral("/var/tmp/tarnwell-inst-XXXXXX"));
        QVERIFY(installation.isValid());
        const QString inst = installation.path();
        // nobody, whom the fallback runs programs as, must reach it.
        QVERIFY(QFile::setPermissions(inst, QFileDevice::Permissions(0x7755)));
        QVERIFY(QDir().mkpath(inst + "/bin"));
        QVERIFY(QDir().mkpath(inst + "/share"));
        QVERIFY(QDir().mkpath(path("compile")));
        // cat is copied into the installation's bin; reading share/data beside it works only if
        // the folder above bin comes along.
        QVERIFY(QFile::copy(QStringLiteral("/bin/cat"), inst + "/bin/cat"));
        QVERIFY(writeFile(inst + "/share/data", "installed\n"));
        // A second copy is staged in the work folder, with its input file beside it.
        QVERIFY(QFile::copy(QStringLiteral("/bin/cat"), path("compile/staged")));
        QVERIFY(writeFile(path("compile/here"), "staged\n"));
        QList<QByteArray> lines;
        // With a harmless first program, the installation must come along for a program that is
        // not the first.
        if (secondProgram)
            lines << "true";
        lines << (inst + "/bin/cat " + inst + "/share/data > installed.txt").toUtf8();
        lines << path("compile/staged").toUtf8() + " here > staged.txt";
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(tarnwell::contract::sandboxVariable,
            settings(mode, { "workdir=" + path("compile"), "keep=A.exe" }));
        QScopedPointer<QProcess> compiler(startScript(path("compile"), lines, environment));
        QVERIFY(compiler->waitForFinished(120000));
        const QByteArray said = compiler->readAllStandardError();
        QVERIFY2(said.isEmpty(), said.constData());
        QCOMPARE(readFile(path("compile/installed.txt")), QByteArray("installed\n"));
        QCOMPARE(readFile(path("compile/staged.txt")), QByteArray("staged\n"));
    }

    // A grading's job slot names the id its programs run as; the working
    // folder is handed to that id while they run, and back afterwards.
    void theFallbackRunsAsTheIdGiven()
    {
        // Root is needed for the fallback to switch to another id.
        if (::geteuid() != 0)
            QSKIP("the fallback changes ids as root only");
        const QString folder = path("compile");
        QVERIFY(QDir().mkpath(folder));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(tarnwell::contract::sandboxVariable,
            settings("fallback", { "workdir=" + folder, "runas=60077:60078" }));
        QScopedPointer<QProcess> interpreter(startScript(
            folder, { "id -u > uid.txt", "id -g > gid.txt", "id -G > groups.txt" }, environment));
        QVERIFY(interpreter->waitForFinished(120000));
        const QByteArray said = interpreter->readAllStandardError();
        QVERIFY2(said.isEmpty(), said.constData());
        QCOMPARE(readFile(path("compile/uid.txt")), QByteArray("60077\n"));
        QCOMPARE(readFile(path("compile/gid.txt")), QByteArray("60078\n"));
        // id -G prints only the given group, so supplementary groups were cleared.
        QCOMPARE(readFile(path("compile/groups.txt")), QByteArray("60078\n"));
        struct stat owner;
        QVERIFY(::stat(QFile::encodeName(folder).constData(), &owner) == 0);
        // After the run the folder belongs again to this process's user and group.
        QCOMPARE(owner.st_uid, ::geteuid());
        QCOMPARE(owner.st_gid, ::getegid());
    }

    // As root on cgroup v1 the first program's sandbox is built as
    // tarnwell-cmd starts, before the script comes: the work folder the
    // program gets must still be the one there when it comes.
    void theFirstSandboxTakesTheFolderOfItsTime()
    {
        if (::geteuid() != 0 || ownMemoryGroupFolder().isEmpty())
            QSKIP("the sandbox is built ahead as root on cgroup v1 only");

        const QString folder = path("work");
        QVERIFY(QDir().mkpath(folder));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(tarnwell::contract::sandboxVariable,
            settings("auto", { "workdir=" + folder, "keep=A.exe" }));
        QScopedPointer<QProcess> interpreter(new QProcess);
        interpreter->setWorkingDirectory(m_dir->path());
        interpreter->setProcessEnvironment(environment);
        interpreter->start(QStringLiteral(TARNWELL_CMD), QStringList());
        QVERIFY(interpreter->waitForStarted());
        // Its init stands ready once tarnwell-cmd has a child.
        const QString tasks = QStringLiteral("/proc/%1/task").arg(interpreter->processId());
        const auto hasChild = [&] {
            QDirIterator task(tasks, QDir::Dirs | QDir::NoDotAndDotDot);
            while (task.hasNext()) {
                if (!readFile(task.next() + QStringLiteral("/children")).trimmed().isEmpty())
                    return true;
            }
            return false;
        };
        // Waits up to 60 seconds for tarnwell-cmd's first child.
        QTRY_VERIFY_WITH_TIMEOUT(hasChild(), 60000);

        // The work folder is replaced by a new one after the sandbox exists; in.txt is only in the
        // new one.
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeFile(folder + "/in.txt", "fresh\n"));
        // The script arrives only now, once the sandbox was built ahead of it.
        interpreter->write(scriptText({ "cat in.txt > out.txt" }));
        QVERIFY(interpreter->waitForFinished(120000));
        const QByteArray said = interpreter->readAllStandardError();
        QVERIFY2(said.isEmpty(), said.constData());
        // out.txt is read from the folder tarnwell-cmd was started in, while in.txt exists only in
        // the recreated work folder.
        QCOMPARE(readFile(path("out.txt")), QByteArray("fresh\n"));
    }

    void wallLimitEndsTheWholeSandbox_data() { bothModes(); }

    void wallLimitEndsTheWholeSandbox()
    {
        QFETCH(QString, mode);
        // The fixture is run as nobody with a 1.5-second wall limit; it must be ended by SIGKILL,
        // with nothing left behind.
        const Outcome outcome = run(
            { "./A.exe forkbombwait > out.txt" }, settings(mode), QString(nobody), "wall=1.5");
        QVERIFY(outcome.finished);
        QCOMPARE(processesStartingWith(programPrefix()), 0);
        QCOMPARE(outcome.reports.size(), 1);
        QCOMPARE(outcome.reports.first().level, tarnwell::contract::signalBase + SIGKILL);
        QVERIFY(outcome.reports.first().timedOut);
    }

    // A busy loop cut off at the limit: its processor time is reported, not
    // lost with the namespace (a child's too, whose parent never reaps it).
    void busyLoopAtTheLimitKeepsItsTime_data() { bothModes(); }

    void busyLoopAtTheLimitKeepsItsTime()
    {
        QFETCH(QString, mode);
        // The time limit ends it once it has computed its second, however
        // long a loaded machine makes that take; the wall clock never does.
        const Outcome outcome
            = run({ "./A.exe spin > out.txt" }, settings(mode), QString(nobody), "time=1 wall=100");
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.reports.size(), 1);
        const Report &report = outcome.reports.first();
        QVERIFY(report.timedOut);
        QVERIFY(report.endedBy != tarnwell::EndedBy::WallClock);
        QCOMPARE(report.sandbox, expectedMode(mode));
        // Clock ticks and the moment it was read leave a little to spare.
        QVERIFY2(report.cpuMs >= 900,
            qPrintable(QStringLiteral("cpu %1 ms of %2 ms").arg(report.cpuMs).arg(report.wallMs)));
    }

    // The time limit counts what the program did: its CPU time, and its
    // elapsed time less what it waited for a processor. A busy machine
    // makes neither grow; a program that sleeps is still ended, by the time
    // limit and long before the wall-clock backstop.
    void timeLimitCountsWhatTheProgramDid_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<bool>("timedOut");
        QTest::addColumn<int>("endedBy");

        // The endedBy column holds an EndedBy value as an int, or -1 for any of three.
        const int none = int(tarnwell::EndedBy::None);
        const int active = int(tarnwell::EndedBy::ActiveTime);
        for (const char *mode : { "auto", "fallback" }) {
            const QByteArray name = mode == QByteArray("auto") ? "namespaces" : mode;
            // Under a 2-second limit, 600 ms of CPU must never time out, even with the machine
            // loaded.
            QTest::addRow("%s, 0.6 s of CPU on a loaded machine", name.constData())
                << mode << QByteArray("./A.exe compute 600") << true << false << none;
            QTest::addRow("%s, 0.6 s of CPU", name.constData())
                << mode << QByteArray("./A.exe compute 600") << false << false << none;
            // 3000 ms of CPU exceeds the limit; which limit reports first is not fixed.
            QTest::addRow("%s, 3 s of CPU", name.constData())
                << mode << QByteArray("./A.exe compute 3000") << false << true << -1;
            // A sleeper uses almost no CPU, so it must be ended by the active time.
            QTest::addRow("%s, sleeping", name.constData())
                << mode << QByteArray("./A.exe sleep") << false << true << active;
        }
    }

    void timeLimitCountsWhatTheProgramDid()
    {
        QFETCH(QString, mode);
        QFETCH(QByteArray, line);
        QFETCH(bool, loaded);
        QFETCH(bool, timedOut);
        QFETCH(int, endedBy); // below 0: the CPU time or the time less waits, whichever came first

        // The load runs only for loaded rows and is ended right after the run, so it touches no
        // check or later test.
        std::unique_ptr<ProcessorLoad> load;
        if (loaded) {
            load = std::make_unique<ProcessorLoad>();
            QVERIFY(load->started());
        }
        const Outcome outcome
            = run({ line + " > out.txt" }, settings(mode), QString(), "time=2 wall=5");
        load.reset();
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.reports.size(), 1);
        const Report &report = outcome.reports.first();
        // The whole report, formatted, serves as the failure message.
        const QByteArray said = QByteArray::fromStdString(tarnwell::formatReport(report));
        QVERIFY2(report.timedOut == timedOut, said.constData());
        if (endedBy >= 0)
            QVERIFY2(int(report.endedBy) == endedBy, said.constData());
        else
            QVERIFY2(report.endedBy == tarnwell::EndedBy::CpuTime
                    || report.endedBy == tarnwell::EndedBy::ActiveTime
                    || report.endedBy == tarnwell::EndedBy::WallClock,
                said.constData());
        // A timed-out run ends by SIGKILL; every other row exits with 0.
        QCOMPARE(report.level, timedOut ? tarnwell::contract::signalBase + SIGKILL : 0);
        // Where the kernel keeps the scheduler's figures, the waits come along.
        if (QFile::exists(QStringLiteral("/proc/self/schedstat")) && timedOut)
            QVERIFY2(report.waitedMs.has_value(), said.constData());
    }

    // Memory is of the whole run: children, memfd files and SysV segments
    // count, each of them under the per-process limit, together over 64 MiB.
    void memoryIsOfTheWholeRun_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<QByteArray>("limits");
        // This machine has cgroup v1, which root may use; nobody may not, and
        // then the namespace's init counts. cgroup v2 cannot be tried here.
        for (const char *kind : { "fork", "memfd", "shm" }) {
            QTest::addRow("namespaces, cgroup v1, %s", kind)
                << "auto" << QString() << QByteArray(kind) << QByteArray("cgroup1");
            QTest::addRow("fallback, cgroup v1, %s", kind)
                << "fallback" << QString() << QByteArray(kind) << QByteArray("cgroup1");
            QTest::addRow("namespaces, counted by the sandbox, %s", kind)
                << "auto" << QString(nobody) << QByteArray(kind) << QByteArray("counted");
        }
    }

    void memoryIsOfTheWholeRun()
    {
        QFETCH(QString, mode);
        QFETCH(QString, user);
        QFETCH(QByteArray, kind);
        QFETCH(QByteArray, limits);
        // The memory and address-space limits are both 67108864 bytes (64 MiB); the process limit
        // is 64 and the wall limit 30 seconds.
        const Outcome outcome = run({ "./A.exe hog " + kind + " > out.txt" }, settings(mode), user,
            "memory=67108864 as=67108864 nproc=64 wall=30");
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.reports.size(), 1);
        const Report &report = outcome.reports.first();
        // report.limits names the way memory was counted: "cgroup1", or "counted" when nobody may
        // not use cgroup v1.
        QCOMPARE(QByteArray::fromStdString(report.limits), limits);
        const QByteArray said = readFile(path("out.txt"));
        QVERIFY2(report.level != 0, said.constData());
        // At least what it held (a killed hog says nothing: then what the limit let it take).
        const int held = said.startsWith("held ") ? said.mid(5).trimmed().toInt() : 2;
        // The peak must reach N × 24 × 1024 KiB; for example, 2 gives 49152 KiB.
        QVERIFY2(report.peakKib >= held * 24 * 1024,
            qPrintable(QString::number(report.peakKib) + " KiB, " + said));
    }

    // Each program of a script has a control group of its own: the memory a
    // first one held is not the second one's peak.
    void eachRunHasAGroupOfItsOwn_data() { bothModes(); }

    void eachRunHasAGroupOfItsOwn()
    {
        QFETCH(QString, mode);
        // With 128 MiB for the run the hog holds 4, so its peak must reach 98304 KiB.
        const Outcome outcome = run({ "./A.exe hog fork > first.txt", "./A.exe exit 0" },
            settings(mode), QString(), "memory=134217728 as=67108864 nproc=64 wall=30");
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.reports.size(), 2);
        QCOMPARE(readFile(path("first.txt")), QByteArray("held 4\n"));
        for (const Report &report : outcome.reports)
            QCOMPARE(QByteArray::fromStdString(report.limits), QByteArray("cgroup1"));
        QVERIFY2(outcome.reports[0].peakKib >= 4 * 24 * 1024,
            qPrintable(QString::number(outcome.reports[0].peakKib)));
        // The second program's own group never saw the first's memory, so its peak stays under
        // 24576 KiB.
        QVERIFY2(outcome.reports[1].peakKib < 24 * 1024,
            qPrintable(QString::number(outcome.reports[1].peakKib)));
    }

    // Typed a line at a time, each program still runs alone in its group and
    // under its limit, whether its sandbox was built while we typed or not.
    void aLineAtATimeEachRunIsLimitedAlone_data() { bothModes(); }

    void aLineAtATimeEachRunIsLimitedAlone()
    {
        QFETCH(QString, mode);
        const QList<Report> reports
            = typeOneAtATime({ "./A.exe hog fork > first.txt", "./A.exe exit 0",
                                 "./A.exe hog fork > third.txt", "./A.exe exit 0" },
                settings(mode), "memory=67108864 as=67108864 nproc=64 wall=30");
        // One report per typed line, four in all.
        QCOMPARE(reports.size(), 4);
        for (int i = 0; i < reports.size(); ++i) {
            const Report &report = reports.at(i);
            QCOMPARE(report.sandbox, expectedMode(mode));
            QCOMPARE(QByteArray::fromStdString(report.limits), QByteArray("cgroup1"));
            // The lines at even indices are the hogs: under 64 MiB they are ended with a non-zero
            // level and a peak of at least 49152 KiB; the exits finish at 0, under 24576 KiB.
            const bool hog = i % 2 == 0;
            QVERIFY2(hog ? report.level != 0 : report.level == 0, qPrintable(QString::number(i)));
            QVERIFY2(hog ? report.peakKib >= 2 * 24 * 1024 : report.peakKib < 24 * 1024,
                qPrintable(QString::number(report.peakKib)));
        }
    }

    // A group stays behind its tarnwell-cmd (a thread of it may still have
    // been in it); the next start removes it, and never another's in use.
    void groupsLeftBehindDoNotPileUp()
    {
        const QString memoryGroups = ownMemoryGroupFolder();
        if (memoryGroups.isEmpty())
            QSKIP("no cgroup v1 memory hierarchy here");
        QList<qint64> interpreters;
        for (int i = 0; i < 3; ++i) {
            // Three runs, one after another, with no report descriptor; each must exit with 0.
            QProcess *interpreter = start({ "./A.exe exit 0" }, settings("auto"), QString(), -1);
            interpreters << interpreter->processId();
            QVERIFY(interpreter->waitForFinished(120000));
            QCOMPARE(interpreter->exitCode(), 0);
        }
        const QStringList left
            = QDir(memoryGroups).entryList({ QStringLiteral("tarnwell-*") }, QDir::Dirs);
        // Only the first two ids are checked: their groups, named tarnwell-<pid>-..., must be
        // gone, while the last run's group may remain.
        for (qint64 gone : interpreters.mid(0, 2)) {
            const QString prefix = QStringLiteral("tarnwell-%1-").arg(gone);
            for (const QString &group : left)
                QVERIFY2(!group.startsWith(prefix), qPrintable(group));
        }
    }

    // New namespaces and the kernel's riskier interfaces are refused with
    // EPERM in both modes, and the program goes on; a plain fork still works.
    void refusedCallsFailWithEperm_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QByteArray>("call");
        QTest::addColumn<QByteArray>("result");
        // 23 refused calls; with fork as the allowed case, each mode gets 24 rows, 48 in all.
        const char *const refused[] = { "unshare user", "unshare mount", "unshare net",
            "clone user", "clone pid", "setns", "keyctl", "add_key", "request_key", "ptrace",
            "perf_event_open", "userfaultfd", "io_uring_setup", "io_uring_enter",
            "io_uring_register", "mount", "umount2", "pivot_root", "kexec_load", "bpf",
            "init_module", "finit_module", "open_by_handle_at" };
        for (const char *mode : { "auto", "fallback" }) {
            const char *name = QByteArray(mode) == "auto" ? "namespaces" : "fallback";
            for (const char *call : refused)
                QTest::addRow("%s, %s", name, call)
                    << mode << QByteArray(call) << QByteArray(std::strerror(EPERM));
            QTest::addRow("%s, fork", name) << mode << QByteArray("fork") << QByteArray("allowed");
        }
    }

    void refusedCallsFailWithEperm()
    {
        QFETCH(QString, mode);
        QFETCH(QByteArray, call);
        QFETCH(QByteArray, result);
        const Outcome outcome = run({ "./A.exe call \"" + call + "\" > out.txt" }, settings(mode));
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.reports.size(), 1);
        QCOMPARE(outcome.reports.first().sandbox, expectedMode(mode));
        QCOMPARE(outcome.reports.first().level, 0);
        // The fixture names the call and its result, then shows it went on.
        QCOMPARE(readFile(path("out.txt")), call + ": " + result + "\ncarried on\n");
    }

    // RLIMIT_NPROC counts every process of a user, and as nobody those of
    // other judgings too: with a control group only the run's own count.
    void othersProcessesDoNotCount_data() { bothModes(); }

    void othersProcessesDoNotCount()
    {
        QFETCH(QString, mode);
        // Someone else's 201 processes as nobody, more than this run's limit.
        QProcess others;
        others.setWorkingDirectory(m_dir->path());
        others.start(QStringLiteral("setpriv"),
            { QStringLiteral("--reuid=") + nobody, QStringLiteral("--regid=") + nobody,
                QStringLiteral("--clear-groups"), QStringLiteral("--"), path("A.exe"),
                QStringLiteral("forkbombwait") });
        QVERIFY2(others.waitForStarted(), qPrintable(others.errorString()));
        QByteArray said;
        // Output is gathered until a line ends, for at most 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT((said += others.readAllStandardOutput()).endsWith('\n'), 20000);
        QCOMPARE(said, QByteArray("ready 200\n"));

        // The run is made as this process's user; its level 0 shows that nobody's processes were
        // not counted.
        const Outcome outcome = run({ "./A.exe exit 0" }, settings(mode), QString(), "nproc=64");
        others.kill();
        others.waitForFinished();
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.reports.size(), 1);
        QCOMPARE(QByteArray::fromStdString(outcome.reports.first().limits), QByteArray("cgroup1"));
        QVERIFY2(outcome.reports.first().level == 0, outcome.standardError.constData());
    }

    // At the deadline tarnwell-cmd asks the namespace's init to end the run:
    // the init must hear it, whichever thread of ours started it.
    void theInitBlocksNoSignal()
    {
        // A 60-second wall limit, far beyond the test's length.
        QProcess *interpreter = start({ "./A.exe sleep > out.txt" }, settings("auto"), QString(),
            -1, "memory=67108864 nproc=64 wall=60");
        // The sleeper's line in out.txt shows it is running inside the namespaces.
        QTRY_VERIFY_WITH_TIMEOUT(readFile(path("out.txt")).endsWith('\n'), 20000);
        QByteArray children;
        const QString tasks = QStringLiteral("/proc/%1/task").arg(interpreter->processId());
        // Gathers children from every thread, since any of them may have started the init.
        for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            children += readFile(tasks + '/' + task + QStringLiteral("/children"));
        const QList<QByteArray> inits = children.simplified().split(' ');
        // Exactly one child: the namespace's init.
        QCOMPARE(inits.size(), 1);
        QByteArray blocked;
        for (const QByteArray &line :
            readFile(QStringLiteral("/proc/%1/status").arg(QString::fromLatin1(inits.first())))
                .split('\n')) {
            if (line.startsWith("SigBlk:"))
                blocked = line.mid(7).trimmed();
        }
        // All zeros in SigBlk means the init blocks no signal at all.
        QCOMPARE(blocked, QByteArray("0000000000000000"));
        interpreter->kill();
        QVERIFY(interpreter->waitForFinished());
    }

    void aKilledInterpreterTakesTheSandboxAlong()
    {
        QProcess *interpreter
            = start({ "./A.exe forkbombwait > out.txt" }, settings("auto"), QString(nobody), -1);
        Q_UNUSED(interpreter);
        QTRY_COMPARE_WITH_TIMEOUT(readFile(path("out.txt")), QByteArray("ready 200\n"), 20000);
        // The fork bomb's parent and its 200 children.
        QCOMPARE(processesStartingWith(programPrefix()), 201);
        // SIGKILL: tarnwell-cmd can clean nothing up itself; the kernel must.
        m_interpreters.first()->kill();
        QVERIFY(m_interpreters.first()->waitForFinished());
        // Retried until the kernel has ended the whole sandbox.
        QTRY_COMPARE(processesStartingWith(programPrefix()), 0);
    }

    // The window dies with SIGKILL: tarnwell-cmd dies with it, and so does what it ran.
    void aKilledWindowTakesEverythingAlong_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QByteArray>("arguments");
        QTest::addColumn<int>("running");

        // running is the number of fixture processes expected once its line is written.
        QTest::newRow("namespaces, a fork bomb") << "auto" << QByteArray("forkbombwait") << 201;
        QTest::newRow("fallback, a sleeper") << "fallback" << QByteArray("sleep") << 1;
        // Its setsid() children come to tarnwell-cmd, which ends them as it goes.
        QTest::newRow("fallback, a fork bomb") << "fallback" << QByteArray("forkbombwait") << 201;
    }

    void aKilledWindowTakesEverythingAlong()
    {
        QFETCH(QString, mode);
        QFETCH(QByteArray, arguments);
        QFETCH(int, running);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(tarnwell::contract::sandboxVariable, settings(mode));
        // The shell stands in for the window: it forks tarnwell-cmd rather than becoming it.
        QProcess *window = startScript(m_dir->path(), { "./A.exe " + arguments + " > out.txt" },
            environment, QStringLiteral("sh"),
            { QStringLiteral("-c"), QStringLiteral("\"$0\"; :"), QStringLiteral(TARNWELL_CMD) });
        m_interpreters << window;
        QTRY_VERIFY_WITH_TIMEOUT(readFile(path("out.txt")).endsWith('\n'), 20000);
        QCOMPARE(processesStartingWith(programPrefix()), running);
        const pid_t shell = static_cast<pid_t>(window->processId());
        // The shell's main thread must have exactly one child: tarnwell-cmd.
        const QList<QByteArray> children
            = readFile(QStringLiteral("/proc/%1/task/%1/children").arg(shell))
                  .simplified()
                  .split(' ');
        QCOMPARE(children.size(), 1);
        const pid_t interpreter = static_cast<pid_t>(children.first().toInt());
        QVERIFY(interpreter > 0);
        window->kill();
        QVERIFY(window->waitForFinished());
        // Retried until tarnwell-cmd has ended on its own, after its parent died.
        QTRY_VERIFY(isGone(interpreter));
        QTRY_COMPARE(processesStartingWith(programPrefix()), 0);
        // tarnwell-cmd was orphaned to us (we are a subreaper): reap it.
        killAll({ interpreter });
    }

    void fallsBackWhenASetupStepFails()
    {
        // A device cannot be covered like a folder: the set-up fails after the namespaces exist.
        const Outcome outcome
            = run({ "./A.exe exit 4", "./A.exe exit 5" }, settings("auto", { "hide=/dev/null" }));
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.reports.size(), 2);
        QCOMPARE(outcome.reports[0].level, 4);
        QCOMPARE(outcome.reports[0].sandbox, SandboxMode::Fallback);
        QCOMPARE(outcome.reports[1].level, 5);
        QCOMPARE(outcome.reports[1].sandbox, SandboxMode::Fallback);
        const QByteArray said
            = "tarnwell-cmd: sandbox: cannot hide /dev/null: " + QByteArray(std::strerror(ENOTDIR));
        QVERIFY2(outcome.standardError.contains(said), outcome.standardError.constData());
        // The failure is reported once, even though both programs fell back.
        QCOMPARE(outcome.standardError.count("sandbox:"), 1);
    }

    // A lab that requires the namespaces gets no silent fallback: the
    // program does not run, and its report says why.
    void requiredNamespacesAreNeverReplaced()
    {
        // mode=namespaces allows no fallback, and hide=/dev/null makes the setup fail.
        const Outcome outcome = run({ "./A.exe exit 0 > out.txt", "./A.exe exit 0 > out.txt" },
            settings("namespaces", { "hide=/dev/null" }));
        QVERIFY(outcome.finished);
        // A redirection may have created out.txt, but the program must not have written to it.
        QVERIFY(!QFile::exists(path("out.txt")) || readFile(path("out.txt")).isEmpty());
        QCOMPARE(outcome.reports.size(), 2);
        const QByteArray why = "the namespaces are required here and cannot be had: cannot hide "
                               "/dev/null: "
            + QByteArray(std::strerror(ENOTDIR));
        for (const Report &report : outcome.reports) {
            // Each program gets level 1 and the same reason, and none falls back.
            QCOMPARE(report.level, 1);
            QCOMPARE(QByteArray::fromStdString(report.internalError), why);
        }
        QVERIFY2(!outcome.standardError.contains("fallback"), outcome.standardError.constData());
    }

    // The init built ahead takes its program only with the files that join
    // the run's control group: without them it would run the program in
    // tarnwell-cmd's own group, with no limit of the run's.
    void aPreparedInitRunsNothingOutsideItsGroup_data()
    {
        QTest::addColumn<bool>("withGroup");
        QTest::newRow("handed its group") << true;
        QTest::newRow("handed no group") << false;
    }

    void aPreparedInitRunsNothingOutsideItsGroup()
    {
        using namespace tarnwell;
        QFETCH(bool, withGroup);
        RunGroup group;
        // The group is given 64 MiB and 64 processes; the test needs group.create to return
        // Version1.
        if (::geteuid() != 0 || group.create(64 << 20, 64) != RunGroup::Kind::Version1)
            QSKIP("needs root and cgroup v1");
        const SandboxPlan settings = planSandbox("mode=namespaces");
        ProgramStart shared;
        shared.syscallFilter = syscallFilter();
        // Builds the init ahead of time and returns its pid, a status descriptor and a socket for
        // handing it a program.
        const PreparedInit prepared = prepareInNamespaces(settings, shared, -1);
        QVERIFY(prepared.init > 0);
        // The descriptors are owned by these wrappers from here on.
        const FileDescriptor status(prepared.statusFd);
        const FileDescriptor socket(prepared.programSocket);

        const QByteArray fixture = TARNWELL_FIXTURE;
        // argv and envp are null-terminated arrays, as exec requires; the environment is empty.
        std::vector<char *> words = { const_cast<char *>(fixture.constData()),
            const_cast<char *>("exit"), const_cast<char *>("7"), nullptr };
        char *environment[] = { nullptr };
        const FileDescriptor executable(::open(TARNWELL_FIXTURE, O_RDONLY | O_CLOEXEC));
        const FileDescriptor null(::open("/dev/null", O_RDWR | O_CLOEXEC));
        int filterFailed[2];
        QCOMPARE(::pipe2(filterFailed, O_CLOEXEC), 0);
        const FileDescriptor filterRead(filterFailed[0]);
        const FileDescriptor filterWrite(filterFailed[1]);
        ProgramStart program;
        program.path = fixture.constData();
        program.argv = words.data();
        program.envp = environment;
        program.executableFd = executable.get();
        // Standard input, output and error are all /dev/null.
        program.fds[0] = program.fds[1] = program.fds[2] = null.get();
        program.filterFailedFd = filterWrite.get();
        std::vector<FileDescriptor> joinFiles;
        // Without a group, an empty list is handed over, which the init must refuse.
        if (withGroup)
            joinFiles = group.openJoinFiles();
        std::vector<int> handed;
        for (const FileDescriptor &file : joinFiles)
            handed.push_back(file.get());
        QVERIFY(handOver(socket.get(), program, handed));

        int ended = 0;
        // The init is reaped first; then its outcome is read from the status descriptor.
        QCOMPARE(::waitpid(prepared.init, &ended, 0), prepared.init);
        const InitOutcome outcome = readInitOutcome(status.get(), settings);
        if (withGroup) {
            QCOMPARE(int(outcome.kind), int(InitOutcome::Ended));
            QVERIFY(WIFEXITED(outcome.status));
            QCOMPARE(WEXITSTATUS(outcome.status), 7);
            // A peak above zero shows the program ran inside the group.
            QVERIFY(group.peakKib() > 0);
        } else {
            QCOMPARE(int(outcome.kind), int(InitOutcome::SetupFailed));
            QVERIFY2(outcome.failure.find("receive the program") != std::string::npos,
                outcome.failure.c_str());
            // A peak of zero shows that nothing ran in the group.
            QCOMPARE(group.peakKib(), std::int64_t(0));
        }
    }

    // A program that writes report lines into every descriptor of
    // tarnwell-cmd (or of the namespace's init) it can open through /proc.
    void reportsCannotBeForged_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("user");
        QTest::newRow("fallback, as root: the program runs as nobody") << "fallback" << QString();
        QTest::newRow("fallback, one user: tarnwell-cmd is undumpable")
            << "fallback" << QString(nobody);
        QTest::newRow("namespaces: the init is undumpable") << "auto" << QString(nobody);
    }

    void reportsCannotBeForged()
    {
        QFETCH(QString, mode);
        QFETCH(QString, user);
        const Outcome outcome = run({ "./A.exe forge > out.txt" }, settings(mode), user);
        QVERIFY(outcome.finished);
        QVERIFY2(outcome.reportsRead, outcome.standardError.constData());
        // The fixture's count of the forgeries it got through.
        QCOMPARE(readFile(path("out.txt")), QByteArray("forged 0\n"));
        QCOMPARE(outcome.reports.size(), 1);
        // Only the genuine report remains, with the fixture's own exit level of 3.
        QCOMPARE(outcome.reports.first().level, 3);
        QCOMPARE(outcome.reports.first().sandbox, expectedMode(mode));
    }

    // Paths are exact: a folder whose name ends in a blank is hidden, not
    // its namesake without one; a folder that cannot be hidden stops the run.
    void foldersToHideAreExact_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("namespaces") << "auto";
        QTest::newRow("required namespaces") << "namespaces";
    }

    void foldersToHideAreExact()
    {
        QFETCH(QString, mode);
        // Both names exist, but the secret is only in the folder whose name ends in a blank.
        QVERIFY(QDir().mkpath(path("data ")));
        QVERIFY(QDir().mkpath(path("data")));
        QVERIFY(writeFile(path("data /secret.txt"), "secret\n"));
        const Outcome hidden
            = run({ "./A.exe read \"" + path("data /secret.txt").toUtf8() + "\" > out.txt" },
                settings(mode, { "hide=" + path("data ") }));
        QVERIFY(hidden.finished);
        QCOMPARE(hidden.reports.size(), 1);
        QCOMPARE(hidden.reports.first().sandbox, SandboxMode::Namespaces);
        QCOMPARE(readFile(path("out.txt")),
            QByteArray("unreadable: ") + QByteArray(std::strerror(ENOENT)) + "\n");

        // Removed so that a stale out.txt cannot pass the final check.
        QFile::remove(path("out.txt"));
        // A relative path is refused in both modes: the run stops instead of falling back.
        const Outcome refused
            = run({ "./A.exe exit 0 > out.txt" }, settings(mode, { "hide=data" }));
        QVERIFY(refused.finished);
        QCOMPARE(refused.reports.size(), 1);
        QCOMPARE(QByteArray::fromStdString(refused.reports.first().internalError),
            QByteArray("TARNWELL_SANDBOX: cannot hide 'data': not an absolute path"));
        // The program did not run, so out.txt holds nothing.
        QCOMPARE(readFile(path("out.txt")), QByteArray());
    }

    void badSettingsAreNamed_data()
    {
        QTest::addColumn<QString>("sandbox");
        QTest::addColumn<QByteArray>("message");

        // Each bad setting is ignored with a named message, and the program still runs.
        QTest::newRow("unknown key")
            << "colour=blue" << QByteArray("ignoring 'colour=blue': unknown key");
        QTest::newRow("unknown mode")
            << "mode=strict"
            << QByteArray("ignoring 'mode=strict': the mode is auto, namespaces or fallback");
        QTest::newRow("relative folder")
            << "rundir=data" << QByteArray("ignoring 'rundir=data': not an absolute path");
    }

    void badSettingsAreNamed()
    {
        QFETCH(QString, sandbox);
        QFETCH(QByteArray, message);
        const Outcome outcome = run({ "./A.exe exit 0" }, sandbox);
        QVERIFY(outcome.finished);
        QVERIFY2(outcome.standardError.contains("TARNWELL_SANDBOX: " + message),
            outcome.standardError.constData());
        QCOMPARE(outcome.reports.size(), 1);
    }

    void oddFilesDoNotBlockRedirections_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("reason");
        QTest::addColumn<bool>("withPipeFolder");

        const QByteArray fifo("not a regular file (a FIFO)");
        QTest::newRow("input from a FIFO")
            << "fifo" << QByteArray("./A.exe < odd") << fifo << false;
        QTest::newRow("output to a FIFO") << "fifo" << QByteArray("./A.exe > odd") << fifo << false;
        QTest::newRow("output to a FIFO, appending")
            << "fifo" << QByteArray("./A.exe >> odd") << fifo << false;
        // A pipe folder opens FIFOs in that folder only.
        QTest::newRow("input from a FIFO beside the pipe folder")
            << "fifo" << QByteArray("./A.exe < odd") << fifo << true;
        QTest::newRow("output to a FIFO beside the pipe folder")
            << "fifo" << QByteArray("./A.exe > odd") << fifo << true;
        QTest::newRow("input through a link to /dev/zero")
            << "zero" << QByteArray("./A.exe < odd") << QByteArray("a symbolic link, not followed")
            << false;
        QTest::newRow("output through a link")
            << "link" << QByteArray("./A.exe > odd") << QByteArray("a symbolic link, not followed")
            << false;
        QTest::newRow("output to a folder") << "folder" << QByteArray("./A.exe > odd")
                                            << QByteArray(std::strerror(EISDIR)) << false;
    }

    void oddFilesDoNotBlockRedirections()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, reason);
        QFETCH(bool, withPipeFolder);

        if (withPipeFolder) {
            QVERIFY(QDir().mkpath(path("pipes")));
            // Set in this process's environment, which tarnwell-cmd inherits through the system
            // environment used by run().
            qputenv(tarnwell::contract::pipeFolderVariable, path("pipes").toLocal8Bit());
        }
        // The guard unsets the variable on every return, including after a failed check.
        const auto unsetPipeFolder
            = qScopeGuard([] { qunsetenv(tarnwell::contract::pipeFolderVariable); });
        const QByteArray odd = path("odd").toLocal8Bit();
        // kind picks what odd is: a FIFO, a link to /dev/zero, a link to input.txt, or a folder.
        if (kind == "fifo")
            QCOMPARE(::mkfifo(odd.constData(), 0600), 0);
        else if (kind == "zero")
            QVERIFY(QFile::link("/dev/zero", path("odd")));
        else if (kind == "link")
            QVERIFY(QFile::link(path("input.txt"), path("odd")));
        else
            QVERIFY(QDir().mkpath(path("odd")));
        // The second line writes a file named after the level the first one left.
        const Outcome outcome = run({ line, "@echo nul > level%ERRORLEVEL%" }, settings("auto"));
        QVERIFY(outcome.finished);
        // A redirection that fails leaves level 1.
        QVERIFY(QFile::exists(path("level1")));
        // No program ran, so there is no report at all.
        QVERIFY(outcome.reports.isEmpty());
        QVERIFY2(outcome.standardError.contains("tarnwell-cmd: odd: " + reason),
            outcome.standardError.constData());
        // The link row points at input.txt, which must remain untouched.
        QCOMPARE(readFile(path("input.txt")), QByteArray("3 4\n"));
    }
};

// Runs the tests without a GUI application object; the .moc include is needed for the Q_OBJECT
// class declared in this .cpp.
QTEST_GUILESS_MAIN(TestSandbox)
#include "tst_sandbox.moc"
