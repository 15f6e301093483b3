/*
 * Exercises the results records end to end: Csv::field quoting and ResultsRecord::baseName naming
 * on their own, then the real main window judging a student's source. The window tests use a
 * Workspace for files and settings, a ModalAnswerer that collects the boxes shown and a
 * WindowDriver that works the widgets. Each one sets resultsDir, or a locked one in the system
 * file, opens the window for a student ID, clears the answerer so that only boxes from the judging
 * count, then chooses a source and proceeds before inspecting the results folder. dropBox runs a
 * separate record writer under other uids through setpriv to check a shared folder's permissions.
 */
#include "app/mainwindow.h"
#include "grading/csv.h"
#include "session/resultsrecord.h"
#include "windowdriver.h"
#include "modalanswerer.h"
#include "workspace.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSettings>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

// The records a teacher collects: one JSON record and a source copy a
// verdict, written by the real window after real judgings; a record that
// cannot be written told to the student in a box; and a drop box shared by
// two students and a teacher, each a real uid of its own.
class tst_ResultsRecord : public QObject
{
    Q_OBJECT

private slots:
    void csvField_data();
    void csvField();
    void baseName_data();
    void baseName();
    void recordPerVerdict_data();
    void recordPerVerdict();
    void unwritableFolder_data();
    void unwritableFolder();
    void nothingWithoutTheSetting();
    void lockedResultsFolderWins();
    void dropBox();
};

namespace {

QString md5Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QJsonObject jsonOf(const QString &path)
{
    // A file that cannot be opened, or JSON that is not an object, gives an empty object, so the
    // value checks that follow fail instead of crashing.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

mode_t modeOf(const QString &path)
{
    // The permission bits plus setuid, setgid and sticky; a failed stat gives 0, which matches no
    // mode the tests expect.
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

// Runs a shell command as uid (its own group, or the given supplementary
// ones) with umask 077, so the records' mode cannot come from the umask.
QProcess::ExitStatus asUser(int uid, const QString &groups, const QString &command, int *status,
    QByteArray *output = nullptr)
{
    QProcess process;
    // --reuid and --regid set both real and effective ids to uid, so the shell acts wholly as that
    // user; its group id is taken to equal the uid.
    QStringList arguments
        = { QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(uid) };
    // With no groups given, supplementary groups are cleared, so only the user's own gid counts in
    // permission checks.
    arguments << (groups.isEmpty() ? QStringLiteral("--clear-groups")
                                   : QStringLiteral("--groups=") + groups);
    arguments << QStringLiteral("sh") << QStringLiteral("-c")
              << QStringLiteral("umask 077; ") + command;
    process.start(QStringLiteral("setpriv"), arguments);
    // Waits at most a minute; the caller reads the exit code for success and the exit status to
    // tell a crash from a plain failure.
    process.waitForFinished(60000);
    *status = process.exitCode();
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitStatus();
}

} // namespace

void tst_ResultsRecord::csvField_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("field");

    // Every field comes back in double quotes, even a plain or an empty one.
    QTest::newRow("plain") << "20260001"
                           << "\"20260001\"";
    QTest::newRow("empty") << ""
                           << "\"\"";
    QTest::newRow("comma") << "a,b"
                           << "\"a,b\"";
    // Inner quotes are doubled: say "hi" becomes "say ""hi""" in the field.
    QTest::newRow("quote") << "say \"hi\""
                           << "\"say \"\"hi\"\"\"";
    // A leading =, +, - or @ gets an apostrophe so a spreadsheet reads the cell as text; the same
    // signs later in the value are left alone.
    QTest::newRow("leading =") << "=1+1"
                               << "\"'=1+1\"";
    QTest::newRow("leading +") << "+1"
                               << "\"'+1\"";
    QTest::newRow("leading -") << "-1"
                               << "\"'-1\"";
    QTest::newRow("leading @") << "@SUM(A1)"
                               << "\"'@SUM(A1)\"";
    QTest::newRow("= inside") << "a=1"
                              << "\"a=1\"";
    QTest::newRow("leading = and a comma") << "=1,2"
                                           << "\"'=1,2\"";
    // A record a line, and nothing in a cell that steers a terminal.
    QTest::newRow("line break") << "a\nb"
                                << "\"a\\x0ab\"";
    QTest::newRow("escape") << "x\x1b[2Jy"
                            << "\"x\\x1b[2Jy\"";
    // A carriage return is written as \r, while a newline becomes \x0a.
    QTest::newRow("carriage return") << "a\rb"
                                     << "\"a\\rb\"";
    // The tab is escaped first, so the field starts with a backslash and gets no apostrophe; the
    // formula no longer begins the cell.
    QTest::newRow("a formula behind a tab") << "\t=1+1"
                                            << "\"\\x09=1+1\"";
}

void tst_ResultsRecord::csvField()
{
    QFETCH(QString, value);
    QFETCH(QString, field);
    QCOMPARE(Csv::field(value), field);
}

void tst_ResultsRecord::baseName_data()
{
    QTest::addColumn<QString>("studentId");
    QTest::addColumn<QString>("name");

    // Fields joined by double underscores: ID, host, UTC time with milliseconds, problem label,
    // then the suffix passed in.
    QTest::newRow("plain") << "20260001"
                           << "20260001__lab-07__20261213T030405.006Z__A__r4nd";
    // Slash, blank, quotes and colon each become one underscore: ../a "b":c turns into .._a__b__c.
    QTest::newRow("path and quotes") << "../a \"b\":c"
                                     << ".._a__b__c__lab-07__20261213T030405.006Z__A__r4nd";
}

// Sorted by name, one student's records are in time order; nothing in the
// name leads out of the folder or upsets a share mounted from Windows.
void tst_ResultsRecord::baseName()
{
    QFETCH(QString, studentId);
    QFETCH(QString, name);

    ResultsEntry entry;
    // 2026-12-13 03:04:05.006 UTC is written as 20261213T030405.006Z, so names sort in time order.
    entry.time = QDateTime(QDate(2026, 12, 13), QTime(3, 4, 5, 6), Qt::UTC);
    entry.studentId = studentId;
    entry.hostName = QStringLiteral("lab-07");
    entry.problemLabel = QStringLiteral("A");
    QCOMPARE(ResultsRecord::baseName(entry, QStringLiteral("r4nd")), name);
}

void tst_ResultsRecord::recordPerVerdict_data()
{
    QTest::addColumn<QString>("studentId");
    QTest::addColumn<int>("problem");
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("test"); // 0: null
    QTest::addColumn<int>("passed");
    QTest::addColumn<int>("run");

    // test is the number of the failing test (0 when none failed); passed and run count tests out
    // of one.
    QTest::newRow("accepted") << "20260001" << 0 << "tests/reference/scanset.c"
                              << "accepted"
                              << "Accepted in" << 0 << 1 << 1;
    QTest::newRow("wrong answer") << "20260001" << 1 << "tests/reference/scanset.c"
                                  << "wrong_answer"
                                  << "Wrong Answer" << 1 << 0 << 1;
    QTest::newRow("runtime error") << "20260001" << 0 << "tests/judge/fixtures/crash.c"
                                   << "runtime_error"
                                   << "Runtime Error" << 1 << 0 << 1;
    QTest::newRow("time limit") << "20260001" << 0 << "tests/judge/fixtures/loop.c"
                                << "time_limit_exceeded"
                                << "Time Limit Exceeded" << 1 << 0 << 1;
    // A compilation error runs no test, so both counts are 0 and test is null.
    QTest::newRow("compilation error") << "20260001" << 0 << "tests/judge/fixtures/syntax.c"
                                       << "compilation_error"
                                       << "Compilation error" << 0 << 0 << 0;
    // An ID that would be a formula in a spreadsheet, with blanks and a quote, must reach the JSON
    // exactly as given.
    QTest::newRow("ID with blanks, a quote and a formula")
        << "=HYPERLINK(1, 'x')" << 0 << "tests/reference/scanset.c"
        << "accepted"
        << "Accepted in" << 0 << 1 << 1;
}

void tst_ResultsRecord::recordPerVerdict()
{
    QFETCH(QString, studentId);
    QFETCH(int, problem);
    QFETCH(QString, fixture);
    QFETCH(QString, verdict);
    QFETCH(QString, shown);
    QFETCH(int, test);
    QFETCH(int, passed);
    QFETCH(int, run);

    Workspace workspace;
    // The folder does not exist beforehand; the window is expected to make it when it writes the
    // record.
    const QString results = workspace.root() + QStringLiteral("/collected");
    workspace.setSetting(QStringLiteral("resultsDir"), results);
    ModalAnswerer answerer;
    const auto window = workspace.openWindow(answerer, studentId);
    WindowDriver driver(*window);
    // Boxes shown while the window opened are dropped, so only boxes from the judging are counted
    // below.
    answerer.clear();

    // Emitting activated picks the problem the way a user's choice in the combo box would.
    emit driver.widget<QComboBox>("comboBox")->activated(problem);
    const QByteArray text
        = workspace.readFile(Workspace::sourceTree() + QLatin1Char('/') + fixture);
    QVERIFY(!text.isEmpty());
    const QString source = workspace.writeFile(QStringLiteral("student/main.c"), text);
    driver.session().chooseSource(source);
    auto *flags = driver.widget<QLineEdit>("myLineEdit_flags");
    flags->setText(QStringLiteral("-O2 -std=c11"));
    // setText alone does not emit editingFinished, so it is emitted by hand to make the window
    // take the flags.
    emit flags->editingFinished();
    // These two stamps bracket the judging; submitted_at must fall between them, with one
    // millisecond of slack below.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    driver.proceed();
    const QDateTime after = QDateTime::currentDateTimeUtc();
    const QString label = driver.widget<QLabel>("label_R")->text();
    QVERIFY2(label.startsWith(shown), qPrintable(label));
    // A judging whose record was written shows no box.
    QVERIFY(answerer.boxes.isEmpty());

    // One record and its source, nothing half-written left beside them.
    const QStringList files = QDir(results).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(files.size(), 2);
    const QString record
        = results + QLatin1Char('/') + files.filter(QStringLiteral(".json")).value(0);
    const QString copy = results + QLatin1Char('/') + files.filter(QStringLiteral(".c")).value(0);
    // Record and copy share one base name and differ only in extension, which dropBox relies on to
    // find a copy.
    QCOMPARE(QFileInfo(record).completeBaseName(), QFileInfo(copy).completeBaseName());
    // Owner reads and writes, group reads, others nothing.
    QCOMPARE(modeOf(record), mode_t(0640));
    QCOMPARE(modeOf(copy), mode_t(0640));
    QCOMPARE(workspace.readFile(copy), text);

    const QJsonObject json = jsonOf(record);
    QCOMPARE(json.value("student").toString(), studentId);
    QVERIFY(!json.value("login").toString().isEmpty());
    QCOMPARE(json.value("host").toString(), QSysInfo::machineHostName());
    QCOMPARE(json.value("problem").toString(), driver.session().problemCode());
    // An MD5 in hex is always 32 characters long.
    QCOMPARE(json.value("package_md5").toString().size(), 32);
    QCOMPARE(json.value("verdict").toString(), verdict);
    QCOMPARE(json.value("verdict_shown").toString(), label);
    // test is JSON null exactly when the row expects no failing test.
    QCOMPARE(json.value("test").isNull(), test == 0);
    if (test != 0)
        QCOMPARE(json.value("test").toInt(), test);
    QCOMPARE(json.value("tests_passed").toInt(), passed);
    QCOMPARE(json.value("tests_run").toInt(), run);
    QCOMPARE(json.value("tests_total").toInt(), 1);
    // Wall time and peak memory are positive exactly when a test ran; the compilation-error row
    // reports neither.
    QCOMPARE(json.value("wall_s").toDouble() > 0, run > 0);
    QCOMPARE(json.value("peak_mib").toDouble() > 0, run > 0);
    QVERIFY(json.contains("cpu_s"));
    QCOMPARE(json.value("compiler").toString(), driver.session().compilerPath());
    // On failure the message shows the version text that was actually recorded.
    QVERIFY2(json.value("compiler_version").toString().contains(QStringLiteral("gcc")),
        qPrintable(json.value("compiler_version").toString()));
    QCOMPARE(json.value("flags").toString(), QStringLiteral("-O2 -std=c11"));
    QVERIFY(!json.value("sandbox").toString().isEmpty());
    QCOMPARE(json.value("tarnwell_version").toString(), QStringLiteral(TARNWELL_VERSION));
    const QDateTime at
        = QDateTime::fromString(json.value("submitted_at").toString(), Qt::ISODateWithMs);
    QVERIFY2(at.isValid() && at.timeSpec() == Qt::UTC,
        qPrintable(json.value("submitted_at").toString()));
    QVERIFY(at >= before.addMSecs(-1) && at <= after);
    QCOMPARE(json.value("source_md5").toString(), md5Of(text));
    // source holds the copy's file name alone, not its path.
    QCOMPARE(json.value("source").toString(), QFileInfo(copy).fileName());
}

// Running as root, a folder's mode bits stop nothing, so these are folders
// that no one can write: a file stands where the folder should be.
void tst_ResultsRecord::unwritableFolder_data()
{
    QTest::addColumn<QString>("blocked");

    // Here resultsDir is the file "collected" itself.
    QTest::newRow("results folder is a file") << "folder";
    // Here resultsDir is collected/lab, which would have to be made inside a file.
    QTest::newRow("below a file") << "parent";
}

void tst_ResultsRecord::unwritableFolder()
{
    QFETCH(QString, blocked);

    Workspace workspace;
    QString results = workspace.root() + QStringLiteral("/collected");
    // The file is written before the setting, so the window meets it on its first attempt to make
    // the folder.
    workspace.writeFile(QStringLiteral("collected"), "not a folder");
    if (blocked == QLatin1String("parent"))
        results += QStringLiteral("/lab");
    workspace.setSetting(QStringLiteral("resultsDir"), results);
    ModalAnswerer answerer;
    const auto window = workspace.openWindow(answerer, QStringLiteral("20260001"));
    WindowDriver driver(*window);
    answerer.clear();

    const QString source = workspace.writeFile(QStringLiteral("student/main.c"),
        workspace.readFile(Workspace::sourceTree() + QStringLiteral("/tests/reference/scanset.c")));
    driver.session().chooseSource(source);
    driver.proceed();

    // The verdict still stands; the debug text is shown if the test fails.
    QVERIFY2(driver.widget<QLabel>("label_R")->text().startsWith(QStringLiteral("Accepted in")),
        qPrintable(driver.widget<QTextBrowser>("textBrowser_debug")->toPlainText()));
    // Exactly one box, telling the student the record was lost.
    QCOMPARE(answerer.boxes.size(), 1);
    const QString told = answerer.boxes.constFirst().text;
    // The message names the folder it tried to make, then the system's reason after the colon.
    QVERIFY2(told.startsWith(QStringLiteral("Your result was not recorded: cannot make the "
                                            "results folder ")
                 + results + QStringLiteral(": ")),
        qPrintable(told));
    QVERIFY2(told.endsWith(QStringLiteral(". Tell your teacher.")), qPrintable(told));
}

void tst_ResultsRecord::nothingWithoutTheSetting()
{
    Workspace workspace;
    ModalAnswerer answerer;
    const auto window = workspace.openWindow(answerer, QStringLiteral("20260001"));
    WindowDriver driver(*window);
    const QString source = workspace.writeFile(QStringLiteral("student/main.c"),
        workspace.readFile(Workspace::sourceTree() + QStringLiteral("/tests/reference/scanset.c")));
    // Taken after the source is written, so only what the judging creates could change the
    // listing.
    const QStringList before
        = QDir(workspace.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    driver.session().chooseSource(source);
    driver.proceed();

    QVERIFY(driver.widget<QLabel>("label_R")->text().startsWith(QStringLiteral("Accepted in")));
    // With no resultsDir set, judging leaves no folder or file behind.
    QCOMPARE(QDir(workspace.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

// The lab's folder, not the one the student's own settings name.
void tst_ResultsRecord::lockedResultsFolderWins()
{
    Workspace workspace;
    const QString lab = workspace.root() + QStringLiteral("/lab");
    const QString own = workspace.root() + QStringLiteral("/own");
    {
        // The scope ends the QSettings object, whose destructor writes the file before the window
        // reads it.
        QSettings system(workspace.systemSettingsFile(), QSettings::IniFormat);
        system.setValue(QStringLiteral("resultsDir"), lab);
    }
    workspace.setSetting(QStringLiteral("resultsDir"), own);
    ModalAnswerer answerer;
    const auto window = workspace.openWindow(answerer, QStringLiteral("20260001"));
    WindowDriver driver(*window);

    const QString source = workspace.writeFile(QStringLiteral("student/main.c"),
        workspace.readFile(Workspace::sourceTree() + QStringLiteral("/tests/reference/scanset.c")));
    driver.session().chooseSource(source);
    driver.proceed();

    QVERIFY(driver.widget<QLabel>("label_R")->text().startsWith(QStringLiteral("Accepted in")));
    QCOMPARE(QDir(lab).entryList({ QStringLiteral("*.json") }, QDir::Files).size(), 1);
    // The student's own folder is never even created.
    QVERIFY(!QFileInfo::exists(own));
}

// The drop box as docs/teachers.md makes it: group-owned by the teachers, mode
// 3753. Two students (uids of their own, in no group) each add a record
// through the real writer; neither can list the folder, nor read, change,
// replace or remove the other's; a teacher (another uid, in the teachers'
// group) lists and reads them all.
void tst_ResultsRecord::dropBox()
{
    // Changing to other uids needs root; elsewhere the test is skipped.
    if (::geteuid() != 0)
        QSKIP("needs root to act as other users");
    // Fixed uids kept apart from one another and from the group id below.
    constexpr int ann = 64101;
    constexpr int bob = 64102;
    constexpr int teacher = 64103;
    // One string serves as the box's group and as the teacher's supplementary group.
    const QString teachers = QStringLiteral("64110");

    QTemporaryDir dir;
    // Mode 0755 on the temporary folder, so the other uids can reach the box inside it.
    QVERIFY(QFile::setPermissions(dir.path(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
            | QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::ReadGroup
            | QFileDevice::ExeGroup));
    const QString box = dir.filePath(QStringLiteral("box"));
    const QString source = dir.filePath(QStringLiteral("main.c"));
    QVERIFY(QDir().mkdir(box));
    // Owned by root, in the teachers' group.
    QVERIFY(::chown(QFile::encodeName(box).constData(), 0, teachers.toUInt()) == 0);
    // 03753: others may enter and create but not list; the group may list and read; setgid gives
    // new files the teachers' group; sticky keeps anyone but a file's owner from removing or
    // renaming it.
    QVERIFY(::chmod(QFile::encodeName(box).constData(), 03753) == 0);
    {
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("int main(void) { return 0; }\n");
    }
    // Mode 0404, so the students, who are neither owner nor group, can read the source for the
    // writer to copy.
    QVERIFY(QFile::setPermissions(source, QFileDevice::ReadOwner | QFileDevice::ReadOther));

    // Called with the box, a student ID and the source, it prints the path of the record it wrote.
    const QString writer = QStringLiteral(RECORD_WRITER);
    int status = -1;
    QByteArray annRecord;
    QByteArray bobRecord;
    QCOMPARE(asUser(ann, QString(), QStringLiteral("'%1' '%2' ann '%3'").arg(writer, box, source),
                 &status, &annRecord),
        QProcess::NormalExit);
    QCOMPARE(status, 0);
    QCOMPARE(asUser(bob, QString(), QStringLiteral("'%1' '%2' bob '%3'").arg(writer, box, source),
                 &status, &bobRecord),
        QProcess::NormalExit);
    QCOMPARE(status, 0);
    // Trimmed to drop the newline after the printed path.
    const QString annPath = QString::fromLocal8Bit(annRecord.trimmed());
    const QString bobPath = QString::fromLocal8Bit(bobRecord.trimmed());
    QVERIFY2(annPath.startsWith(box + QStringLiteral("/ann__")), annRecord.constData());
    QVERIFY2(bobPath.startsWith(box + QStringLiteral("/bob__")), bobRecord.constData());
    QCOMPARE(modeOf(annPath), mode_t(0640));
    // The group comes from the box's setgid bit, not from the writing student.
    QCOMPARE(QFileInfo(annPath).groupId(), teachers.toUInt());

    struct Attempt
    {
        const char *what;
        QString command;
    };
    // Drops ".json" and adds ".c", the copy that shares the record's base name.
    const QString annCopy = annPath.chopped(5) + QStringLiteral(".c");
    // Every attempt must exit non-zero; "rm -f" is checked with "test -e" as well, so that success
    // means the file was really gone.
    const QList<Attempt> refused = {
        { "list the box", QStringLiteral("ls '%1'").arg(box) },
        { "read the record", QStringLiteral("cat '%1'").arg(annPath) },
        { "read the source", QStringLiteral("cat '%1'").arg(annCopy) },
        { "change it", QStringLiteral("echo forged >> '%1'").arg(annPath) },
        { "remove it", QStringLiteral("rm -f '%1' && ! test -e '%1'").arg(annPath) },
        { "replace it", QStringLiteral("mv -f '%1' '%2'").arg(bobPath, annPath) },
    };
    for (const Attempt &attempt : refused) {
        QByteArray output;
        // Run as bob, a student in no group, against ann's files.
        QCOMPARE(asUser(bob, QString(), attempt.command, &status, &output), QProcess::NormalExit);
        QVERIFY2(status != 0, attempt.what);
    }
    // After all the attempts, ann's record still reads as hers.
    QCOMPARE(jsonOf(annPath).value("student").toString(), QStringLiteral("ann"));

    QByteArray listing;
    // The teacher holds the teachers' group; cat's output goes to /dev/null, so listing holds only
    // what ls printed.
    QCOMPARE(asUser(teacher, teachers,
                 QStringLiteral("ls '%1' && cat '%2' '%3' '%4' > /dev/null")
                     .arg(box, annPath, bobPath, annCopy),
                 &status, &listing),
        QProcess::NormalExit);
    QCOMPARE(status, 0);
    int records = 0;
    // Only the two records end in .json; the source copies end in .c.
    for (const QByteArray &line : listing.split('\n'))
        records += line.endsWith(".json") ? 1 : 0;
    QCOMPARE(records, 2);
}

QTEST_MAIN(tst_ResultsRecord)
#include "tst_resultsrecord.moc"
