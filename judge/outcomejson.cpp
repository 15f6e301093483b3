#include "judge/outcomejson.h"

#include "judge/compilerlog.h"

#include <QJsonArray>
#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace {

struct Code
{
    Verdict verdict;
    const char *code;
};

constexpr Code codes[] = {
    { Verdict::Accepted, "accepted" },
    { Verdict::WrongAnswer, "wrong_answer" },
    { Verdict::TimeLimitExceeded, "time_limit_exceeded" },
    { Verdict::RuntimeError, "runtime_error" },
    { Verdict::CompilationError, "compilation_error" },
};

double rounded(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

} // namespace

namespace OutcomeJson {

QString verdictCode(Verdict verdict)
{
    for (const Code &code : codes) {
        if (code.verdict == verdict)
            return QLatin1String(code.code);
    }
    return QString();
}

bool verdictFromCode(const QString &text, Verdict *verdict)
{
    for (const Code &code : codes) {
        if (text == QLatin1String(code.code)) {
            *verdict = code.verdict;
            return true;
        }
    }
    return false;
}

QJsonObject summary(const Outcome &outcome, SecretTests secretTests)
{
    double wall = 0;
    double cpu = 0;
    qint64 peak = 0;
    for (const TestResult &test : outcome.tests) {
        if (test.state == TestResult::State::NotRun
            || (test.secret && secretTests == SecretTests::Untold))
            continue;
        wall = std::max(wall, test.wallSeconds);
        cpu = std::max(cpu, test.cpuSeconds);
        peak = std::max(peak, test.peakBytes);
    }
    const bool aboutATest
        = outcome.verdict != Verdict::Accepted && outcome.verdict != Verdict::CompilationError;
    QJsonObject object;
    object.insert(QStringLiteral("verdict"), verdictCode(outcome.verdict));
    object.insert(QStringLiteral("test"), aboutATest ? QJsonValue(outcome.test) : QJsonValue());
    object.insert(QStringLiteral("tests_passed"), outcome.testsPassed());
    object.insert(QStringLiteral("tests_total"), int(outcome.tests.size()));
    object.insert(QStringLiteral("wall_s"), rounded(wall, 3));
    object.insert(QStringLiteral("cpu_s"), rounded(cpu, 3));
    object.insert(QStringLiteral("peak_mib"), rounded(double(peak) / (1024 * 1024), 1));
    if (outcome.scored) {
        object.insert(QStringLiteral("score"), rounded(outcome.score, 3));
        object.insert(QStringLiteral("max_score"),
            std::isfinite(outcome.maxScore) ? QJsonValue(rounded(outcome.maxScore, 3))
                                            : QJsonValue());
    }
    // A compiler's log comes as one text: the lines are what a reader wants.
    QStringList lines;
    for (const QString &reason : outcome.reasons)
        lines << reason.split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.constLast().trimmed().isEmpty())
        lines.removeLast();
    object.insert(QStringLiteral("reasons"), QJsonArray::fromStringList(lines));
    return object;
}

QStringList compilerWarnings(const QStringList &compileLog)
{
    return CompilerLog::warnings(compileLog);
}

int testsRun(const Outcome &outcome)
{
    return int(std::count_if(outcome.tests.cbegin(), outcome.tests.cend(),
        [](const TestResult &test) { return test.state != TestResult::State::NotRun; }));
}

QJsonObject withTests(QJsonObject object, const Outcome &outcome)
{
    QJsonArray tests;
    for (const TestResult &test : outcome.tests) {
        QJsonObject entry;
        entry.insert(QStringLiteral("name"), test.name);
        entry.insert(QStringLiteral("verdict"),
            test.state == TestResult::State::NotRun ? QStringLiteral("not_run")
                                                    : verdictCode(test.verdict));
        entry.insert(QStringLiteral("wall_s"), rounded(test.wallSeconds, 3));
        tests.append(entry);
    }
    object.insert(QStringLiteral("tests"), tests);
    return object;
}

} // namespace OutcomeJson
