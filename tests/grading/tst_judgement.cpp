#include "grading/cacheentry.h"
#include "grading/judgement.h"
#include "tests/cli/hostiletext.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QtTest>

#include <cmath>

// A judgement as judgings.jsonl and the cache hold it: lines written by
// earlier gradings read and are written again byte for byte; hostile texts
// come back as they went; a field missing or of another type is refused
// with its name, never read as zero.
class tst_Judgement : public QObject
{
    Q_OBJECT

private slots:
    void earlierLinesReadAndWrittenAsTheyWere_data();
    void earlierLinesReadAndWrittenAsTheyWere();
    void roundTripKeepsEveryField_data();
    void roundTripKeepsEveryField();
    void faultyFieldRefused_data();
    void faultyFieldRefused();
    void cacheEntryRefusedWithItsReason();
};

namespace {

using Grading::Judgement;

QJsonObject objectOf(const QByteArray &line)
{
    return QJsonDocument::fromJson(line).object();
}

QByteArray lineOf(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// An entry of the cache as it is written: the digest of the body, then the body.
QByteArray cacheBytes(const QByteArray &body)
{
    return QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex() + '\n' + body;
}

Judgement hostileJudgement(const QString &raw, bool judged, bool fromRecord)
{
    Judgement j;
    j.student = QStringLiteral("ann ") + raw + QStringLiteral(" \"<b>\" \\ ");
    j.submittedAt = QDateTime(QDate(2026, 12, 13), QTime(9, 5, 7, 123), Qt::UTC);
    j.source = QStringLiteral("/drop/") + raw + QStringLiteral("/=HYPERLINK(\"x\").c");
    j.flags = QStringLiteral("-std=c11 -DX=\"") + raw + QLatin1Char('"');
    j.fromRecord = fromRecord;
    if (fromRecord) {
        j.owner = raw;
        j.ownerUid = 4294967294u;
        j.login = QStringLiteral("l") + raw;
    }
    j.problem = QStringLiteral("A") + raw;
    j.sourceMd5 = QStringLiteral("9698c9fe61d9e2f546f5e46b7f79c2d4");
    j.testsTotal = 3;
    j.reasons = QStringList { raw, QString(), QStringLiteral("\u00e9\u4e2d") + raw };
    if (!judged) {
        j.verdict = QLatin1String(Grading::notJudgedCode);
        j.cause = QStringLiteral("the validator ") + raw + QStringLiteral(" failed");
        return j;
    }
    j.verdict = QStringLiteral("wrong_answer");
    j.test = 2;
    j.testsPassed = 1;
    j.wallSeconds = 0.125;
    j.cpuSeconds = 1.5;
    j.peakMib = 2.1;
    j.scored = true;
    j.score = 33.333;
    j.warnings = QStringList { QStringLiteral("a.c:1:1: warning: ") + raw };
    j.tests = { { QStringLiteral("sample/") + raw, QStringLiteral("accepted"), 0.002 },
        { QStringLiteral("secret/1.in"), QStringLiteral("wrong_answer"), 0.01 },
        { QStringLiteral("secret/2.in"), QStringLiteral("not_run"), 0 } };
    return j;
}

} // namespace

void tst_Judgement::earlierLinesReadAndWrittenAsTheyWere_data()
{
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("compile error, from a folder") << QByteArray(
        R"({"cpu_s":0,"flags":"-std=c11 -Wall","peak_mib":0,"problem":"A",)"
        R"("reasons":["./A.c: In function ‘main’:","./A.c:4:34: error: expected ‘;’"],)"
        R"("source":"cls/O'Brien \"Jr\" 3/A.c","source_md5":"56946a99d81a1fab0db700f5ab0b77f2",)"
        R"("student":"O'Brien \"Jr\" 3","submitted_at":"2026-12-14T05:24:38.324Z",)"
        R"("test":null,"tests":[{"name":"sample/1.in","verdict":"not_run","wall_s":0}],)"
        R"("tests_passed":0,"tests_total":1,"verdict":"compilation_error","wall_s":0,)"
        R"("warnings":[]})");
    QTest::newRow("not judged, from a record") << QByteArray(
        R"({"cause":"the validator of problem E failed on test sample/1.in",)"
        R"("flags":"-std=c11","login":"ann","owner":"root","owner_uid":0,"problem":"E",)"
        R"("reasons":["not judged: the validator of problem E failed on test sample/1.in"],)"
        R"("source":"rec/r3.c","source_md5":"37bffc5e0adc32982e4110a13b7875f6",)"
        R"("student":"rec <b>\u001b[31m","submitted_at":"2026-12-13T09:06:00.000Z",)"
        R"("test":null,"tests":[],"tests_passed":0,"tests_total":4,)"
        R"("verdict":"not_judged","warnings":[]})");
    QTest::newRow("scored, unbounded, a test failed") << QByteArray(
        R"({"cpu_s":0.002,"flags":"-std=c11","max_score":null,"peak_mib":2.1,)"
        R"("problem":"A","reasons":["Test 2 (secret/1.in): wrong answer"],"score":40,)"
        R"("source":"/in/ann/A.c","source_md5":"9698c9fe61d9e2f546f5e46b7f79c2d4",)"
        R"("student":"ann","submitted_at":"2026-12-14T05:18:29.617Z","test":2,)"
        R"("tests":[{"name":"sample/1.in","verdict":"accepted","wall_s":0.006},)"
        R"({"name":"secret/1.in","verdict":"runtime_error","wall_s":0.017}],)"
        R"("tests_passed":1,"tests_total":2,"verdict":"runtime_error","wall_s":0.017,)"
        R"("warnings":["A.c:5:9: warning: unused variable ‘x’"]})");
}

void tst_Judgement::earlierLinesReadAndWrittenAsTheyWere()
{
    QFETCH(QByteArray, line);

    QString why;
    const std::optional<Judgement> read
        = Judgement::fromJson(objectOf(line), Judgement::Form::Line, &why);
    QVERIFY2(read, qPrintable(why));
    QCOMPARE(lineOf(read->toJson()), line);
}

void tst_Judgement::roundTripKeepsEveryField_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<bool>("judged");
    QTest::addColumn<bool>("fromRecord");
    for (const HostileText &text : hostileTexts()) {
        QTest::addRow("%s, judged, a record", text.row) << text.raw << true << true;
        QTest::addRow("%s, not judged, a folder", text.row) << text.raw << false << false;
    }
    QTest::newRow("NUL and a character beyond the BMP")
        << QStringLiteral("a") + QChar(0) + QString::fromUtf8("b\xF0\x9F\x98\x80") << true << false;
}

void tst_Judgement::roundTripKeepsEveryField()
{
    QFETCH(QString, raw);
    QFETCH(bool, judged);
    QFETCH(bool, fromRecord);

    const Judgement sent = hostileJudgement(raw, judged, fromRecord);
    QString why;
    const std::optional<Judgement> back
        = Judgement::fromJson(objectOf(lineOf(sent.toJson())), Judgement::Form::Line, &why);
    QVERIFY2(back, qPrintable(why));
    QVERIFY(*back == sent);
    QCOMPARE(back->student, sent.student);
    QCOMPARE(back->reasons, sent.reasons);

    // The cache keeps the judging of the source, nothing of who handed it in.
    const std::optional<Judgement> cached = CacheEntry::read(CacheEntry::bytes(sent), &why);
    QVERIFY2(cached, qPrintable(why));
    QVERIFY(cached->student.isEmpty() && cached->source.isEmpty() && cached->owner.isEmpty());
    QVERIFY(!cached->submittedAt.isValid());
    Judgement stamped = *cached;
    stamped.student = sent.student;
    stamped.submittedAt = sent.submittedAt;
    stamped.source = sent.source;
    stamped.flags = sent.flags;
    stamped.fromRecord = sent.fromRecord;
    stamped.owner = sent.owner;
    stamped.ownerUid = sent.ownerUid;
    stamped.login = sent.login;
    QVERIFY(stamped == sent);
}

void tst_Judgement::faultyFieldRefused_data()
{
    QTest::addColumn<bool>("judged");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QByteArray>("value"); // JSON; empty: the field removed
    QTest::addColumn<QString>("fault");

    // A not-judged line says why instead of its times.
    QTest::newRow("not judged without a cause")
        << false << "cause" << QByteArray() << "the field \"cause\" is missing";

    QTest::newRow("tests passed as a text")
        << true << "tests_passed" << QByteArray("\"1\"")
        << "the field \"tests_passed\" is a text, not a whole number";
    QTest::newRow("tests total a fraction")
        << true << "tests_total" << QByteArray("2.5")
        << "the field \"tests_total\" is 2.5, not a whole number from 0";
    QTest::newRow("tests passed below zero") << true << "tests_passed" << QByteArray("-1")
                                             << "\"tests_passed\" is -1, not a whole number";
    QTest::newRow("the failing test 0") << true << "test" << QByteArray("0") << "\"test\" is 0";
    QTest::newRow("verdict unknown") << true << "verdict" << QByteArray("\"accepted \"")
                                     << "\"verdict\" is \"accepted \", no verdict";
    QTest::newRow("verdict null") << true << "verdict" << QByteArray("null")
                                  << "\"verdict\" is null, not a text";
    QTest::newRow("wall time missing")
        << true << "wall_s" << QByteArray() << "\"wall_s\" is missing";
    QTest::newRow("score a text") << true << "score" << QByteArray("\"40\"")
                                  << "\"score\" is a text, not a number";
    QTest::newRow("student a number")
        << true << "student" << QByteArray("20260001") << "\"student\" is a number, not a text";
    QTest::newRow("handed in at no time") << true << "submitted_at" << QByteArray("\"yesterday\"")
                                          << "\"submitted_at\" is \"yesterday\", not a time";
    QTest::newRow("owner's uid beyond a uid")
        << true << "owner_uid" << QByteArray("4294967296")
        << "\"owner_uid\" is 4294967296, not a whole number from 0 to 4294967295";
    QTest::newRow("a reason not a text")
        << true << "reasons" << QByteArray("[\"ok\", 7]") << "\"reasons\" holds a number at 1";
    QTest::newRow("warnings an object") << true << "warnings" << QByteArray("{}")
                                        << "\"warnings\" is an object, not a list of texts";
    QTest::newRow("a test's time a text")
        << true << "tests" << QByteArray(R"([{"name":"a","verdict":"accepted","wall_s":"fast"}])")
        << "\"tests[0].wall_s\" is a text, not a number";
    QTest::newRow("a test's verdict unknown")
        << true << "tests" << QByteArray(R"([{"name":"a","verdict":"maybe","wall_s":0}])")
        << "\"tests[0].verdict\" is \"maybe\"";
    QTest::newRow("a test not an object")
        << true << "tests" << QByteArray("[3]") << "\"tests\" holds a number at 0, not an object";
}

void tst_Judgement::faultyFieldRefused()
{
    QFETCH(bool, judged);
    QFETCH(QString, field);
    QFETCH(QByteArray, value);
    QFETCH(QString, fault);

    QJsonObject object = hostileJudgement(QStringLiteral("x"), judged, true).toJson();
    if (value.isEmpty())
        object.remove(field);
    else
        object.insert(field, QJsonDocument::fromJson("[" + value + "]").array().at(0));
    QString why;
    QVERIFY(!Judgement::fromJson(object, Judgement::Form::Line, &why));
    QVERIFY2(why.contains(fault), qPrintable(why));
}

// An entry that proves itself by its digest but holds a wrongly typed field
// is refused with the field named; one that does not prove itself is
// refused without a word (a damaged entry is judged again, no news).
void tst_Judgement::cacheEntryRefusedWithItsReason()
{
    const Judgement judged = hostileJudgement(QStringLiteral("x"), true, false);
    QString why;
    QVERIFY2(CacheEntry::read(CacheEntry::bytes(judged), &why), qPrintable(why));

    QJsonObject body = judged.toJson(Judgement::Form::CacheEntry);
    body.insert(QStringLiteral("tests_passed"), QStringLiteral("1"));
    QVERIFY(!CacheEntry::read(cacheBytes(lineOf(body)), &why));
    QCOMPARE(why, QStringLiteral("the field \"tests_passed\" is a text, not a whole number"));

    QVERIFY(!CacheEntry::read(cacheBytes("{}"), &why));
    QCOMPARE(why, QStringLiteral("the field \"problem\" is missing"));
    QVERIFY(!CacheEntry::read(cacheBytes("[1]"), &why));
    QVERIFY2(why.startsWith(QStringLiteral("not a JSON object")), qPrintable(why));

    QByteArray damaged = CacheEntry::bytes(judged);
    damaged.replace("\"tests_passed\":1", "\"tests_passed\":3");
    QVERIFY(!CacheEntry::read(damaged, &why));
    QCOMPARE(why, QString());
}

QTEST_GUILESS_MAIN(tst_Judgement)
#include "tst_judgement.moc"
