#include "fulldisk.h"
#include "judge/judging.h"
#include "problems/problemset.h"
#include "setfolder.h"

#include <QtTest>

#include <memory>
#include <optional>

Q_DECLARE_METATYPE(NotJudged)

// A work folder on a real, nearly full disk (a small tmpfs): a correct
// program whose output the disk cuts is not judged, never Wrong Answer,
// and a compile or a package's own validator that fails for want of room
// says the disk is full instead of blaming the source or the package. In
// both sandbox modes: the output lands in the work folder either way.
class tst_FullDisk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void correctProgram_data();
    void correctProgram();
    void compileOnFullDisk_data();
    void compileOnFullDisk();

private:
    Problem problem(const QString &id) const;

    SetFolder folder;
    ProblemSet set;
};

namespace {

// The answer to n: the numbers 1 to n, a line each; 20000 make about 110 KB.
QByteArray numbersUpTo(int n)
{
    QByteArray lines;
    for (int i = 1; i <= n; ++i)
        lines += QByteArray::number(i) + '\n';
    return lines;
}

const QByteArray countingProgram = "#include <stdio.h>\n"
                                   "int main(void){long n=0;if(scanf(\"%ld\",&n)!=1)return 1;"
                                   "for(long i=1;i<=n;++i)printf(\"%ld\\n\",i);return 0;}\n";

// Compares the output with the answer byte for byte, and says so in its
// feedback folder; a feedback it cannot write is a failure of its own.
const QByteArray comparingValidator
    = "#include <stdio.h>\n"
      "int main(int argc,char**argv){if(argc<4)return 5;"
      "FILE*answer=fopen(argv[2],\"r\");if(!answer)return 5;"
      "long same=0;int a,b;"
      "do{a=fgetc(answer);b=getchar();if(a!=b)return 43;++same;}while(a!=EOF);"
      "char path[4096];snprintf(path,sizeof path,\"%sjudgemessage.txt\",argv[3]);"
      "FILE*said=fopen(path,\"w\");if(!said)return 1;"
      "fprintf(said,\"%ld bytes alike\\n\",same);return fclose(said)==0?42:1;}\n";

// One test whose input is n.
Files countingPackage(const QString &id, int n, bool ownValidator)
{
    Files files { { id + QStringLiteral("/problem.yaml"),
                      ownValidator ? "name: Counting\nvalidation: custom\n" : "name: Counting\n" },
        { id + QStringLiteral("/data/sample/1.in"), QByteArray::number(n) + '\n' },
        { id + QStringLiteral("/data/sample/1.ans"), numbersUpTo(n) } };
    if (ownValidator)
        files.insert(
            id + QStringLiteral("/output_validators/compare/compare.c"), comparingValidator);
    return files;
}

Confinement sandboxed(const QString &mode)
{
    Confinement confinement;
    setSandboxMode(confinement, mode);
    return confinement;
}

// The compile of main.c in work, waited for.
std::optional<CompileResult> compile(
    Judging &judging, const QString &work, const Confinement &confinement)
{
    std::optional<CompileResult> compiled;
    QObject context;
    QObject::connect(&judging, &Judging::compiled, &context,
        [&](const CompileResult &result) { compiled = result; });
    CompileRequest request;
    request.buildDir = work;
    request.compilerPath = QStringLiteral("/usr/bin/gcc");
    request.flags = QStringLiteral("-std=c11");
    request.sourceName = QStringLiteral("main.c");
    request.exeName = QStringLiteral("main.exe");
    request.waitMilliseconds = 60000;
    request.confinement = confinement;
    judging.compile(request);
    if (!QTest::qWaitFor([&] { return compiled.has_value(); }, 120000))
        judging.cancel();
    return compiled;
}

// A judging of the compiled main.exe in work, waited for.
std::optional<Outcome> judge(
    Judging &judging, const QString &work, const Problem &problem, const Confinement &confinement)
{
    std::optional<Outcome> judged;
    QObject context;
    QObject::connect(
        &judging, &Judging::judged, &context, [&](const Outcome &outcome) { judged = outcome; });
    RunRequest request;
    request.workDir = work;
    request.exePath = work + QStringLiteral("/main.exe");
    request.problem = problem;
    request.resultName = QStringLiteral("result.txt");
    request.confinement = confinement;
    judging.judge(request);
    if (!QTest::qWaitFor([&] { return judged.has_value(); }, 240000))
        judging.cancel();
    return judged;
}

QString toldText(const Outcome &outcome)
{
    return outcome.message + QLatin1Char('\n') + outcome.reasons.join('\n');
}

bool writeSource(const QString &work)
{
    QFile source(work + QStringLiteral("/main.c"));
    return source.open(QIODevice::WriteOnly) && source.write(countingProgram) > 0 && source.flush();
}

const QString fullDiskWords
    = QStringLiteral("not judged: the disk holding the work folder is full (");

} // namespace

void tst_FullDisk::initTestCase()
{
    folder.write(countingPackage(QStringLiteral("plain"), 20000, false)
        + countingPackage(QStringLiteral("plainbig"), 400000, false)
        + countingPackage(QStringLiteral("validated"), 20000, true)
        + countingPackage(QStringLiteral("validatedbig"), 400000, true));
    folder.seal();
    set = loadProblemSet(folder.path());
    QVERIFY2(!set.refusal.refused(), qPrintable(set.refusal.message));
    QCOMPARE(set.problems.size(), 4);
}

Problem tst_FullDisk::problem(const QString &id) const
{
    for (const SetProblem &entry : set.problems) {
        if (QFileInfo(entry.folder).fileName() == id || entry.folder == id)
            return entry.problem;
    }
    return Problem();
}

void tst_FullDisk::correctProgram_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("package");
    QTest::addColumn<int>("leftKib"); // room left on the disk before the judging
    // Whether the judging with room comes first (the validator built then).
    QTest::addColumn<bool>("judgedWithRoomFirst");
    QTest::addColumn<bool>("mayBeAccepted");

    for (const QString &mode : { QStringLiteral("fallback"), QStringLiteral("namespaces") }) {
        for (const QString &package : { QStringLiteral("plain"), QStringLiteral("validated") }) {
            for (const int left : { 40, 80, 120 }) {
                QTest::addRow("%s, %s, %d KB left", qPrintable(mode), qPrintable(package), left)
                    << mode << package << left << true << true;
            }
            // About 2.7 MB of output on a disk with 1.5 MiB left: cut, for sure.
            QTest::addRow("%s, %s, output past the room", qPrintable(mode), qPrintable(package))
                << mode << package + QStringLiteral("big") << 1536 << true << false;
        }
        QTest::addRow("%s, validator built on the full disk", qPrintable(mode))
            << mode << QStringLiteral("validated") << 40 << false << false;
    }
}

// Never Wrong Answer, nor the package's fault: Accepted where the output
// fitted, else not judged for the disk.
void tst_FullDisk::correctProgram()
{
    QFETCH(QString, mode);
    QFETCH(QString, package);
    QFETCH(int, leftKib);
    QFETCH(bool, judgedWithRoomFirst);
    QFETCH(bool, mayBeAccepted);

    FullDisk disk(QStringLiteral("24m"));
    if (!disk.mounted())
        QSKIP(qPrintable(disk.why()));
    const QString work = disk.path() + QStringLiteral("/work");
    QVERIFY(QDir().mkpath(work));
    QVERIFY(writeSource(work));
    const Problem counting = problem(package);
    QVERIFY(!counting.tests.isEmpty());
    const Confinement confinement = sandboxed(mode);

    Judging judging;
    const std::optional<CompileResult> compiled = compile(judging, work, confinement);
    QVERIFY(compiled);
    QVERIFY2(compiled->compiled, qPrintable(compiled->cause + compiled->logLines.join('\n')));
    if (mode == QLatin1String("namespaces") && compiled->sandbox != QLatin1String("namespaces"))
        QSKIP("the namespace sandbox cannot be had here");
    if (judgedWithRoomFirst) {
        const std::optional<Outcome> roomy = judge(judging, work, counting, confinement);
        QVERIFY(roomy);
        QVERIFY2(roomy->accepted(), qPrintable(toldText(*roomy)));
        // The output it kept would make room as the next judging starts.
        QVERIFY(QFile::remove(work + QStringLiteral("/result.txt")));
    }

    QVERIFY(disk.fill(qint64(leftKib) * 1024));
    const std::optional<Outcome> outcome = judge(judging, work, counting, confinement);
    QVERIFY(outcome);
    const QString told = toldText(*outcome);
    if (mayBeAccepted && outcome->accepted())
        return;
    QVERIFY2(outcome->notJudged == NotJudged::DiskFull, qPrintable(told));
    QVERIFY2(outcome->message.startsWith(fullDiskWords), qPrintable(told));
    QVERIFY2(!told.contains(QLatin1String("validator")), qPrintable(told));

    // With room again, the same judging comes to Accepted.
    disk.drain();
    const std::optional<Outcome> again = judge(judging, work, counting, confinement);
    QVERIFY(again);
    QVERIFY2(again->accepted(), qPrintable(toldText(*again)));
}

void tst_FullDisk::compileOnFullDisk_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("fallback") << QStringLiteral("fallback");
    QTest::newRow("namespaces") << QStringLiteral("namespaces");
}

// A compiler that cannot write its program is no Compilation Error.
void tst_FullDisk::compileOnFullDisk()
{
    QFETCH(QString, mode);

    FullDisk disk(QStringLiteral("8m"));
    if (!disk.mounted())
        QSKIP(qPrintable(disk.why()));
    const QString work = disk.path() + QStringLiteral("/work");
    QVERIFY(QDir().mkpath(work));
    QVERIFY(writeSource(work));
    QVERIFY(disk.fill(4 * 1024));

    Judging judging;
    const std::optional<CompileResult> compiled = compile(judging, work, sandboxed(mode));
    QVERIFY(compiled);
    QVERIFY2(!compiled->compiled, "a program was built on a full disk");
    if (compiled->notJudged == NotJudged::JudgeFailed && mode == QLatin1String("namespaces")
        && compiled->cause.contains(QLatin1String("namespaces are required")))
        QSKIP("the namespace sandbox cannot be had here");
    QVERIFY2(compiled->notJudged == NotJudged::DiskFull,
        qPrintable(compiled->cause + QLatin1Char('\n') + compiled->logLines.join('\n')));
    const Outcome outcome = compileNotJudged(*compiled);
    QVERIFY2(outcome.message.startsWith(fullDiskWords), qPrintable(outcome.message));
    QVERIFY2(outcome.cause.contains(work), qPrintable(outcome.cause));
}

QTEST_MAIN(tst_FullDisk)
#include "tst_fulldisk.moc"
