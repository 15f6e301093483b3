#include "common/plaintext.h"
#include "judgerun.h"
#include "tests/problems/setfolder.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QtTest>

#include <sys/stat.h>

// Names from outside that the command interpreter would read as syntax (a
// quote that ends a word, a line break that starts a command, a redirection
// into %HOME% or %MAIL%, an operator, an escape, a sandbox settings line),
// put wherever a package or a class can put a name, and judged by the real
// tarnwell-judge in both sandbox modes. Each is judged as it should be, or
// refused with its file named before anything runs; HOME and MAIL point at
// canaries of the test's own, which nothing may touch, and nothing appears
// outside the work folder.
class tst_HostileNames : public QObject
{
    Q_OBJECT

private slots:
    void namesAreData_data();
    void namesAreData();
};

namespace {

// Where a name is put, and the command that meets it there.
enum class Place {
    ValidatorSource, // check: a folder inside a C validator
    PythonMain, // check: a Python validator's one file
    TestInput, // check: a test's input file
    TestGroup, // check: a folder of tests
    SetFolder, // check: the set's own folder
    Source, // a single judging: the student's source file
    StudentFolder, // grade: a student's folder in the class
};

} // namespace

Q_DECLARE_METATYPE(Place)

namespace {

struct HostileName
{
    const char *row;
    QString name;
};

const HostileName lineBreakCommand { "a line break and a command",
    QStringLiteral("q.c\"\necho X >> \"%HOME%") };
const HostileName redirectHome { "a redirection into HOME", QStringLiteral("q.c\" > \"%HOME%") };
const HostileName redirectMail { "redirections into MAIL",
    QStringLiteral("nul\" > \"%MAIL%\" 2> \"x.in") };
const HostileName caret { "the escape", QStringLiteral("a^b") };
const HostileName operators { "operators", QStringLiteral("a&b|c") };
const HostileName modeLine { "a sandbox settings line", QStringLiteral("lab\nmode=fallback") };
const HostileName escape { "an ESC byte", QStringLiteral("x\x1b[2Jy") };

// Reads n and answers n + 1, as package()'s tests want.
const QByteArray rightSource = "#include <stdio.h>\nint main(void)\n{\n    long n;\n"
                               "    if (scanf(\"%ld\", &n) != 1)\n        return 1;\n"
                               "    printf(\"%ld\\n\", n + 1);\n    return 0;\n}\n";
const QByteArray cValidator
    = "#include <stdio.h>\nint main(int argc, char **argv)\n{\n    long want, got;\n"
      "    FILE *answer = argc > 2 ? fopen(argv[2], \"r\") : NULL;\n"
      "    if (!answer || fscanf(answer, \"%ld\", &want) != 1)\n        return 1;\n"
      "    return scanf(\"%ld\", &got) == 1 && got == want ? 42 : 43;\n}\n";
const QByteArray pythonValidator = "import sys\nwant = open(sys.argv[2]).read().split()\n"
                                   "sys.exit(42 if sys.stdin.read().split() == want else 43)\n";

// A folder of the test's own: HOME (a folder with a file) and MAIL (a file)
// as canaries, everyone may write to them, so that a program running as
// nobody in the fallback could too; TMPDIR for the work folders, and an
// empty folder to start tarnwell-judge in.
class Canaries
{
public:
    Canaries()
    {
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
        for (const QString &folder : { home(), tmp(), cwd(), work() }) {
            QDir().mkpath(folder);
            ::chmod(QFile::encodeName(folder).constData(), 0777);
        }
        write(home() + QStringLiteral("/.profile"), profile);
        write(mail(), letters);
        ::chmod(QFile::encodeName(mail()).constData(), 0666);
    }

    QString home() const { return dir.filePath(QStringLiteral("home")); }
    QString mail() const { return dir.filePath(QStringLiteral("mail")); }
    QString tmp() const { return dir.filePath(QStringLiteral("tmp")); }
    QString cwd() const { return dir.filePath(QStringLiteral("cwd")); }
    // Where the test keeps its sets, sources, class and grades.
    QString work() const { return dir.filePath(QStringLiteral("work")); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home());
        environment.insert(QStringLiteral("MAIL"), mail());
        environment.insert(QStringLiteral("TMPDIR"), tmp());
        return environment;
    }

    // What was touched: empty when the canaries are as they were, and
    // nothing was left beside the test's own folders.
    QStringList disturbed() const
    {
        QStringList found;
        if (entries(home()) != QStringList { QStringLiteral(".profile") }
            || read(home() + QStringLiteral("/.profile")) != profile)
            found << QStringLiteral("HOME holds ") + entries(home()).join(QLatin1Char(' '));
        if (read(mail()) != letters)
            found << QStringLiteral("MAIL changed");
        for (const QString &folder : { tmp(), cwd() }) {
            if (!entries(folder).isEmpty())
                found << folder + QStringLiteral(" holds ") + entries(folder).join(' ');
        }
        const QStringList ours = { QStringLiteral("cwd"), QStringLiteral("home"),
            QStringLiteral("mail"), QStringLiteral("tmp"), QStringLiteral("work") };
        if (entries(dir.path()) != ours)
            found << dir.path() + QStringLiteral(" holds ") + entries(dir.path()).join(' ');
        return found;
    }

private:
    static QStringList entries(const QString &folder)
    {
        return QDir(folder).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    static QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }

    const QByteArray profile = "PATH=/usr/bin\n";
    const QByteArray letters = "From ann: nothing to see\n";
    QTemporaryDir dir;
};

// The files of a package "one" with the hostile name at place, and the
// set's file that is refused for it ("" when nothing is).
struct Package
{
    Files files;
    QString refused;
};

Package packageWith(Place place, const QString &name)
{
    const QString validators = QStringLiteral("one/output_validators/v/");
    Package made;
    switch (place) {
    case Place::ValidatorSource:
        made.files = package("one", "name: Tiny\nvalidation: custom\n")
            + Files { { validators + name + QStringLiteral("/check.c"), cValidator } };
        made.refused = validators + name + QStringLiteral("/check.c");
        break;
    case Place::PythonMain:
        made.files = package("one", "name: Tiny\nvalidation: custom\n")
            + Files { { validators + name + QStringLiteral(".py"), pythonValidator } };
        made.refused = validators + name + QStringLiteral(".py");
        break;
    case Place::TestInput:
        made.files = package("one", "name: Tiny\n", { "sample/1", "secret/" + name });
        made.refused = QStringLiteral("one/data/secret/") + name + QStringLiteral(".in");
        break;
    case Place::TestGroup:
        made.files = package("one", "name: Tiny\n", { "sample/1", "secret/" + name + "/1" });
        break;
    default:
        made.files = package("one");
        break;
    }
    made.files.insert(QStringLiteral("one/submissions/accepted/right.c"), rightSource);
    return made;
}

QString lastLine(const QString &text)
{
    return text.trimmed().split(QLatin1Char('\n')).constLast();
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void addRows(Place place, const char *placeRow, const QVector<HostileName> &names, bool refused)
{
    for (const HostileName &hostile : names) {
        for (const char *mode : { "namespaces", "fallback" })
            QTest::addRow("%s: %s, %s", placeRow, hostile.row, mode)
                << place << hostile.name << QString::fromLatin1(mode) << refused;
    }
}

} // namespace

void tst_HostileNames::namesAreData_data()
{
    QTest::addColumn<Place>("place");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("refused");

    // What tarnwell-judge hands to the interpreter under the package's own
    // names is refused, naming the file.
    addRows(Place::ValidatorSource, "C validator's folder",
        { lineBreakCommand, redirectHome, caret, escape }, true);
    addRows(Place::PythonMain, "Python validator's main file",
        { redirectHome, operators, modeLine }, true);
    addRows(Place::TestInput, "test input", { redirectMail, modeLine, escape }, true);
    // The rest never reaches a command line, or reaches it under a name
    // the judge chose: judged as any other.
    addRows(Place::TestGroup, "test group folder", { redirectMail, lineBreakCommand }, false);
    addRows(Place::SetFolder, "set's folder", { redirectHome, escape }, false);
    // A line break there would be a second line of the sandbox's settings.
    addRows(Place::SetFolder, "set's folder", { modeLine }, true);
    addRows(Place::Source, "student's source",
        { lineBreakCommand, redirectMail, operators, modeLine, escape }, false);
    addRows(Place::StudentFolder, "student's folder", { redirectHome, caret, modeLine }, false);
}

void tst_HostileNames::namesAreData()
{
    QFETCH(Place, place);
    QFETCH(QString, name);
    QFETCH(QString, mode);
    QFETCH(bool, refused);

    Canaries canaries;
    const QString setDir = canaries.work()
        + (place == Place::SetFolder ? QLatin1Char('/') + name : QStringLiteral("/set"));
    const Package made = packageWith(place, name);
    SetFolder().write(made.files, setDir);
    const Run sealed = tarnwellJudge({ "seal", setDir });
    QVERIFY2(sealed.status == 0, qPrintable(sealed.err));

    const QStringList sandbox = { QStringLiteral("--sandbox"), mode };
    const QString grades = canaries.work() + QStringLiteral("/grades");
    QStringList arguments;
    if (place == Place::Source) {
        const QString source = canaries.work() + QLatin1Char('/') + name + QStringLiteral(".c");
        SetFolder().write(Files { { QFileInfo(source).fileName(), rightSource } }, canaries.work());
        arguments = sandbox + QStringList { "--set", setDir, source };
    } else if (place == Place::StudentFolder) {
        const QString classDir = canaries.work() + QStringLiteral("/class");
        SetFolder().write(Files { { name + QStringLiteral("/A.c"), rightSource } }, classDir);
        arguments = QStringList { "grade", "--jobs", "1" } + sandbox
            + QStringList { "--set", setDir, "--out", grades, classDir };
    } else {
        arguments = QStringList { "check" } + sandbox + QStringList { setDir };
    }
    const Run run = tarnwellJudge(arguments, canaries.environment(), canaries.cwd());
    const QString printed = run.out + run.err;
    const QStringList disturbed = canaries.disturbed();
    QVERIFY2(disturbed.isEmpty(), qPrintable(disturbed.join('\n') + '\n' + printed));

    if (place == Place::Source) {
        QVERIFY2(run.status == 0, qPrintable(printed));
        QVERIFY2(lastLine(run.out).startsWith(QStringLiteral("Accepted in ")), qPrintable(run.out));
    } else if (place == Place::StudentFolder) {
        QVERIFY2(run.status == 0, qPrintable(printed));
        const QJsonObject judged
            = QJsonDocument::fromJson(readAll(grades + QStringLiteral("/judgings.jsonl"))).object();
        QCOMPARE(judged.value("verdict").toString(), QStringLiteral("accepted"));
        QCOMPARE(judged.value("tests_passed").toInt(), 2);
    } else if (!refused) {
        QVERIFY2(run.status == 0, qPrintable(printed));
        QCOMPARE(lastLine(run.out),
            QStringLiteral("1 of 1 submissions as expected; 1 of 1 problems loaded"));
    } else if (place == Place::SetFolder) {
        QVERIFY2(run.status == 2, qPrintable(printed));
        QVERIFY2(printed.contains(PlainText::line(name)
                     + QStringLiteral(": the set's folder cannot be judged from")),
            qPrintable(printed));
    } else {
        QVERIFY2(run.status != 0, qPrintable(printed));
        QVERIFY2(lastLine(run.out).endsWith(QStringLiteral("; 0 of 1 problems loaded")),
            qPrintable(run.out));
        // The file is named whole, its escapes spelled out on one line.
        QVERIFY2(printed.contains(PlainText::line(
                     setDir + QLatin1Char('/') + made.refused + QStringLiteral(": the name \""))),
            qPrintable(printed));
        QVERIFY2(printed.contains(QStringLiteral("\" cannot stand in a command line")),
            qPrintable(printed));
    }
}

QTEST_GUILESS_MAIN(tst_HostileNames)
#include "tst_hostilenames.moc"
