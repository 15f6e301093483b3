#include "app/mainwindow.h"
#include "judge/resultsrecord.h"
#include "windowdriver.h"
#include "modalanswerer.h"
#include "workspace.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

// The records a teacher collects: one CSV line a judging in
// results-<host>.csv and a copy of the judged source, written by the real
// window after real judgings; a folder that cannot be written is told in
// the log and the verdict still stands.
class tst_ResultsRecord : public QObject
{
    Q_OBJECT

private slots:
    void csvField_data();
    void csvField();
    void sourceCopyNameHasNoColon();
    void headerOnlyOnce();
    void judgingsAreRecorded_data();
    void judgingsAreRecorded();
    void unwritableFolder_data();
    void unwritableFolder();
    void nothingWithoutTheSetting();
    void lockedResultsFolderWins();
};

// Fields of one line, quotes undone.
static QStringList parseCsvLine(const QString &line)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted && c == QLatin1Char('"') && i + 1 < line.size()
            && line.at(i + 1) == QLatin1Char('"')) {
            field += c;
            ++i;
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (c == QLatin1Char(',') && !quoted) {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    fields << field;
    return fields;
}

static QStringList linesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

static QString md5Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

void tst_ResultsRecord::csvField_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("field");

    QTest::newRow("plain") << "20260001"
                           << "\"20260001\"";
    QTest::newRow("empty") << ""
                           << "\"\"";
    QTest::newRow("comma") << "a,b"
                           << "\"a,b\"";
    QTest::newRow("quote") << "say \"hi\""
                           << "\"say \"\"hi\"\"\"";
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
    QTest::newRow("line break") << "a\nb"
                                << "\"a\nb\"";
}

void tst_ResultsRecord::csvField()
{
    QFETCH(QString, value);
    QFETCH(QString, field);
    QCOMPARE(ResultsRecord::csvField(value), field);
}

void tst_ResultsRecord::sourceCopyNameHasNoColon()
{
    ResultsEntry entry;
    entry.time = QDateTime(QDate(2026, 12, 13), QTime(3, 4, 5, 6));
    entry.studentId = QStringLiteral("20260001");
    entry.problemCode = QStringLiteral("A");
    QCOMPARE(
        ResultsRecord::sourceCopyName(entry), QStringLiteral("20260001__A__20261213-030405-006.c"));
}

void tst_ResultsRecord::headerOnlyOnce()
{
    QTemporaryDir dir;
    QFile source(dir.filePath(QStringLiteral("main.c")));
    QVERIFY(source.open(QIODevice::WriteOnly));
    source.write("int main(void) { return 0; }\n");
    source.close();

    ResultsEntry entry;
    entry.studentId = QStringLiteral("20260001");
    entry.hostName = QStringLiteral("lab-07");
    entry.problemCode = QStringLiteral("A");
    entry.verdict = QStringLiteral("Wrong Answer");
    entry.wallTime = QStringLiteral("0.010");
    entry.sourcePath = source.fileName();
    const QString folder = dir.filePath(QStringLiteral("results/made/here"));
    entry.time = QDateTime(QDate(2026, 12, 13), QTime(3, 4, 5, 6));
    QCOMPARE(ResultsRecord::append(folder, entry), QString());
    entry.time = entry.time.addMSecs(1);
    QCOMPARE(ResultsRecord::append(folder, entry), QString());

    const QStringList lines = linesOf(folder + QStringLiteral("/results-lab-07.csv"));
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0), ResultsRecord::header().trimmed());
    QCOMPARE(parseCsvLine(lines.at(0)),
        QStringList({ "time", "student ID", "host name", "problem", "verdict", "wall time",
            "source MD5" }));
    QCOMPARE(QDir(folder).entryList({ QStringLiteral("*.c") }, QDir::Files).size(), 2);
}

void tst_ResultsRecord::judgingsAreRecorded_data()
{
    QTest::addColumn<QString>("studentId");
    QTest::addColumn<QString>("idField");

    QTest::newRow("plain ID") << "20260001"
                              << "20260001";
    QTest::newRow("comma and leading =") << "=HYPERLINK(1,2)"
                                         << "'=HYPERLINK(1,2)";
}

// Three judgings of one session: accepted, wrong answer on the other
// problem, a compilation error.
void tst_ResultsRecord::judgingsAreRecorded()
{
    QFETCH(QString, studentId);
    QFETCH(QString, idField);

    Workspace workspace;
    const QString results = workspace.root() + QStringLiteral("/collected");
    workspace.setSetting(QStringLiteral("resultsDir"), results);
    ModalAnswerer answerer;
    const auto window = workspace.openWindow(answerer, studentId);
    WindowDriver driver(*window);
    answerer.clear();

    struct Judging
    {
        int problem;
        QString fixture;
        QString verdict;
    };
    const QList<Judging> judgings = {
        { 0, QStringLiteral("tests/reference/scanset.c"), QStringLiteral("Accepted in") },
        { 1, QStringLiteral("tests/reference/scanset.c"), QStringLiteral("Wrong Answer") },
        { 0, QStringLiteral("tests/judge/fixtures/syntax.c"), QStringLiteral("Compilation error") },
    };
    QList<QByteArray> sources;
    for (const Judging &judging : judgings) {
        emit driver.widget<QComboBox>("comboBox")->activated(judging.problem);
        const QByteArray text
            = workspace.readFile(Workspace::sourceTree() + QLatin1Char('/') + judging.fixture);
        QVERIFY(!text.isEmpty());
        sources << text;
        const QString source = workspace.writeFile(QStringLiteral("student/main.c"), text);
        driver.session().chooseSource(source);
        driver.proceed();
        const QString shown = driver.widget<QLabel>("label_R")->text();
        QVERIFY2(shown.startsWith(judging.verdict), qPrintable(shown));
        QTest::qWait(2); // source copies are named to the millisecond
    }
    QVERIFY(answerer.boxes.isEmpty());

    const QString host = QSysInfo::machineHostName();
    const QStringList lines
        = linesOf(results + QStringLiteral("/results-") + host + QStringLiteral(".csv"));
    QCOMPARE(lines.size(), 1 + judgings.size());
    // In the order judged: by the time that ends each name.
    QStringList copies = QDir(results).entryList({ QStringLiteral("*.c") }, QDir::Files);
    std::sort(copies.begin(), copies.end(), [](const QString &a, const QString &b) {
        return a.section(QStringLiteral("__"), -1) < b.section(QStringLiteral("__"), -1);
    });
    QCOMPARE(copies.size(), judgings.size());

    for (int i = 0; i < judgings.size(); ++i) {
        const QString &line = lines.at(i + 1);
        QVERIFY2(
            line.startsWith(QLatin1Char('"')) && line.endsWith(QLatin1Char('"')), qPrintable(line));
        const QStringList fields = parseCsvLine(line);
        QCOMPARE(fields.size(), 7);
        QVERIFY2(
            QDateTime::fromString(fields.at(0), Qt::ISODate).isValid(), qPrintable(fields.at(0)));
        QCOMPARE(fields.at(1), idField);
        QCOMPARE(fields.at(2), host);
        QCOMPARE(fields.at(3), QString(QLatin1Char("AB"[judgings.at(i).problem])));
        QVERIFY2(fields.at(4).startsWith(judgings.at(i).verdict), qPrintable(fields.at(4)));
        QCOMPARE(fields.at(5).isEmpty(), judgings.at(i).verdict == "Compilation error");
        QCOMPARE(fields.at(6), md5Of(sources.at(i)));

        QVERIFY2(copies.at(i).startsWith(
                     studentId + QStringLiteral("__") + fields.at(3) + QStringLiteral("__")),
            qPrintable(copies.at(i)));
        QVERIFY(!copies.at(i).contains(QLatin1Char(':')));
        QCOMPARE(workspace.readFile(results + QLatin1Char('/') + copies.at(i)), sources.at(i));
    }
}

// Running as root, a folder's mode bits stop nothing, so these are folders
// that no one can write: a file stands where the folder or the CSV should be.
void tst_ResultsRecord::unwritableFolder_data()
{
    QTest::addColumn<QString>("blocked");
    QTest::addColumn<QString>("logLine");

    QTest::newRow("results folder is a file") << "folder"
                                              << "Cannot make the results folder";
    QTest::newRow("below a file") << "parent"
                                  << "Cannot make the results folder";
    QTest::newRow("results file is a folder") << "csv"
                                              << "Cannot write the results file";
}

void tst_ResultsRecord::unwritableFolder()
{
    QFETCH(QString, blocked);
    QFETCH(QString, logLine);

    Workspace workspace;
    QString results = workspace.root() + QStringLiteral("/collected");
    if (blocked == QLatin1String("folder")) {
        workspace.writeFile(QStringLiteral("collected"), "not a folder");
    } else if (blocked == QLatin1String("parent")) {
        workspace.writeFile(QStringLiteral("collected"), "not a folder");
        results += QStringLiteral("/lab");
    } else {
        QDir().mkpath(results + QStringLiteral("/results-") + QSysInfo::machineHostName()
            + QStringLiteral(".csv"));
    }
    workspace.setSetting(QStringLiteral("resultsDir"), results);
    ModalAnswerer answerer;
    const auto window = workspace.openWindow(answerer, QStringLiteral("20260001"));
    WindowDriver driver(*window);
    answerer.clear();

    const QString source = workspace.writeFile(QStringLiteral("student/main.c"),
        workspace.readFile(Workspace::sourceTree() + QStringLiteral("/tests/reference/scanset.c")));
    driver.session().chooseSource(source);
    driver.proceed();

    const QString log = driver.widget<QTextBrowser>("textBrowser_debug")->toPlainText();
    QVERIFY2(log.contains(logLine + QStringLiteral(" ") + results), qPrintable(log));
    QVERIFY2(driver.widget<QLabel>("label_R")->text().startsWith(QStringLiteral("Accepted in")),
        qPrintable(log));
    QVERIFY(answerer.boxes.isEmpty());
}

void tst_ResultsRecord::nothingWithoutTheSetting()
{
    Workspace workspace;
    ModalAnswerer answerer;
    const auto window = workspace.openWindow(answerer, QStringLiteral("20260001"));
    WindowDriver driver(*window);
    const QString source = workspace.writeFile(QStringLiteral("student/main.c"),
        workspace.readFile(Workspace::sourceTree() + QStringLiteral("/tests/reference/scanset.c")));
    const QStringList before
        = QDir(workspace.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    driver.session().chooseSource(source);
    driver.proceed();

    QVERIFY(driver.widget<QLabel>("label_R")->text().startsWith(QStringLiteral("Accepted in")));
    QCOMPARE(QDir(workspace.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

// The lab's folder, not the one the student's own settings name.
void tst_ResultsRecord::lockedResultsFolderWins()
{
    Workspace workspace;
    const QString lab = workspace.root() + QStringLiteral("/lab");
    const QString own = workspace.root() + QStringLiteral("/own");
    {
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
    QCOMPARE(linesOf(lab + QStringLiteral("/results-") + QSysInfo::machineHostName()
                 + QStringLiteral(".csv"))
                 .size(),
        2);
    QVERIFY(!QFileInfo::exists(own));
}

QTEST_MAIN(tst_ResultsRecord)
#include "tst_resultsrecord.moc"
