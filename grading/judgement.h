#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

struct Outcome;

namespace Grading {

struct Submission;

// The verdict code of a judging that gave none.
extern const char notJudgedCode[];

// One test of a judging, as the teacher's report lists it.
struct JudgedTest
{
    QString name;
    QString verdict; // a verdict code, or "not_run"
    double wallSeconds = 0;

    bool operator==(const JudgedTest &other) const;
};

// One submission judged: what grading decides, the report shows and merge
// combines. It is JSON only in the files (a line of judgings.jsonl, an
// entry of the cache); everything else reads its fields.
struct Judgement
{
    // What tells of the submission rather than of its source: never in the
    // cache, which any student's identical source may reuse.
    QString student;
    QDateTime submittedAt;
    QString source; // where it was handed in
    QString flags;
    // A drop-box record's: the account that wrote it, and the login the
    // student's machine claimed.
    bool fromRecord = false;
    QString owner;
    uint ownerUid = 0;
    QString login;

    // The judging of the source.
    QString problem; // the label, as the set spells it
    QString sourceMd5;
    QString verdict; // a verdict code, or notJudgedCode
    QString cause; // why it was not judged, in the teacher's words
    std::optional<int> test; // the test the verdict is about, from 1
    int testsPassed = 0;
    int testsTotal = 0;
    // The longest and largest over the tests run; not known of a
    // submission not judged.
    double wallSeconds = 0;
    double cpuSeconds = 0;
    double peakMib = 0;
    bool scored = false; // a scoring problem's: its points
    double score = 0;
    std::optional<double> maxScore; // none: unbounded
    QStringList reasons; // the judging log's lines
    QStringList warnings; // the compiler's warning lines
    QVector<JudgedTest> tests;

    bool judged() const { return verdict != QLatin1String(notJudgedCode); }
    bool solved() const { return judged() && testsTotal > 0 && testsPassed == testsTotal; }
    bool operator==(const Judgement &other) const;

    // Which fields a file holds: a line of judgings.jsonl all of them, a
    // cache entry the judging of the source alone.
    enum class Form { Line, CacheEntry };
    QJsonObject toJson(Form form = Form::Line) const;
    // Strict: a field missing or of another type leaves it unread, with
    // why naming the field; the caller names the file and line.
    static std::optional<Judgement> fromJson(const QJsonObject &object, Form form, QString *why);
};

// A judged submission; warnings are the compiler's warning lines.
Judgement judgementOf(const Submission &submission, const Outcome &outcome,
    const QString &sourceMd5, const QStringList &warnings);
// A submission that could not be judged, with the cause in the teacher's words.
Judgement notJudged(
    const Submission &submission, const QString &sourceMd5, int tests, const QString &cause);
// The submission's own fields (who, when, where, how) over a judging of
// its source, as one taken from the cache.
void stamp(Judgement &judgement, const Submission &submission);

} // namespace Grading
