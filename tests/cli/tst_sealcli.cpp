#include "hostiletext.h"
#include "fulldisk.h"
#include "problems/problemset.h"
#include "workspace.h"

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <sys/types.h>

// tarnwell-judge seal on a copy of the example set, as a teacher seals a
// set after the last change: the real program, the real set reader, and
// md5sum itself to check the seal's lines.
class tst_SealCli : public QObject
{
    Q_OBJECT

private slots:
    void sealedSetLoads();
    void refusesWhatItCannotSeal_data();
    void refusesWhatItCannotSeal();
    void needsOneSet();
    void hostileNamesSpelledOut_data();
    void hostileNamesSpelledOut();
    void fullDiskKeepsTheOldSeal();
};

namespace {

struct Run
{
    int status = -1;
    QString out;
    QString err;
};

Run run(const QString &program, const QStringList &arguments, const QString &folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    Run result;
    if (!process.waitForFinished(120000)) {
        result.err = process.errorString();
        return result;
    }
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

Run seal(const QStringList &arguments)
{
    return run(QStringLiteral(TARNWELL_JUDGE), QStringList { QStringLiteral("seal") } + arguments,
        Workspace::sourceTree());
}

bool copyTree(const QString &from, const QString &to)
{
    QDirIterator files(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString source = files.next();
        const QString target = to + source.mid(from.size());
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(source, target))
            return false;
    }
    return true;
}

QString labSet(const QTemporaryDir &dir)
{
    const QString set = dir.path() + QStringLiteral("/lab7");
    return copyTree(Workspace::sourceTree() + QStringLiteral("/examples/lab7"), set) ? set
                                                                                     : QString();
}

QStringList problemRefusals(const ProblemSet &set)
{
    QStringList refusals;
    if (set.refusal.refused())
        refusals << set.refusal.message;
    for (const SetProblem &entry : set.problems) {
        if (entry.refusal.refused())
            refusals << entry.refusal.message;
    }
    return refusals;
}

} // namespace

// A set changed after its last seal is refused; sealed again, every
// problem loads, md5sum agrees with every line, and no temporary file is
// left beside the seal.
void tst_SealCli::sealedSetLoads()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString set = labSet(dir);
    QVERIFY(!set.isEmpty());
    QFile statement(set + QStringLiteral("/addtwo/problem_statement/problem.en.md"));
    QVERIFY(statement.open(QIODevice::Append));
    QVERIFY(statement.write("\nOne more line.\n") > 0);
    statement.close();
    // md5sum escapes a name holding a backslash or a line break.
    QFile odd(set + QStringLiteral("/notes/back\\slash\nand break.txt"));
    QVERIFY(QDir().mkpath(set + QStringLiteral("/notes")));
    QVERIFY(odd.open(QIODevice::WriteOnly));
    QVERIFY(odd.write("not a problem\n") > 0);
    odd.close();
    const ProblemSet before = loadProblemSet(set);
    QVERIFY2(!problemRefusals(before).isEmpty(), "a changed set must fail its old seal");

    const Run sealed = seal({ set });
    QVERIFY2(sealed.status == 0, qPrintable(sealed.err));
    QVERIFY2(sealed.err.isEmpty(), qPrintable(sealed.err));
    QVERIFY2(sealed.out.contains(set + QStringLiteral("/MD5SUMS")), qPrintable(sealed.out));

    const ProblemSet after = loadProblemSet(set);
    QVERIFY2(problemRefusals(after).isEmpty(), qPrintable(problemRefusals(after).join('\n')));
    QCOMPARE(after.problems.size(), before.problems.size());

    const Run checked = run(QStringLiteral("md5sum"),
        { QStringLiteral("-c"), QStringLiteral("--strict"), QStringLiteral("MD5SUMS") }, set);
    QVERIFY2(checked.status == 0, qPrintable(checked.out + checked.err));
    // Every file but the seal is listed, each once, as find names it.
    QStringList expected;
    QDirIterator files(set, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = QStringLiteral(".") + files.next().mid(set.size());
        if (path != QLatin1String("./MD5SUMS"))
            expected << path;
    }
    const QStringList lines = checked.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), expected.size());
    QCOMPARE(QDir(set).entryList({ QStringLiteral("MD5SUMS*") }, QDir::Files | QDir::Hidden),
        QStringList { QStringLiteral("MD5SUMS") });
}

void tst_SealCli::refusesWhatItCannotSeal_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("name"); // relative to the set, what the refusal names

    QTest::newRow("link to a file") << "file link"
                                    << "addtwo/data/sample/3.in";
    QTest::newRow("link to a folder") << "folder link"
                                      << "vowels/data/more";
    QTest::newRow("link leading out of the set") << "outside link"
                                                 << "reverse/passwd";
    QTest::newRow("FIFO") << "fifo"
                          << "guess/data/sample/pipe";
    QTest::newRow("seal that is a link") << "seal link"
                                         << "MD5SUMS";
}

// Nothing is followed and nothing is written: the old seal stays as it was.
void tst_SealCli::refusesWhatItCannotSeal()
{
    QFETCH(QString, what);
    QFETCH(QString, name);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString set = labSet(dir);
    QVERIFY(!set.isEmpty());
    const QString path = set + QLatin1Char('/') + name;
    const QByteArray oldSeal = Workspace::readFile(set + QStringLiteral("/MD5SUMS"));
    if (what == QLatin1String("file link")) {
        QVERIFY(QFile::link(QStringLiteral("1.in"), path));
    } else if (what == QLatin1String("folder link")) {
        QVERIFY(QFile::link(set + QStringLiteral("/vowels/data/sample"), path));
    } else if (what == QLatin1String("outside link")) {
        QVERIFY(QFile::link(QStringLiteral("/etc/passwd"), path));
    } else if (what == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        QVERIFY(QFile::rename(path, set + QStringLiteral("/seal.txt")));
        QVERIFY(QFile::link(QStringLiteral("seal.txt"), path));
    }

    const Run sealed = seal({ set });
    QCOMPARE(sealed.status, 2);
    QVERIFY(sealed.out.isEmpty());
    QVERIFY2(sealed.err.startsWith(QStringLiteral("tarnwell-judge: ") + path + QLatin1Char(':')),
        qPrintable(sealed.err));
    QCOMPARE(Workspace::readFile(set + QStringLiteral("/MD5SUMS")), oldSeal);
    QCOMPARE(QDir(set).entryList({ QStringLiteral("MD5SUMS.*") }, QDir::Files | QDir::Hidden),
        QStringList());
}

void tst_SealCli::needsOneSet()
{
    const Run none = seal({});
    QCOMPARE(none.status, 2);
    QVERIFY2(none.err.contains(QStringLiteral("seal needs the folder of one problem set")),
        qPrintable(none.err));
    const Run missing = seal({ QStringLiteral("no-such-set") });
    QCOMPARE(missing.status, 2);
    QVERIFY2(missing.err.contains(QStringLiteral("no-such-set")), qPrintable(missing.err));
}

void tst_SealCli::hostileNamesSpelledOut_data()
{
    addHostileRows();
}

// The set's folder, in the line that says where the seal went, and a file
// seal refuses are named spelled out.
void tst_SealCli::hostileNamesSpelledOut()
{
    QFETCH(QString, raw);
    QFETCH(QString, spelled);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString set = dir.path() + QStringLiteral("/lab") + raw;
    QVERIFY(copyTree(Workspace::sourceTree() + QStringLiteral("/examples/lab7"), set));
    const QString shownSet = dir.path() + QStringLiteral("/lab") + spelled;

    const Run sealed = seal({ set });
    QVERIFY2(sealed.status == 0, qPrintable(sealed.err));
    QVERIFY2(controlCharacterIn(sealed.out).isEmpty(), qPrintable(sealed.out));
    QVERIFY2(sealed.out.endsWith(
                 QStringLiteral(" files sealed in ") + shownSet + QStringLiteral("/MD5SUMS\n")),
        qPrintable(sealed.out));

    const QString pipe = set + QStringLiteral("/p") + raw;
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const Run refused = seal({ set });
    QCOMPARE(refused.status, 2);
    QVERIFY2(controlCharacterIn(refused.err).isEmpty(), qPrintable(refused.err));
    QVERIFY2(refused.err.startsWith(QStringLiteral("tarnwell-judge: ") + shownSet
                 + QStringLiteral("/p") + spelled + QLatin1Char(':')),
        qPrintable(refused.err));
}

// On a full disk nothing is sealed: the old MD5SUMS stays byte for byte,
// and no temporary file is left beside it.
void tst_SealCli::fullDiskKeepsTheOldSeal()
{
    FullDisk disk;
    if (!disk.mounted())
        QSKIP(qPrintable(disk.why()));
    const QString set = disk.path() + QStringLiteral("/lab7");
    QVERIFY(copyTree(Workspace::sourceTree() + QStringLiteral("/examples/lab7"), set));
    const QByteArray oldSeal = Workspace::readFile(set + QStringLiteral("/MD5SUMS"));
    QVERIFY(!oldSeal.isEmpty());
    QFile statement(set + QStringLiteral("/addtwo/problem.yaml"));
    QVERIFY(statement.open(QIODevice::Append) && statement.write("# changed\n") > 0);
    statement.close();
    QVERIFY(disk.fill());

    const Run sealed = seal({ set });
    QCOMPARE(sealed.status, 2);
    QVERIFY(sealed.out.isEmpty());
    QCOMPARE(sealed.err,
        QStringLiteral("tarnwell-judge: cannot write %1/MD5SUMS: No space left on device\n")
            .arg(set));
    QCOMPARE(Workspace::readFile(set + QStringLiteral("/MD5SUMS")), oldSeal);
    QCOMPARE(QDir(set).entryList({ QStringLiteral("MD5SUMS*") }, QDir::Files | QDir::Hidden),
        QStringList { QStringLiteral("MD5SUMS") });

    disk.drain();
    const Run again = seal({ set });
    QVERIFY2(again.status == 0, qPrintable(again.err));
    QVERIFY(Workspace::readFile(set + QStringLiteral("/MD5SUMS")) != oldSeal);
}

QTEST_GUILESS_MAIN(tst_SealCli)
#include "tst_sealcli.moc"
