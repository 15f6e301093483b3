#include "workspace.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// A judge killed with SIGKILL in the middle of each step leaves nothing of
// ours running, in either sandbox mode: the real tarnwell-judge, real gcc,
// real validators. This test is the subreaper of everything it starts, so
// whatever outlives the judge comes to it and is seen here, not lost to
// the machine's init.
class tst_KilledJudge : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void nothingOfOursIsLeft_data();
    void nothingOfOursIsLeft();
    void cleanup();

private:
    QTemporaryDir sources;
    // Where the killed judge makes its work folder, which it cannot remove.
    QTemporaryDir scratch;
};

namespace {

struct Process
{
    pid_t pid = 0;
    pid_t parent = 0;
    char state = '?';
    QByteArray name;
};

QVector<Process> processes()
{
    QVector<Process> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const int open = line.indexOf('(');
        const int close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (open < 0 || close < open || fields.size() < 2)
            continue;
        found.push_back({ pid, pid_t(fields.at(1).toInt()), fields.at(0).at(0),
            line.mid(open + 1, close - open - 1) });
    }
    return found;
}

// Every process below this test, living or not yet reaped.
QVector<Process> descendants()
{
    const QVector<Process> all = processes();
    QVector<Process> below;
    QVector<pid_t> parents { ::getpid() };
    for (int at = 0; at < parents.size(); ++at) {
        for (const Process &process : all) {
            if (process.parent == parents.at(at)) {
                below << process;
                parents << process.pid;
            }
        }
    }
    return below;
}

// What is still running below us; what has ended and came to us is reaped.
QStringList stillRunning()
{
    QStringList running;
    for (const Process &process : descendants()) {
        if (process.state == 'Z' && process.parent == ::getpid())
            ::waitpid(process.pid, nullptr, WNOHANG);
        else if (process.state != 'Z')
            running << QStringLiteral("%1 %2")
                           .arg(process.pid)
                           .arg(QString::fromLocal8Bit(process.name));
    }
    return running;
}

bool allRunning(const QStringList &names)
{
    const QVector<Process> below = descendants();
    return std::all_of(names.cbegin(), names.cend(), [&](const QString &name) {
        return std::any_of(below.cbegin(), below.cend(), [&](const Process &process) {
            return process.state != 'Z' && QString::fromLocal8Bit(process.name) == name;
        });
    });
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray fixture(const QString &name)
{
    QFile file(
        Workspace::sourceTree() + QStringLiteral("/tests/problems/fixtures/validators/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Sources that keep each step busy long after the kill (each bounds its own
// time), and a set with a validator that waits and an interactive one.
void tst_KilledJudge::initTestCase()
{
    QVERIFY(sources.isValid());
    QVERIFY2(::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0, std::strerror(errno));
    QByteArray heavy = "static const int big[] = {";
    for (int index = 0; index < 400000; ++index)
        heavy += QByteArray::number(index % 997) + ',';
    heavy += "};\nint main(void){return big[3];}\n";
    const QString set = sources.filePath(QStringLiteral("set"));
    QVERIFY(writeFile(sources.filePath(QStringLiteral("heavy.c")), heavy));
    QVERIFY(writeFile(sources.filePath(QStringLiteral("forks.c")),
        "#include <unistd.h>\nint main(void){alarm(30);if(fork()==0){setsid();alarm(30);}"
        "for(;;);}\n"));
    QVERIFY(writeFile(sources.filePath(QStringLiteral("hang.c")),
        "#include <stdio.h>\nint main(void){puts(\"hang\");return 0;}\n"));
    QVERIFY(writeFile(sources.filePath(QStringLiteral("silent.c")),
        "#include <stdio.h>\n#include <unistd.h>\n"
        "int main(void){alarm(30);long n;if(scanf(\"%ld\",&n)!=1)return 1;for(;;);}\n"));
    QVERIFY(writeFile(set + QStringLiteral("/problems.yaml"),
        "- id: checked\n  label: A\n- id: asked\n  label: B\n"));
    QVERIFY(writeFile(set + QStringLiteral("/checked/problem.yaml"),
        "name: Checked\nvalidation: custom\nlimits: {validation_time: 30}\n"));
    QVERIFY(writeFile(set + QStringLiteral("/checked/data/test_group.yaml"),
        "output_validator_args: [mode, strict]\n"));
    QVERIFY(writeFile(set + QStringLiteral("/checked/output_validators/check/check.c"),
        fixture(QStringLiteral("check.c"))));
    QVERIFY(writeFile(set + QStringLiteral("/asked/problem.yaml"),
        "name: Asked\nvalidation: custom interactive\n"
        "limits: {time_limit: 20, validation_time: 10}\n"));
    QVERIFY(writeFile(set + QStringLiteral("/asked/output_validators/ask/ask.c"),
        fixture(QStringLiteral("ask.c"))));
    for (const QString &problem : { QStringLiteral("checked"), QStringLiteral("asked") }) {
        QVERIFY(writeFile(
            set + QLatin1Char('/') + problem + QStringLiteral("/data/sample/1.in"), "1\n"));
        QVERIFY(writeFile(
            set + QLatin1Char('/') + problem + QStringLiteral("/data/sample/1.ans"), "2\n"));
    }
    QProcess seal;
    seal.start(QStringLiteral(TARNWELL_JUDGE), { QStringLiteral("seal"), set });
    QVERIFY2(seal.waitForFinished(60000), qPrintable(seal.errorString()));
    QCOMPARE(seal.exitCode(), 0);
}

void tst_KilledJudge::nothingOfOursIsLeft_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("problem"); // of the set; empty: built-in
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("busy"); // what runs when the judge is killed

    for (const QString &mode : { QStringLiteral("namespaces"), QStringLiteral("fallback") }) {
        const auto row = [&](const char *phase) -> QTestData & {
            return QTest::newRow(qPrintable(mode + QStringLiteral(": ") + phase)) << mode;
        };
        row("the compile") << QString() << "heavy.c" << QStringList { "cc1" };
        row("the run, with a child in a session of its own")
            << QString() << "forks.c" << QStringList { "program" };
        row("the validator's check") << "A"
                                     << "hang.c" << QStringList { "validator" };
        row("an interactive exchange") << "B"
                                       << "silent.c" << QStringList { "program", "validator" };
    }
}

void tst_KilledJudge::nothingOfOursIsLeft()
{
    QFETCH(QString, mode);
    QFETCH(QString, problem);
    QFETCH(QString, source);
    QFETCH(QStringList, busy);

    QStringList arguments { QStringLiteral("--sandbox"), mode };
    if (!problem.isEmpty())
        arguments << QStringLiteral("--set") << sources.filePath(QStringLiteral("set"))
                  << QStringLiteral("--problem") << problem;
    arguments << sources.filePath(source);
    QProcess judge;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), scratch.path());
    judge.setProcessEnvironment(environment);
    judge.setWorkingDirectory(Workspace::sourceTree());
    judge.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    judge.start(QStringLiteral(TARNWELL_JUDGE), arguments);
    QVERIFY2(judge.waitForStarted(), qPrintable(judge.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(allRunning(busy), 120000);
    QVERIFY(judge.state() == QProcess::Running);
    judge.kill();
    QVERIFY(judge.waitForFinished());
    QTRY_COMPARE(stillRunning(), QStringList());
}

// Whatever a failed row left is ended here, so that the next starts clean.
void tst_KilledJudge::cleanup()
{
    for (const Process &process : descendants()) {
        if (process.state != 'Z')
            ::kill(process.pid, SIGKILL);
    }
    QTRY_COMPARE(stillRunning(), QStringList());
}

QTEST_GUILESS_MAIN(tst_KilledJudge)
#include "tst_killedjudge.moc"
