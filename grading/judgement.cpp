#include "grading/judgement.h"

#include "common/jsonfields.h"
#include "grading/grading.h"
#include "judge/outcomejson.h"

#include <QJsonArray>

#include <limits>
#include <tuple>

namespace Grading {

const char notJudgedCode[] = "not_judged";

namespace {

const char notRunCode[] = "not_run";

bool isVerdictCode(const QString &code)
{
    Verdict verdict;
    return code == QLatin1String(notJudgedCode) || OutcomeJson::verdictFromCode(code, &verdict);
}

auto fieldsOf(const JudgedTest &test)
{
    return std::tie(test.name, test.verdict, test.wallSeconds);
}

auto fieldsOf(const Judgement &j)
{
    return std::tie(j.student, j.submittedAt, j.source, j.flags, j.fromRecord, j.owner, j.ownerUid,
        j.login, j.problem, j.sourceMd5, j.verdict, j.cause, j.test, j.testsPassed, j.testsTotal,
        j.wallSeconds, j.cpuSeconds, j.peakMib, j.scored, j.score, j.maxScore, j.reasons,
        j.warnings, j.tests);
}

QJsonArray testsJson(const QVector<JudgedTest> &tests)
{
    QJsonArray array;
    for (const JudgedTest &test : tests) {
        array.append(QJsonObject {
            { QStringLiteral("name"), test.name },
            { QStringLiteral("verdict"), test.verdict },
            { QStringLiteral("wall_s"), test.wallSeconds },
        });
    }
    return array;
}

QVector<JudgedTest> readTests(JsonFields &fields)
{
    QVector<JudgedTest> tests;
    for (JsonFields &test : fields.objects("tests")) {
        JudgedTest read { test.text("name"), test.text("verdict"), test.number("wall_s") };
        if (test.ok() && read.verdict != QLatin1String(notRunCode) && !isVerdictCode(read.verdict))
            test.refuse("verdict", QStringLiteral("is \"%1\", no verdict code").arg(read.verdict));
        fields.adopt(test);
        tests << read;
    }
    return tests;
}

void writeSubmission(const Judgement &judgement, QJsonObject &object)
{
    object.insert(QStringLiteral("student"), judgement.student);
    object.insert(
        QStringLiteral("submitted_at"), judgement.submittedAt.toString(Qt::ISODateWithMs));
    object.insert(QStringLiteral("source"), judgement.source);
    object.insert(QStringLiteral("flags"), judgement.flags);
    if (judgement.fromRecord) {
        object.insert(QStringLiteral("owner"), judgement.owner);
        object.insert(QStringLiteral("owner_uid"), qint64(judgement.ownerUid));
        object.insert(QStringLiteral("login"), judgement.login);
    }
}

void readSubmission(JsonFields &fields, Judgement &judgement)
{
    judgement.student = fields.text("student");
    const QString at = fields.text("submitted_at");
    judgement.submittedAt = QDateTime::fromString(at, Qt::ISODateWithMs);
    if (fields.ok() && !judgement.submittedAt.isValid())
        fields.refuse("submitted_at", QStringLiteral("is \"%1\", not a time in ISO 8601").arg(at));
    judgement.source = fields.text("source");
    judgement.flags = fields.text("flags");
    judgement.fromRecord = fields.has("owner");
    if (!judgement.fromRecord)
        return;
    judgement.owner = fields.text("owner");
    judgement.ownerUid = uint(fields.whole("owner_uid", 0, std::numeric_limits<uint>::max()));
    judgement.login = fields.text("login");
}

void writeJudging(const Judgement &judgement, QJsonObject &object)
{
    object.insert(QStringLiteral("problem"), judgement.problem);
    object.insert(QStringLiteral("source_md5"), judgement.sourceMd5);
    object.insert(QStringLiteral("verdict"), judgement.verdict);
    object.insert(
        QStringLiteral("test"), judgement.test ? QJsonValue(*judgement.test) : QJsonValue());
    object.insert(QStringLiteral("tests_passed"), judgement.testsPassed);
    object.insert(QStringLiteral("tests_total"), judgement.testsTotal);
    if (judgement.judged()) {
        object.insert(QStringLiteral("wall_s"), judgement.wallSeconds);
        object.insert(QStringLiteral("cpu_s"), judgement.cpuSeconds);
        object.insert(QStringLiteral("peak_mib"), judgement.peakMib);
    } else {
        object.insert(QStringLiteral("cause"), judgement.cause);
    }
    if (judgement.scored) {
        object.insert(QStringLiteral("score"), judgement.score);
        object.insert(QStringLiteral("max_score"),
            judgement.maxScore ? QJsonValue(*judgement.maxScore) : QJsonValue());
    }
    object.insert(QStringLiteral("reasons"), QJsonArray::fromStringList(judgement.reasons));
    object.insert(QStringLiteral("warnings"), QJsonArray::fromStringList(judgement.warnings));
    object.insert(QStringLiteral("tests"), testsJson(judgement.tests));
}

void readJudging(JsonFields &fields, Judgement &judgement)
{
    judgement.problem = fields.text("problem");
    judgement.sourceMd5 = fields.text("source_md5");
    judgement.verdict = fields.text("verdict");
    if (fields.ok() && !isVerdictCode(judgement.verdict))
        fields.refuse(
            "verdict", QStringLiteral("is \"%1\", no verdict code").arg(judgement.verdict));
    const std::optional<qint64> test
        = fields.wholeOrNull("test", 1, std::numeric_limits<int>::max());
    judgement.test = test ? std::optional<int>(int(*test)) : std::nullopt;
    judgement.testsPassed = fields.count("tests_passed");
    judgement.testsTotal = fields.count("tests_total");
    if (judgement.judged()) {
        judgement.wallSeconds = fields.number("wall_s");
        judgement.cpuSeconds = fields.number("cpu_s");
        judgement.peakMib = fields.number("peak_mib");
    } else {
        judgement.cause = fields.text("cause");
    }
    judgement.scored = fields.has("score");
    if (judgement.scored) {
        judgement.score = fields.number("score");
        judgement.maxScore = fields.numberOrNull("max_score");
    }
    judgement.reasons = fields.texts("reasons");
    judgement.warnings = fields.texts("warnings");
    judgement.tests = readTests(fields);
}

} // namespace

bool JudgedTest::operator==(const JudgedTest &other) const
{
    return fieldsOf(*this) == fieldsOf(other);
}

bool Judgement::operator==(const Judgement &other) const
{
    return fieldsOf(*this) == fieldsOf(other);
}

QJsonObject Judgement::toJson(Form form) const
{
    QJsonObject object;
    writeJudging(*this, object);
    if (form == Form::Line)
        writeSubmission(*this, object);
    return object;
}

std::optional<Judgement> Judgement::fromJson(const QJsonObject &object, Form form, QString *why)
{
    JsonFields fields(object);
    Judgement judgement;
    readJudging(fields, judgement);
    if (form == Form::Line)
        readSubmission(fields, judgement);
    if (!fields.ok()) {
        *why = fields.fault();
        return std::nullopt;
    }
    return judgement;
}

void stamp(Judgement &judgement, const Submission &submission)
{
    judgement.problem = submission.label;
    judgement.student = submission.student;
    judgement.submittedAt = submission.submittedAt;
    judgement.source = submission.sourcePath;
    judgement.flags = submission.flags;
    judgement.fromRecord = submission.fromRecord;
    judgement.owner = submission.fromRecord ? submission.owner : QString();
    judgement.ownerUid = submission.fromRecord ? submission.ownerUid : 0;
    judgement.login = submission.fromRecord ? submission.login : QString();
}

Judgement judgementOf(const Submission &submission, const Outcome &outcome,
    const QString &sourceMd5, const QStringList &warnings)
{
    // The judge's summary is the one place an outcome's numbers are worked
    // out (rounded, the longest over the tests run): grading keeps what
    // --json says of the same judging.
    QJsonObject summary = OutcomeJson::withTests(OutcomeJson::summary(outcome), outcome);
    summary.insert(QStringLiteral("problem"), submission.label);
    summary.insert(QStringLiteral("source_md5"), sourceMd5);
    summary.insert(QStringLiteral("warnings"), QJsonArray::fromStringList(warnings));
    QString why;
    std::optional<Judgement> judgement
        = Judgement::fromJson(summary, Judgement::Form::CacheEntry, &why);
    if (!judgement)
        return notJudged(submission, sourceMd5, int(outcome.tests.size()),
            QStringLiteral("the judge's summary cannot be read: ") + why);
    stamp(*judgement, submission);
    return *judgement;
}

Judgement notJudged(
    const Submission &submission, const QString &sourceMd5, int tests, const QString &cause)
{
    Judgement judgement;
    judgement.sourceMd5 = sourceMd5;
    judgement.verdict = QLatin1String(notJudgedCode);
    judgement.cause = cause;
    judgement.testsTotal = tests;
    judgement.reasons = QStringList { QStringLiteral("not judged: ") + cause };
    stamp(judgement, submission);
    return judgement;
}

} // namespace Grading
