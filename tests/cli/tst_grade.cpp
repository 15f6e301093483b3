#include "judge/resultsrecord.h"
#include "workspace.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

// tarnwell-judge grade on a small class with the example set, through the
// real program: both input layouts, the latest and the best submission, a
// student without a submission, a compile error, IDs with blanks, quotes, a
// formula and markup; the cache; labels the set lacks; parts graded apart
// and merged; the report in a real browser.
class tst_Grade : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void classInFolders();
    void cacheJudgesOnlyWhatChanged();
    void recordsLatestAndBest_data();
    void recordsLatestAndBest();
    void labelsTheSetLacks();
    void shardsMergedEqualTheWhole();
    void reportInChromium();

private:
    QTemporaryDir dir;
    QString classDir;
    QString wholeOut;
};

namespace {

struct Run
{
    int status = -1;
    QString out;
    QString err;
};

Run tarnwellJudge(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(TARNWELL_JUDGE), arguments);
    Run run;
    if (!process.waitForFinished(300000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QString labSet()
{
    return Workspace::sourceTree() + QStringLiteral("/examples/lab7");
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool copyTree(const QString &from, const QString &to)
{
    QDirIterator files(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(path);
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(path, target))
            return false;
    }
    return true;
}

// What grading decides of each judging, without its times.
QStringList decisions(const QString &out)
{
    QStringList lines;
    for (const QByteArray &line : readAll(out + QStringLiteral("/judgings.jsonl")).split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        lines << QStringList { object.value("student").toString(),
            object.value("problem").toString(), object.value("verdict").toString(),
            QString::number(object.value("tests_passed").toInt()),
            QString::number(object.value("tests_total").toInt()) }
                     .join(QLatin1Char(' '));
    }
    return lines;
}

void writeSource(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
}

} // namespace

void tst_Grade::initTestCase()
{
    QVERIFY(dir.isValid());
    classDir = dir.filePath(QStringLiteral("class"));
    QVERIFY(copyTree(Workspace::sourceTree() + QStringLiteral("/examples/lab7-class"), classDir));
    // Markup in an ID must reach the report as text.
    writeSource(classDir + QStringLiteral("/<img src=x onerror=alert(1)>/A.c"),
        readAll(Workspace::sourceTree() + QStringLiteral("/tests/reference/addtwo.c")));
    wholeOut = dir.filePath(QStringLiteral("whole"));
}

void tst_Grade::classInFolders()
{
    const Run run
        = tarnwellJudge({ "grade", "--set", labSet(), "--out", wholeOut, "--jobs", "2", classDir });
    QVERIFY2(run.status == 0, qPrintable(run.err + run.out));
    QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    // Not a terminal: a plain line a submission, then the count.
    const QStringList lines = run.out.trimmed().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 11);
    QVERIFY2(lines.at(0).startsWith(QStringLiteral("1/10 ")), qPrintable(lines.at(0)));
    QCOMPARE(lines.constLast(), QStringLiteral("10 judged, 0 from the cache"));

    QCOMPARE(QString::fromUtf8(readAll(wholeOut + QStringLiteral("/grades.csv"))),
        QStringLiteral("\"student\",\"A\",\"B\",\"C\",\"D\",\"E\",\"solved\"\n"
                       "\"20260001\",\"6/6\",\"6/6\",\"6/6\",\"\",\"\",\"3\"\n"
                       "\"20260002\",\"5/6\",\"\",\"4/6\",\"\",\"\",\"0\"\n"
                       "\"20260004\",\"\",\"\",\"\",\"\",\"\",\"0\"\n"
                       "\"<img src=x onerror=alert(1)>\",\"6/6\",\"\",\"\",\"\",\"\",\"1\"\n"
                       "\"'=2+3\",\"0/6\",\"\",\"0/6\",\"\",\"\",\"0\"\n"
                       "\"O'Brien \"\"Jr\"\" 3\",\"0/6\",\"6/6\",\"\",\"\",\"\",\"1\"\n"));

    QStringList expected = {
        "20260001 A accepted 6 6",
        "20260001 B accepted 6 6",
        "20260001 C accepted 6 6",
        "20260002 A wrong_answer 5 6",
        "20260002 C wrong_answer 4 6",
        "<img src=x onerror=alert(1)> A accepted 6 6",
        "=2+3 A time_limit_exceeded 0 6",
        "=2+3 C wrong_answer 0 6",
        "O'Brien \"Jr\" 3 A compilation_error 0 6",
        "O'Brien \"Jr\" 3 B accepted 6 6",
    };
    QCOMPARE(decisions(wholeOut), expected);

    // Every line holds the keys of --json and what grading adds; a secret
    // test's data is shown to the teacher.
    const QByteArray jsonl = readAll(wholeOut + QStringLiteral("/judgings.jsonl"));
    const QJsonObject first = QJsonDocument::fromJson(jsonl.split('\n').first()).object();
    for (const char *key : { "verdict", "test", "tests_passed", "tests_total", "wall_s", "cpu_s",
             "peak_mib", "reasons", "problem", "source_md5", "student", "submitted_at", "source",
             "flags", "tests" })
        QVERIFY2(first.contains(QLatin1String(key)), key);
    QCOMPARE(first.value("tests").toArray().size(), 6);
    QCOMPARE(first.value("tests").toArray().at(2).toObject().value("name").toString(),
        QStringLiteral("secret/1.in"));
    QVERIFY2(jsonl.contains("4000000000"), "the teacher sees a secret test's lines");
}

// Run after classInFolders, on its output.
void tst_Grade::cacheJudgesOnlyWhatChanged()
{
    const QByteArray grades = readAll(wholeOut + QStringLiteral("/grades.csv"));
    Run run = tarnwellJudge({ "grade", "--set", labSet(), "--out", wholeOut, classDir });
    QCOMPARE(run.status, 0);
    QVERIFY2(
        run.out.endsWith(QStringLiteral("\n0 judged, 10 from the cache\n")), qPrintable(run.out));
    QCOMPARE(readAll(wholeOut + QStringLiteral("/grades.csv")), grades);

    const QString changed = dir.filePath(QStringLiteral("changed"));
    QVERIFY(copyTree(classDir, changed));
    writeSource(changed + QStringLiteral("/20260002/A.c"),
        readAll(Workspace::sourceTree() + QStringLiteral("/tests/reference/addtwo.c"))
            + "/* fixed */\n");
    run = tarnwellJudge({ "grade", "--set", labSet(), "--out", wholeOut, changed });
    QCOMPARE(run.status, 0);
    QVERIFY2(
        run.out.endsWith(QStringLiteral("\n1 judged, 9 from the cache\n")), qPrintable(run.out));
    QVERIFY(readAll(wholeOut + QStringLiteral("/grades.csv"))
                .contains("\"20260002\",\"6/6\",\"\",\"4/6\",\"\",\"\",\"1\""));
    // The whole class again, for the tests after this one.
    run = tarnwellJudge({ "grade", "--set", labSet(), "--out", wholeOut, classDir });
    QCOMPARE(run.status, 0);
}

void tst_Grade::recordsLatestAndBest_data()
{
    QTest::addColumn<bool>("best");
    QTest::addColumn<QString>("row");

    QTest::newRow("latest") << false << "\"ann smith\",\"5/6\",\"6/6\",\"\",\"\",\"\",\"1\"";
    QTest::newRow("best") << true << "\"ann smith\",\"6/6\",\"6/6\",\"\",\"\",\"\",\"2\"";
}

// Records as the window writes them: Ann's right answer first, then a
// wrong one, both to problem A, and one to B in lower case.
void tst_Grade::recordsLatestAndBest()
{
    QFETCH(bool, best);
    QFETCH(QString, row);

    QTemporaryDir records;
    const QDateTime start = QDateTime(QDate(2026, 12, 13), QTime(9, 0), Qt::UTC);
    struct Submitted
    {
        QString label;
        QString source;
        int minute;
    };
    const QList<Submitted> submitted = {
        { "A", "tests/reference/addtwo.c", 0 },
        { "A", "tests/problems/fixtures/addtwo_int.c", 5 },
        { "b", "tests/reference/reverse.c", 7 },
    };
    for (const Submitted &one : submitted) {
        ResultsEntry entry;
        entry.time = start.addSecs(60 * one.minute);
        entry.studentId = QStringLiteral("ann smith");
        entry.hostName = QStringLiteral("lab-07");
        entry.problemLabel = one.label;
        entry.flags = QStringLiteral("-std=c11");
        entry.sourcePath = Workspace::sourceTree() + QLatin1Char('/') + one.source;
        QCOMPARE(ResultsRecord::write(records.path(), entry), QString());
    }
    const QString out = dir.filePath(best ? QStringLiteral("best") : QStringLiteral("latest"));
    QStringList arguments = { "grade", "--set", labSet(), "--out", out, records.path() };
    if (best)
        arguments << QStringLiteral("--best");
    const Run run = tarnwellJudge(arguments);
    QVERIFY2(run.status == 0, qPrintable(run.err + run.out));
    const QStringList grades
        = QString::fromUtf8(readAll(out + QStringLiteral("/grades.csv"))).split(QLatin1Char('\n'));
    QCOMPARE(grades.value(1), row);
    QCOMPARE(decisions(out).size(), 3);
}

void tst_Grade::labelsTheSetLacks()
{
    QTemporaryDir input;
    writeSource(input.filePath(QStringLiteral("ann/A.c")), "int main(void) { return 0; }\n");
    writeSource(input.filePath(QStringLiteral("ann/F.c")), "int main(void) { return 0; }\n");
    writeSource(input.filePath(QStringLiteral("bob/zz.c")), "int main(void) { return 0; }\n");
    const QString out = dir.filePath(QStringLiteral("refused"));
    const Run run = tarnwellJudge({ "grade", "--set", labSet(), "--out", out, input.path() });
    QCOMPARE(run.status, 2);
    QVERIFY2(
        run.err.contains(QStringLiteral("has no problem labelled F, zz")), qPrintable(run.err));
    QVERIFY(!QFileInfo::exists(out + QStringLiteral("/grades.csv")));
}

void tst_Grade::shardsMergedEqualTheWhole()
{
    QStringList parts;
    for (const char *shard : { "1/2", "2/2" }) {
        const QString out = dir.filePath(QStringLiteral("part%1").arg(parts.size() + 1));
        const Run run = tarnwellJudge({ "grade", "--set", labSet(), "--out", out, "--shard",
            QLatin1String(shard), "--jobs", "2", classDir });
        QVERIFY2(run.status == 0, qPrintable(run.err + run.out));
        parts << out;
    }
    QVERIFY(decisions(parts.at(0)).size() > 0 && decisions(parts.at(1)).size() > 0);
    const QString merged = dir.filePath(QStringLiteral("merged"));
    const Run run = tarnwellJudge(QStringList { "merge", "--out", merged } + parts);
    QVERIFY2(run.status == 0, qPrintable(run.err + run.out));
    QCOMPARE(readAll(merged + QStringLiteral("/grades.csv")),
        readAll(wholeOut + QStringLiteral("/grades.csv")));
    QCOMPARE(decisions(merged), decisions(wholeOut));
}

void tst_Grade::reportInChromium()
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty())
        QSKIP("chromium is not installed (scripts/install-deps.sh installs it)");
    QTemporaryDir profile;
    QProcess browser;
    browser.start(chromium,
        { "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--user-data-dir=" + profile.path(), "--dump-dom",
            QUrl::fromLocalFile(wholeOut + QStringLiteral("/report.html")).toString() });
    QVERIFY2(browser.waitForFinished(120000), "chromium did not finish");
    const QString dom = QString::fromUtf8(browser.readAllStandardOutput());
    if (dom.isEmpty())
        QSKIP(qPrintable(QStringLiteral("chromium cannot run here: ")
            + QString::fromLocal8Bit(browser.readAllStandardError()).right(400)));

    const QRegularExpressionMatch table
        = QRegularExpression(QStringLiteral("<table id=\"grades\">.*?<tbody>(.*?)</tbody>"),
            QRegularExpression::DotMatchesEverythingOption)
              .match(dom);
    QVERIFY2(table.hasMatch(), qPrintable(dom.left(2000)));
    const QString body = table.captured(1);
    QCOMPARE(body.count(QStringLiteral("<tr>")), 6);
    QVERIFY(body.contains(QStringLiteral("<td class=\"student\">O'Brien \"Jr\" 3</td>")));
    QVERIFY2(body.contains(
                 QStringLiteral("<td class=\"student\">&lt;img src=x onerror=alert(1)&gt;</td>")),
        qPrintable(body));
    QVERIFY(!dom.contains(QStringLiteral("<img")));
    QCOMPARE(body.count(QStringLiteral("class=\"cell accepted\"")), 5);
    QCOMPARE(body.count(QStringLiteral("class=\"cell compilation_error\"")), 1);
    QCOMPARE(body.count(QStringLiteral("class=\"cell time_limit_exceeded\"")), 1);
    QVERIFY(dom.contains(QStringLiteral("<svg id=\"chart\"")));
    // Every cell has its details: the log and the numbered source.
    QCOMPARE(dom.count(QStringLiteral("<section class=\"detail\"")), 10);
    QVERIFY(dom.contains(QStringLiteral("<li>    printf(\"missing semicolon\\n\")</li>")));
}

QTEST_GUILESS_MAIN(tst_Grade)
#include "tst_grade.moc"
