// report.html, made to be read in a minute and printed on a few pages: the
// class grid first, on one colour scale by the share of tests passed; then
// each problem's numbers; then every cell's details, folded, with all of
// its attempts. Every text a student chose has its control characters
// spelled out and goes through the template's escaping; nothing is fetched.

#include "cli/gradeoutput.h"

#include "common/plaintext.h"
#include "judge/outcomejson.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <kainjow/mustache.hpp>

#include <algorithm>
#include <cmath>

namespace {

using kainjow::mustache::data;
using kainjow::mustache::list;
using kainjow::mustache::mustache;
using kainjow::mustache::object;

struct Shade
{
    const char *code;
    const char *name;
    const char *shortName;
    const char *colour;
};

constexpr Shade shades[] = {
    { "accepted", "Accepted", "AC", "#c8e6c9" },
    { "wrong_answer", "Wrong Answer", "WA", "#ffcdd2" },
    { "time_limit_exceeded", "Time Limit Exceeded", "TLE", "#ffe0b2" },
    { "runtime_error", "Runtime Error", "RTE", "#e1bee7" },
    { "compilation_error", "Compilation error", "CE", "#cfd8dc" },
    { "not_judged", "not judged", "NJ", "#fff59d" },
    { "not_run", "not run", "", "#f5f5f5" },
};

// The grid's one scale, by the share of tests passed: none, under a third,
// under two thirds, not all, all.
constexpr const char *bandColours[] = { "#f7fcf5", "#c7e9c0", "#a1d99b", "#74c476", "#31a354" };

constexpr int barWidth = 480;
constexpr int labelWidth = 60;
constexpr int rowHeight = 26;
// A histogram keeps to this many bars; more tests share a bar.
constexpr int mostBars = 11;
constexpr int histogramBarWidth = 18;
constexpr int histogramHeight = 40;

// A cell's sort value where it has no share of tests passed.
constexpr int sortNothing = -2;
constexpr int sortNotJudged = -1;

// A name, a cell or a title: on its line.
std::string text(const QString &value)
{
    return PlainText::line(value).toStdString();
}

// The log, the compiler's lines and the source's, shown as written: their
// tabs and line feeds kept.
std::string textOfLines(const QString &value)
{
    return PlainText::lines(value).toStdString();
}

const Shade *shadeOf(const QString &code)
{
    for (const Shade &shade : shades) {
        if (code == QLatin1String(shade.code))
            return &shade;
    }
    return nullptr;
}

std::string verdictName(const QString &code)
{
    const Shade *shade = shadeOf(code);
    return shade ? shade->name : text(code);
}

QString key(const QString &student, const QString &label)
{
    return student + QLatin1Char('\n') + label;
}

// "1 group", "3 groups".
std::string countOf(int count, const char *one, const char *many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

QString number(double value)
{
    return QString::number(value, 'f', value == std::floor(value) ? 0 : 1);
}

bool isNotJudged(const QJsonObject &judged)
{
    return judged.value(QStringLiteral("verdict")).toString()
        == QLatin1String(Grading::notJudgedCode);
}

int passedOf(const QJsonObject &judged)
{
    return judged.value(QStringLiteral("tests_passed")).toInt();
}

int totalOf(const QJsonObject &judged)
{
    return judged.value(QStringLiteral("tests_total")).toInt();
}

int bandOf(int passed, int total)
{
    if (total <= 0 || passed <= 0)
        return 0;
    if (passed >= total)
        return 4;
    const double share = double(passed) / total;
    return share < 1.0 / 3 ? 1 : share < 2.0 / 3 ? 2 : 3;
}

// The source as the teacher reads it, line by line; the template numbers
// the lines.
list sourceLines(const QString &path)
{
    list lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        lines.push_back(
            object { { "text", textOfLines(QStringLiteral("(source not kept: %1)").arg(path)) } });
        return lines;
    }
    QStringList split = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!split.isEmpty() && split.constLast().isEmpty())
        split.removeLast();
    for (QString line : qAsConst(split)) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        lines.push_back(object { { "text", textOfLines(line) } });
    }
    return lines;
}

// Every judging of one student and problem, earliest first, the one that
// counts marked.
list attemptsOf(QVector<QJsonObject> judgings, const QJsonObject &counted)
{
    std::sort(judgings.begin(), judgings.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return a.value(QStringLiteral("submitted_at")).toString()
            < b.value(QStringLiteral("submitted_at")).toString();
    });
    list attempts;
    int number = 0;
    for (const QJsonObject &judged : qAsConst(judgings)) {
        const QString code = judged.value(QStringLiteral("verdict")).toString();
        attempts.push_back(object {
            { "number", std::to_string(++number) },
            { "submitted_at", text(judged.value(QStringLiteral("submitted_at")).toString()) },
            { "code", text(code) },
            { "verdict", verdictName(code) },
            { "passed", std::to_string(passedOf(judged)) },
            { "total", std::to_string(totalOf(judged)) },
            { "source_md5", text(judged.value(QStringLiteral("source_md5")).toString().left(8)) },
            { "counts", judged == counted },
        });
    }
    return attempts;
}

data detail(const QJsonObject &judged, const QString &anchor, const QString &sourcesDir,
    const list &attempts, int attemptCount)
{
    const QString code = judged.value(QStringLiteral("verdict")).toString();
    list tests;
    int number = 0;
    for (const QJsonValue &value : judged.value(QStringLiteral("tests")).toArray()) {
        const QJsonObject test = value.toObject();
        const QString testCode = test.value(QStringLiteral("verdict")).toString();
        tests.push_back(object {
            { "number", std::to_string(++number) },
            { "name", text(test.value(QStringLiteral("name")).toString()) },
            { "code", text(testCode) },
            { "verdict", verdictName(testCode) },
            { "wall_s",
                testCode == QLatin1String("not_run")
                    ? std::string()
                    : text(
                        QString::number(test.value(QStringLiteral("wall_s")).toDouble(), 'f', 3)) },
        });
    }
    QStringList log;
    for (const QJsonValue &line : judged.value(QStringLiteral("reasons")).toArray())
        log << line.toString();
    const QString md5 = judged.value(QStringLiteral("source_md5")).toString();
    list warnings;
    for (const QJsonValue &line : judged.value(QStringLiteral("warnings")).toArray())
        warnings.push_back(object { { "text", textOfLines(line.toString()) } });
    const bool fromRecord = judged.contains(QStringLiteral("owner"));
    return object {
        { "anchor", text(anchor) },
        { "student", text(judged.value(QStringLiteral("student")).toString()) },
        { "label", text(judged.value(QStringLiteral("problem")).toString()) },
        { "code", text(code) },
        { "verdict", verdictName(code) },
        { "passed", std::to_string(passedOf(judged)) },
        { "total", std::to_string(totalOf(judged)) },
        { "submitted_at", text(judged.value(QStringLiteral("submitted_at")).toString()) },
        { "flags", text(judged.value(QStringLiteral("flags")).toString()) },
        { "source_md5", text(md5) },
        { "attempts", attempts },
        { "attempt_count",
            text(attemptCount == 1 ? QStringLiteral("1 attempt")
                                   : QStringLiteral("%1 attempts").arg(attemptCount)) },
        { "tests", tests },
        { "warnings", warnings },
        { "has_warnings", !warnings.empty() },
        { "from_record", fromRecord },
        { "owner", text(judged.value(QStringLiteral("owner")).toString()) },
        { "login", text(judged.value(QStringLiteral("login")).toString()) },
        { "log", textOfLines(log.join(QLatin1Char('\n'))) },
        { "lines", sourceLines(sourcesDir + QLatin1Char('/') + md5 + QStringLiteral(".c")) },
    };
}

// How many of the class passed how many tests, as bars with their counts
// written above them.
data histogram(const QVector<int> &passed, int tests)
{
    const int width = std::max(1, (tests + mostBars) / mostBars); // tests per bar
    const int bars = tests / width + 1;
    QVector<int> counts(bars, 0);
    for (int value : passed)
        ++counts[std::min(bars - 1, std::max(0, value) / width)];
    const int highest = std::max(1, *std::max_element(counts.cbegin(), counts.cend()));
    list drawn;
    for (int bar = 0; bar < bars; ++bar) {
        const int from = bar * width;
        const int to = std::min(tests, from + width - 1);
        // Room below the bars for the tests, above them for the count.
        const int height = counts.at(bar) * (histogramHeight - 24) / highest;
        drawn.push_back(object {
            { "x", std::to_string(bar * histogramBarWidth) },
            { "middle", std::to_string(bar * histogramBarWidth + histogramBarWidth / 2) },
            { "y", std::to_string(histogramHeight - 12 - height) },
            { "text_y", std::to_string(histogramHeight - 14 - height) },
            { "height", std::to_string(height) },
            { "count", std::to_string(counts.at(bar)) },
            { "band", std::to_string(bandOf(from, tests)) },
            { "range",
                text(from == to ? QString::number(from)
                                : QStringLiteral("%1-%2").arg(from).arg(to)) },
        });
    }
    return object {
        { "bars", drawn },
        { "width", std::to_string(bars * histogramBarWidth) },
        { "height", std::to_string(histogramHeight) },
        { "axis_y", std::to_string(histogramHeight - 1) },
    };
}

QString median(QVector<int> values)
{
    if (values.isEmpty())
        return QStringLiteral("-");
    std::sort(values.begin(), values.end());
    const int middle = int(values.size()) / 2;
    if (values.size() % 2 == 1)
        return QString::number(values.at(middle));
    return number((values.at(middle - 1) + values.at(middle)) / 2.0);
}

QString mean(const QVector<int> &values)
{
    if (values.isEmpty())
        return QStringLiteral("-");
    double sum = 0;
    for (int value : values)
        sum += value;
    return number(std::round(sum / values.size() * 10) / 10);
}

QString templateText()
{
    QFile file(QStringLiteral(":/report.html.mustache"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// What was left out of one cell: its mark ("late", "disputed", ...) when
// it has one, else "left out", with every reason for the cell's title.
struct LeftOut
{
    QString mark;
    QStringList reasons;
};

} // namespace

QByteArray renderReport(const GradeOutput &output, const QString &sourcesDir)
{
    const QMap<QString, QJsonObject> counted = Grading::counted(output.judged, output.best);
    QMap<QString, QVector<QJsonObject>> attemptsByCell;
    for (const QJsonObject &judged : output.judged)
        attemptsByCell[key(judged.value(QStringLiteral("student")).toString(),
            judged.value(QStringLiteral("problem")).toString())]
            << judged;
    const QMap<QString, QString> marks = Grading::cellMarks(output.skipped);
    QMap<QString, LeftOut> leftOutByCell;
    QMap<QString, int> leftOutByStudent; // what belongs to no problem of the set
    for (const Grading::Skipped &one : output.skipped) {
        if (one.label.isEmpty()) {
            if (!one.student.isEmpty())
                ++leftOutByStudent[one.student];
            continue;
        }
        LeftOut &cell = leftOutByCell[key(one.student, one.label)];
        cell.mark = marks.value(key(one.student, one.label));
        cell.reasons << one.reason;
    }

    list students;
    list studentDetails;
    int anchorNumber = 0;
    QMap<QString, QMap<QString, int>> verdictsPerProblem;
    QMap<QString, int> solvedPerProblem;
    QMap<QString, QVector<int>> passedPerProblem;
    for (const QString &student : output.students) {
        list cells;
        list details;
        int solved = 0;
        for (const Grading::ProblemColumn &problem : output.problems) {
            const QString cellKey = key(student, problem.label);
            const auto leftOut = leftOutByCell.constFind(cellKey);
            const bool hasLeftOut = leftOut != leftOutByCell.cend();
            // A marked cell is shown as the late ones are: in the colour of alarm.
            const bool marked = hasLeftOut && !leftOut->mark.isEmpty();
            const std::string leftOutMark = !hasLeftOut ? std::string()
                : marked                                ? text(leftOut->mark)
                                                        : std::string("left out");
            const std::string leftOutTitle
                = hasLeftOut ? text(leftOut->reasons.join(QStringLiteral("; "))) : std::string();
            const auto found = counted.constFind(cellKey);
            if (found == counted.cend()) {
                cells.push_back(object { { "anchor", false }, { "has_left_out", hasLeftOut },
                    { "left_out", leftOutMark }, { "late", marked },
                    { "left_out_title", leftOutTitle }, { "sort", std::to_string(sortNothing) } });
                continue;
            }
            const QString anchor = QStringLiteral("d%1").arg(++anchorNumber);
            const QString code = found->value(QStringLiteral("verdict")).toString();
            const int passed = passedOf(*found);
            const int total = totalOf(*found);
            const bool notJudged = isNotJudged(*found);
            const bool all = passed == total && total > 0;
            const int warned = int(found->value(QStringLiteral("warnings")).toArray().size());
            const int attemptCount = int(attemptsByCell.value(cellKey).size());
            solved += all ? 1 : 0;
            solvedPerProblem[problem.label] += all ? 1 : 0;
            ++verdictsPerProblem[problem.label][code];
            if (!notJudged)
                passedPerProblem[problem.label] << passed;
            QString title = QString::fromStdString(verdictName(code));
            if (warned > 0)
                title += QStringLiteral(", %1 compiler warning%2")
                             .arg(warned)
                             .arg(warned == 1 ? QString() : QStringLiteral("s"));
            if (attemptCount > 1)
                title += QStringLiteral(", %1 attempts").arg(attemptCount);
            const Shade *shade = shadeOf(code);
            cells.push_back(object {
                { "anchor", text(anchor) },
                { "code", text(code) },
                { "verdict", text(title) },
                { "warned", warned > 0 },
                { "band", std::to_string(bandOf(passed, total)) },
                { "sort",
                    notJudged ? std::to_string(sortNotJudged)
                              : text(QString::number(total > 0 ? double(passed) / total : 0.0)) },
                { "has_short", !all && shade && *shade->shortName },
                { "short", shade ? std::string(shade->shortName) : std::string() },
                { "has_attempts", attemptCount > 1 },
                { "attempts", std::to_string(attemptCount) },
                { "has_left_out", hasLeftOut },
                { "left_out", leftOutMark },
                { "late", marked },
                { "left_out_title", leftOutTitle },
                { "text",
                    notJudged ? std::string("not judged")
                              : text(QStringLiteral("%1/%2").arg(passed).arg(total)) },
            });
            details.push_back(detail(*found, anchor, sourcesDir,
                attemptsOf(attemptsByCell.value(cellKey), *found), attemptCount));
        }
        const int leftOutCount = leftOutByStudent.value(student);
        students.push_back(object {
            { "name", text(student) },
            { "cells", cells },
            { "solved", std::to_string(solved) },
            { "has_left_out", leftOutCount > 0 },
            { "left_out",
                leftOutCount == 0
                    ? std::string()
                    : text(QStringLiteral("%1 file%2 left out")
                               .arg(leftOutCount)
                               .arg(leftOutCount == 1 ? QString() : QStringLiteral("s"))) },
        });
        if (!details.empty()) {
            studentDetails.push_back(object {
                { "name", text(student) },
                { "solved", std::to_string(solved) },
                { "cells", details },
            });
        }
    }

    list problems;
    int row = 0;
    const int studentCount = std::max(1, int(output.students.size()));
    for (const Grading::ProblemColumn &problem : output.problems) {
        list bars;
        int x = labelWidth;
        int submitted = 0;
        for (const Shade &shade : shades) {
            const int count = verdictsPerProblem[problem.label].value(QLatin1String(shade.code));
            if (count == 0)
                continue;
            submitted += count;
            const int width = barWidth * count / studentCount;
            bars.push_back(object {
                { "x", std::to_string(x) },
                { "middle", std::to_string(x + width / 2) },
                { "width", std::to_string(width) },
                { "code", shade.code },
                { "colour", shade.colour },
                { "name", shade.name },
                { "short", shade.shortName },
                { "count", std::to_string(count) },
            });
            x += width;
        }
        const QVector<int> passed = passedPerProblem.value(problem.label);
        problems.push_back(object {
            { "label", text(problem.label) },
            { "title", text(problem.title) },
            { "tests", std::to_string(problem.tests) },
            { "solved", std::to_string(solvedPerProblem.value(problem.label)) },
            { "submitted", std::to_string(submitted) },
            { "mean", text(mean(passed)) },
            { "median", text(median(passed)) },
            { "histogram", histogram(passed, problem.tests) },
            { "y", std::to_string(row++ * rowHeight) },
            { "bars", bars },
        });
    }
    list legend;
    for (const Shade &shade : shades)
        legend.push_back(object { { "code", shade.code }, { "name", shade.name } });
    list scale;
    const char *const bandNames[]
        = { "no test passed", "under a third", "under two thirds", "not all", "all passed" };
    for (int band = 0; band < 5; ++band)
        scale.push_back(object { { "band", std::to_string(band) }, { "name", bandNames[band] } });
    list bandStyles;
    for (int band = 0; band < 5; ++band)
        bandStyles.push_back(
            object { { "band", std::to_string(band) }, { "colour", bandColours[band] } });

    // Students with the same source are one row, however many they are;
    // near-identical ones a row a pair.
    list similar;
    QMap<QString, QVector<QStringList>> sameGroups;
    for (const Similarity::Pair &pair : similarPairs(output)) {
        if (!pair.same) {
            similar.push_back(object { { "label", text(pair.label) },
                { "students", text(pair.first + QStringLiteral(", ") + pair.second) },
                { "kind", std::string("near-identical") },
                { "percent", std::to_string(pair.percent) } });
            continue;
        }
        QVector<QStringList> &groups = sameGroups[pair.label];
        const auto group = std::find_if(groups.begin(), groups.end(),
            [&](const QStringList &students) { return students.contains(pair.first); });
        if (group == groups.end())
            groups << QStringList { pair.first, pair.second };
        else if (!group->contains(pair.second))
            *group << pair.second;
    }
    int sameCount = 0;
    for (auto label = sameGroups.cbegin(); label != sameGroups.cend(); ++label) {
        for (const QStringList &students : label.value()) {
            ++sameCount;
            similar.push_back(object { { "label", text(label.key()) },
                { "students", text(students.join(QStringLiteral(", "))) },
                { "kind", std::string("the same source") }, { "percent", std::string("100") } });
        }
    }
    const int nearCount = int(similar.size()) - sameCount;

    list skipped;
    for (const Grading::Skipped &one : output.skipped) {
        skipped.push_back(object { { "student", text(one.student) }, { "path", text(one.path) },
            { "label", text(one.label) }, { "reason", text(one.reason) } });
    }

    data page = object {
        { "similar", similar },
        { "has_similar", !similar.empty() },
        { "same_groups", countOf(sameCount, "group", "groups") },
        { "near_pairs", countOf(nearCount, "pair", "pairs") },
        { "skipped", skipped },
        { "has_skipped", !skipped.empty() },
        { "skipped_count", std::to_string(skipped.size()) },
        { "set", text(output.setFolder) },
        { "set_name",
            text(output.setTitle.isEmpty() ? QFileInfo(output.setFolder).fileName()
                                           : output.setTitle) },
        { "student_count", std::to_string(output.students.size()) },
        { "judged_count", std::to_string(output.judged.size()) },
        { "best", output.best },
        { "legend", legend },
        { "scale", scale },
        { "band_styles", bandStyles },
        { "problems", problems },
        { "students", students },
        { "student_details", studentDetails },
        { "chart_width", std::to_string(labelWidth + barWidth + 10) },
        { "chart_height", std::to_string(std::max(1, row) * rowHeight) },
    };
    mustache view(templateText().toStdString());
    return QByteArray::fromStdString(view.render(page));
}
