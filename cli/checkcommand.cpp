// tarnwell-judge check SET: a teacher's look at a whole set before it is
// handed out. Every problem is loaded (each refusal told, none stopping the
// rest), every file is held against the seal, and each package's own
// submissions/ are judged against what their authors expect of them: their
// folder's rule, submissions/submissions.yaml (over all tests, per test
// group, and a scoring problem's score), and the @EXPECTED_RESULTS@ and
// @EXPECTED_SCORE@ lines DOMjudge and BAPCtools read. Faults are counted
// and the check goes on, so one run tells every one.

#include "cli/cli.h"

#include "common/hostdefaults.h"
#include "common/plaintext.h"
#include "judge/confinement.h"
#include "judge/sourcejudging.h"
#include "problems/problemset.h"
#include "problems/seal.h"
#include "problems/yamlfile.h"

#include <QCommandLineParser>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>

#include <yaml-cpp/yaml.h>

#include <cmath>
#include <optional>
#include <utility>

namespace {

using Cli::fail;

// The format's short names of a test's verdict; CE stands for a source that
// does not compile, which no rule of the format permits.
QString shortVerdict(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Accepted:
        return QStringLiteral("AC");
    case Verdict::WrongAnswer:
        return QStringLiteral("WA");
    case Verdict::TimeLimitExceeded:
        return QStringLiteral("TLE");
    case Verdict::RuntimeError:
        return QStringLiteral("RTE");
    case Verdict::CompilationError:
        return QStringLiteral("CE");
    }
    return QString();
}

// What the authors expect of a submission. A rule over its tests (those of
// one test group when group is given): every test's verdict in permitted,
// at least one in required (an empty set asks nothing). Or, from a comment
// line, the judging's verdict in verdicts. Or a score from low to high, of
// the submission or of the group.
struct Rule
{
    QString from; // where the rule was read, for the table
    QString group; // a glob over the names of test groups and tests under data/
    QSet<QString> permitted;
    QSet<QString> required;
    QSet<QString> verdicts;
    std::optional<std::pair<double, double>> score;
    QString unchecked; // why this rule cannot be checked here
};

struct Folder
{
    const char *name;
    QSet<QString> permitted;
    QSet<QString> required;
};

// The folders' rules, as the 2025-09 version writes its defaults; the
// legacy names say the same in words.
const QVector<Folder> &folders()
{
    static const QVector<Folder> table = {
        { "accepted", { "AC" }, {} },
        { "rejected", {}, { "RTE", "TLE", "WA" } },
        { "wrong_answer", { "AC", "WA" }, { "WA" } },
        { "time_limit_exceeded", { "AC", "TLE" }, { "TLE" } },
        { "run_time_error", { "AC", "RTE" }, { "RTE" } },
        { "brute_force", { "AC", "RTE", "TLE" }, { "RTE", "TLE" } },
    };
    return table;
}

// DOMjudge's words on an @EXPECTED_RESULTS@: line. No output is a wrong
// answer here; an output limit ends the program, a run-time error.
QString fromDomjudge(const QString &word)
{
    static const QHash<QString, QString> table = {
        { QStringLiteral("CORRECT"), QStringLiteral("AC") },
        { QStringLiteral("WRONG-ANSWER"), QStringLiteral("WA") },
        { QStringLiteral("NO-OUTPUT"), QStringLiteral("WA") },
        { QStringLiteral("TIMELIMIT"), QStringLiteral("TLE") },
        { QStringLiteral("RUN-ERROR"), QStringLiteral("RTE") },
        { QStringLiteral("OUTPUT-LIMIT"), QStringLiteral("RTE") },
        { QStringLiteral("COMPILER-ERROR"), QStringLiteral("CE") },
    };
    return table.value(word.trimmed().toUpper());
}

// permitted or required (key): a verdict or a list of verdicts. Empty when
// read, else why not.
QString readVerdictList(
    const YAML::Node &node, const Rule &rule, const QString &key, QSet<QString> &verdicts)
{
    const auto fault = [&](const YAML::Node &at, const QString &what) {
        return QStringLiteral("%1 (%2): %3 %4")
            .arg(rule.from, atLine(QStringLiteral("submissions.yaml"), at.Mark()), key, what);
    };
    verdicts.clear();
    if (node.IsScalar()) {
        verdicts << QString::fromStdString(node.Scalar()).trimmed().toUpper();
        return QString();
    }
    if (node.IsSequence()) {
        for (const YAML::Node &item : node) {
            if (!item.IsScalar())
                return fault(item, QStringLiteral("lists something that is not a verdict"));
            verdicts << QString::fromStdString(item.Scalar()).trimmed().toUpper();
        }
        return QString();
    }
    if (node.IsNull())
        return QString();
    return fault(node, QStringLiteral("is a map, where a verdict or a list of verdicts is read"));
}

// The glob of submissions.yaml as a regular expression: * within a name,
// {a,b} for either; the rest as written.
QRegularExpression globPattern(const QString &glob)
{
    QString pattern;
    bool inBraces = false;
    for (const QChar c : glob) {
        if (c == QLatin1Char('*'))
            pattern += QStringLiteral("[^/]*");
        else if (c == QLatin1Char('{') && !inBraces) {
            pattern += QLatin1String("(?:");
            inBraces = true;
        } else if (c == QLatin1Char('}') && inBraces) {
            pattern += QLatin1Char(')');
            inBraces = false;
        } else if (c == QLatin1Char(',') && inBraces)
            pattern += QLatin1Char('|');
        else
            pattern += QRegularExpression::escape(QString(c));
    }
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern));
}

// A submission is matched when itself or a folder above it is, and so is
// a test when itself or a group above it is.
bool globMatches(const QString &glob, const QString &submission)
{
    const QRegularExpression pattern = globPattern(glob);
    QString path = submission;
    for (;;) {
        if (pattern.match(path).hasMatch())
            return true;
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            return false;
        path.truncate(slash);
    }
}

const QSet<QString> &knownSubmissionKeys()
{
    static const QSet<QString> keys = { "language", "entrypoint", "authors", "model_solution",
        "permitted", "required", "score", "message", "use_for_time_limit" };
    return keys;
}

QString scalarText(const YAML::Node &node)
{
    return node.IsScalar() ? QString::fromStdString(node.Scalar()).trimmed() : QString();
}

std::optional<double> numberOf(const YAML::Node &node)
{
    bool number = false;
    const double value = scalarText(node).toDouble(&number);
    if (!number || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// score: a number, or a list of two, the lowest and the highest allowed.
// Empty when read, else why not.
QString readScore(const YAML::Node &node, Rule &rule)
{
    if (node.IsSequence() && node.size() == 2) {
        const std::optional<double> low = numberOf(node[0]);
        const std::optional<double> high = numberOf(node[1]);
        if (low && high && *low <= *high) {
            rule.score = std::make_pair(*low, *high);
            return QString();
        }
    } else if (const std::optional<double> exact = numberOf(node)) {
        rule.score = std::make_pair(*exact, *exact);
        return QString();
    }
    return QStringLiteral("%1: score %2 is neither a number nor a range [low, high]")
        .arg(rule.from, QString::fromStdString(YAML::Dump(node)).simplified());
}

// The keys one rule of submissions.yaml sets: permitted and required
// replace what rule had (a folder's defaults), score is added.
void readRuleKeys(const YAML::Node &map, Rule &rule)
{
    if (map["permitted"].IsDefined() && rule.unchecked.isEmpty())
        rule.unchecked
            = readVerdictList(map["permitted"], rule, QStringLiteral("permitted"), rule.permitted);
    if (map["required"].IsDefined() && rule.unchecked.isEmpty())
        rule.unchecked
            = readVerdictList(map["required"], rule, QStringLiteral("required"), rule.required);
    if (map["score"].IsDefined() && rule.unchecked.isEmpty())
        rule.unchecked = readScore(map["score"], rule);
    // The judge keeps no validator's judgemessage.txt to look for it in.
    if (map["message"].IsDefined() && rule.unchecked.isEmpty())
        rule.unchecked = QStringLiteral("%1 expects a judge's message, which is not checked here")
                             .arg(rule.from);
}

bool expectsSomething(const Rule &rule)
{
    return !rule.permitted.isEmpty() || !rule.required.isEmpty() || !rule.verdicts.isEmpty()
        || rule.score || !rule.unchecked.isEmpty();
}

// A glob's rule over the whole submission, into own, and one rule per test
// group it names (any key that is not a submission's own, as the format
// has it: "secret/group1", "sample", "secret/*-hard").
void readGlob(const QString &glob, const YAML::Node &map, Rule &own, QVector<Rule> &rules)
{
    readRuleKeys(map, own);
    for (const auto &key : map) {
        const QString name = scalarText(key.first);
        if (knownSubmissionKeys().contains(name))
            continue;
        Rule group { QStringLiteral("submissions.yaml %1 %2").arg(glob, name), name, {}, {}, {},
            std::nullopt, QString() };
        if (name.isEmpty())
            group.unchecked
                = QStringLiteral("submissions.yaml: %1 holds a key that is not a name").arg(glob);
        else if (key.second.IsMap())
            readRuleKeys(key.second, group);
        else
            group.unchecked
                = QStringLiteral("submissions.yaml: %1: %2 is not a map").arg(glob, name);
        if (expectsSomething(group))
            rules << group;
    }
}

// The rules of submissions.yaml, by glob; a folder's own name there
// replaces its default keys.
struct SubmissionsYaml
{
    QVector<QPair<QString, YAML::Node>> globs;
    QString refusal;
};

SubmissionsYaml readSubmissionsYaml(const QString &path)
{
    SubmissionsYaml read;
    if (!QFileInfo::exists(path))
        return read;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        read.refusal = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return read;
    }
    YAML::Node document;
    const SetRefusal refusal = readYamlFile(path, file.readAll(), document);
    if (refusal.refused()) {
        read.refusal = refusal.message;
        return read;
    }
    try {
        if (document.IsNull())
            return read;
        if (!document.IsMap()) {
            read.refusal = QStringLiteral("%1: not a map of globs").arg(path);
            return read;
        }
        for (const auto &entry : document)
            read.globs << qMakePair(
                QString::fromStdString(entry.first.as<std::string>()), entry.second);
    } catch (const YAML::Exception &error) {
        read.refusal
            = QStringLiteral("%1: not valid YAML: %2").arg(path, QString::fromStdString(error.msg));
    }
    return read;
}

// The rules of the submission's folder and of every glob of submissions.yaml
// that matches it (relative to submissions/); a folder's own name there
// replaces its defaults.
QVector<Rule> yamlRules(const QString &relative, const SubmissionsYaml &yaml)
{
    QVector<Rule> rules;
    QVector<Rule> groupRules;
    const QString top = relative.section(QLatin1Char('/'), 0, 0);
    for (const Folder &folder : folders()) {
        if (top != QLatin1String(folder.name))
            continue;
        Rule rule { QStringLiteral("folder %1").arg(top), QString(), folder.permitted,
            folder.required, {}, std::nullopt, QString() };
        for (const auto &glob : yaml.globs) {
            if (glob.first == top && glob.second.IsMap())
                readGlob(glob.first, glob.second, rule, groupRules);
        }
        rules << rule;
    }
    for (const auto &glob : yaml.globs) {
        if (glob.first == top || !globMatches(glob.first, relative))
            continue;
        Rule rule { QStringLiteral("submissions.yaml %1").arg(glob.first), QString(), {}, {}, {},
            std::nullopt, QString() };
        if (glob.second.IsMap())
            readGlob(glob.first, glob.second, rule, groupRules);
        else
            rule.unchecked = QStringLiteral("submissions.yaml: %1 is not a map").arg(glob.first);
        if (expectsSomething(rule))
            rules << rule;
    }
    return rules + groupRules;
}

// DOMjudge's and BAPCtools' comment lines in the source: the results it
// may get, and its score.
QVector<Rule> commentRules(const QString &path)
{
    QVector<Rule> rules;
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        return rules;
    static const QRegularExpression results(
        QStringLiteral("@EXPECTED_RESULTS@:\\s*([A-Za-z, -]+)"));
    static const QRegularExpression score(QStringLiteral("@EXPECTED_SCORE@:[ \\t]*(\\S*)"));
    const QString text = QString::fromUtf8(source.read(1 << 20));
    const QRegularExpressionMatch found = results.match(text);
    if (found.hasMatch()) {
        Rule rule { QStringLiteral("@EXPECTED_RESULTS@"), QString(), {}, {}, {}, std::nullopt,
            QString() };
        for (const QString &word : found.captured(1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString verdict = fromDomjudge(word);
            if (verdict.isEmpty())
                rule.unchecked = QStringLiteral("@EXPECTED_RESULTS@: %1 is not a result "
                                                "Tarnwell gives")
                                     .arg(word.trimmed());
            rule.verdicts << verdict;
        }
        rules << rule;
    }
    const QRegularExpressionMatch scored = score.match(text);
    if (scored.hasMatch()) {
        Rule rule { QStringLiteral("@EXPECTED_SCORE@"), QString(), {}, {}, {}, std::nullopt,
            QString() };
        bool number = false;
        const double value = scored.captured(1).toDouble(&number);
        if (number && std::isfinite(value))
            rule.score = std::make_pair(value, value);
        else
            rule.unchecked = QStringLiteral("@EXPECTED_SCORE@: \"%1\" is not a number")
                                 .arg(scored.captured(1));
        rules << rule;
    }
    return rules;
}

// Every rule that applies to the submission at relative (to submissions/),
// whose source is at path. A score is the format's for a scoring problem only.
QVector<Rule> rulesFor(const QString &relative, const QString &path, const SubmissionsYaml &yaml,
    const Problem &problem)
{
    QVector<Rule> rules = yamlRules(relative, yaml) + commentRules(path);
    for (Rule &rule : rules) {
        if (rule.score && !problem.scored() && rule.unchecked.isEmpty())
            rule.unchecked = QStringLiteral("%1 expects a score, and the problem is not of type "
                                            "scoring")
                                 .arg(rule.from);
    }
    return rules;
}

bool sameScore(double a, double b)
{
    return std::abs(a - b) <= 1e-6 * std::max(1.0, std::abs(b));
}

QString rangeText(const std::pair<double, double> &range)
{
    if (sameScore(range.first, range.second))
        return pointsText(range.first);
    return QStringLiteral("%1..%2").arg(pointsText(range.first), pointsText(range.second));
}

bool inRange(double score, const std::pair<double, double> &range)
{
    return (score >= range.first || sameScore(score, range.first))
        && (score <= range.second || sameScore(score, range.second));
}

// A test's name as the format's globs see it: relative to data/, without .in.
QString testName(const TestResult &test)
{
    return test.name.endsWith(QLatin1String(".in")) ? test.name.chopped(3) : test.name;
}

// Why the score breaks the rule: the submission's, or that of each test
// group the rule's glob names; empty when it does not.
QString brokenScore(const Rule &rule, const Outcome &outcome)
{
    if (rule.group.isEmpty()) {
        if (inRange(outcome.score, *rule.score))
            return QString();
        return QStringLiteral("%1 wants score %2, not %3")
            .arg(rule.from, rangeText(*rule.score), pointsText(outcome.score));
    }
    const QRegularExpression pattern = globPattern(rule.group);
    QStringList why;
    bool named = false;
    for (const GroupResult &group : outcome.groups) {
        if (!pattern.match(group.name).hasMatch())
            continue;
        named = true;
        if (!inRange(group.score, *rule.score))
            why << QStringLiteral("%1 wants score %2, not %3")
                       .arg(rule.from, rangeText(*rule.score), pointsText(group.score));
    }
    if (!named)
        return QStringLiteral("%1 names no test group of the problem").arg(rule.from);
    return why.join(QStringLiteral("; "));
}

// Why the outcome breaks the rule, or an empty string.
QString broken(const Rule &rule, const Outcome &outcome)
{
    const QString verdict = shortVerdict(outcome.verdict);
    if (!rule.verdicts.isEmpty()) {
        if (rule.verdicts.contains(verdict))
            return QString();
        QStringList wanted = rule.verdicts.values();
        std::sort(wanted.begin(), wanted.end());
        return QStringLiteral("%1 wants %2").arg(rule.from, wanted.join(QLatin1Char('/')));
    }
    QStringList why;
    if (rule.score) {
        const QString score = brokenScore(rule, outcome);
        if (!score.isEmpty())
            why << score;
    }
    QSet<QString> seen;
    bool anyTest = outcome.verdict == Verdict::CompilationError;
    if (outcome.verdict == Verdict::CompilationError)
        seen << verdict;
    for (const TestResult &test : outcome.tests) {
        if (!rule.group.isEmpty() && !globMatches(rule.group, testName(test)))
            continue;
        anyTest = true;
        if (test.state != TestResult::State::NotRun)
            seen << shortVerdict(test.passed() ? Verdict::Accepted : test.verdict);
    }
    if (!anyTest && (!rule.permitted.isEmpty() || !rule.required.isEmpty()))
        why << QStringLiteral("%1 names no test of the problem").arg(rule.from);
    if (!rule.permitted.isEmpty()) {
        QStringList outside = (seen - rule.permitted).values();
        std::sort(outside.begin(), outside.end());
        if (!outside.isEmpty())
            why << QStringLiteral("%1 does not permit %2")
                       .arg(rule.from, outside.join(QLatin1Char('/')));
    }
    if (!rule.required.isEmpty() && !seen.intersects(rule.required)) {
        QStringList wanted = rule.required.values();
        std::sort(wanted.begin(), wanted.end());
        why << QStringLiteral("%1 requires %2 on some test")
                   .arg(rule.from, wanted.join(QLatin1Char('/')));
    }
    return why.join(QStringLiteral("; "));
}

QString expectedText(const QVector<Rule> &rules)
{
    QStringList parts;
    const auto sorted = [](const QSet<QString> &set) {
        QStringList list = set.values();
        std::sort(list.begin(), list.end());
        return list.join(QLatin1Char('/'));
    };
    for (const Rule &rule : rules) {
        QStringList said;
        if (!rule.verdicts.isEmpty())
            said << sorted(rule.verdicts);
        else if (!rule.permitted.isEmpty() && rule.required.isEmpty())
            said << sorted(rule.permitted);
        else if (rule.permitted.isEmpty() && !rule.required.isEmpty())
            said << QStringLiteral("some ") + sorted(rule.required);
        else if (!rule.required.isEmpty())
            said << QStringLiteral("some %1 of %2")
                        .arg(sorted(rule.required), sorted(rule.permitted));
        if (rule.score)
            said << QStringLiteral("score ") + rangeText(*rule.score);
        if (said.isEmpty())
            continue;
        const QString text = said.join(QLatin1Char(' '));
        parts << (rule.group.isEmpty() ? text : rule.group + QStringLiteral(": ") + text);
    }
    return parts.join(QStringLiteral(" & "));
}

QString gotText(const Outcome &outcome)
{
    if (outcome.verdict == Verdict::CompilationError)
        return QStringLiteral("CE");
    int passed = 0;
    for (const TestResult &test : outcome.tests)
        passed += test.passed() ? 1 : 0;
    QString text = QStringLiteral("%1 %2/%3")
                       .arg(shortVerdict(outcome.verdict))
                       .arg(passed)
                       .arg(outcome.tests.size());
    if (!outcome.accepted() && outcome.test > 0)
        text += QStringLiteral(" (test %1)").arg(outcome.test);
    if (outcome.scored)
        text += QStringLiteral(" score ") + pointsText(outcome.score);
    return text;
}

// What a language a submission is in, by its name; empty for C.
QString notC(const QFileInfo &file)
{
    if (file.isDir()) {
        const QStringList inside
            = QDir(file.filePath()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        if (inside.size() == 1 && inside.constFirst().endsWith(QLatin1String(".c")))
            return QString();
        return QStringLiteral("a program of several files");
    }
    if (file.suffix() == QLatin1String("c"))
        return QString();
    return file.suffix().isEmpty() ? QStringLiteral("no language by its name")
                                   : QStringLiteral("a .%1 file, not C").arg(file.suffix());
}

struct Row
{
    QString problem;
    QString submission;
    QString expected;
    QString got;
    QString result; // "as expected", "DIFFERS: ...", "not checked: ..."
};

// Every file of the set against MD5SUMS: unlisted, changed, listed but
// missing; each named.
QStringList sealFaults(const QString &setDir)
{
    QStringList faults;
    const QString sealPath = setDir + QLatin1Char('/') + Seal::fileName();
    QFile file(sealPath);
    if (!file.open(QIODevice::ReadOnly))
        return { QStringLiteral("%1: cannot be read: %2").arg(sealPath, file.errorString()) };
    Seal seal;
    const SetRefusal refusal = seal.parse(file.readAll(), sealPath);
    if (refusal.refused())
        return { refusal.message };
    QSet<QString> found;
    QDirIterator files(setDir, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    const QDir root(setDir);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString relative = root.relativeFilePath(path);
        if (relative == Seal::fileName())
            continue;
        found << relative;
        if (!seal.lists(relative)) {
            faults << QStringLiteral("%1: not listed in %2").arg(path, sealPath);
            continue;
        }
        QFile sealed(path);
        QCryptographicHash digest(QCryptographicHash::Md5);
        if (!sealed.open(QIODevice::ReadOnly) || !digest.addData(&sealed)) {
            faults << QStringLiteral("%1: cannot be read: %2").arg(path, sealed.errorString());
            continue;
        }
        if (QString::fromLatin1(digest.result().toHex()) != seal.digest(relative))
            faults << QStringLiteral("%1: does not match its digest in %2").arg(path, sealPath);
    }
    for (const SealEntry &entry : seal.entries()) {
        if (!found.contains(entry.path))
            faults << QStringLiteral("%1/%2: listed in %3 but missing")
                          .arg(setDir, entry.path, sealPath);
    }
    return faults;
}

// Judges one source, every test, and waits for its outcome.
Outcome judgeOnce(SourceRequest request)
{
    SourceJudging judging;
    QEventLoop loop;
    std::optional<Outcome> outcome;
    QObject::connect(
        &judging, &SourceJudging::finished, &loop, [&](const Outcome &judged, const QStringList &) {
            outcome = judged;
            loop.quit();
        });
    judging.start(request);
    loop.exec();
    return *outcome;
}

QString singleSource(const QFileInfo &file)
{
    if (!file.isDir())
        return file.filePath();
    return QDir(file.filePath()).filePath(QDir(file.filePath()).entryList(QDir::Files).value(0));
}

// Each cell on its row: a package's file names and what its programs
// printed are spelled out, which also keeps the columns in line.
void printTable(QVector<Row> rows)
{
    for (Row &row : rows) {
        for (QString *cell :
            { &row.problem, &row.submission, &row.expected, &row.got, &row.result })
            *cell = PlainText::line(*cell);
    }
    int widths[4] = { 7, 10, 8, 3 };
    for (const Row &row : rows) {
        widths[0] = std::max(widths[0], int(row.problem.size()));
        widths[1] = std::max(widths[1], int(row.submission.size()));
        widths[2] = std::max(widths[2], int(row.expected.size()));
        widths[3] = std::max(widths[3], int(row.got.size()));
    }
    QTextStream out(stdout);
    const auto line = [&](const QString &a, const QString &b, const QString &c, const QString &d,
                          const QString &e) {
        out << a.leftJustified(widths[0]) << "  " << b.leftJustified(widths[1]) << "  "
            << c.leftJustified(widths[2]) << "  " << d.leftJustified(widths[3]) << "  " << e
            << '\n';
    };
    line(QStringLiteral("problem"), QStringLiteral("submission"), QStringLiteral("expected"),
        QStringLiteral("got"), QStringLiteral("result"));
    for (const Row &row : rows)
        line(row.problem, row.submission, row.expected, row.got, row.result);
}

} // namespace

namespace Cli {

int check(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Checks a whole set before it is handed out: every problem's load, the seal, and each "
        "package's own submissions/ (C ones; others are listed as not checked) judged against "
        "what their folder, submissions/submissions.yaml (per test group too, and a score) or "
        "an @EXPECTED_RESULTS@: or @EXPECTED_SCORE@: line expects.\nExit status: 0 all as "
        "expected, 1 some differ (or a problem or the seal is "
        "at fault), 2 nothing could be checked."));
    parser.addHelpOption();
    parser.addOptions({
        { QStringLiteral("flags"),
            QStringLiteral("Compile the submissions with these flags (default: %1).")
                .arg(HostDefaults::defaultCompilerFlags()),
            QStringLiteral("flags"), HostDefaults::defaultCompilerFlags() },
        sandboxOption(),
    });
    parser.addPositionalArgument(QStringLiteral("SET"), QStringLiteral("The problem set."));
    if (!parser.parse(arguments.mid(1)))
        return fail(parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        QTextStream(stdout) << parser.helpText();
        return 0;
    }
    if (parser.positionalArguments().size() != 1)
        return fail(QStringLiteral("check wants one set (see check --help)"));
    const QString setDir
        = QDir::cleanPath(QDir(parser.positionalArguments().constFirst()).absolutePath());

    const ProblemSet set = loadProblemSet(setDir);
    if (set.refusal.refused())
        return fail(QStringLiteral("nothing checked: ") + PlainText::line(set.refusal.message));
    QTextStream out(stdout);
    const QStringList faults = sealFaults(setDir);
    for (const QString &fault : faults)
        out << "seal: " << PlainText::line(fault) << '\n';

    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/tarnwell-check-XXXXXX"));
    if (!work.isValid())
        return fail(QStringLiteral("cannot make a work folder in %1: %2")
                        .arg(QDir::tempPath(), work.errorString()));
    Confinement confinement = hidingFolders({ work.path(), setDir });
    const QString unconfined
        = confine(confinement, parser.value(QStringLiteral("sandbox")), work.path());
    if (!unconfined.isEmpty())
        return fail(unconfined);

    QVector<Row> rows;
    int loaded = 0;
    int judged = 0;
    int asExpected = 0;
    for (const SetProblem &entry : set.problems) {
        const QString label = entry.problem.code;
        if (entry.refusal.refused()) {
            rows << Row { label, QStringLiteral("(the problem)"), QStringLiteral("loads"),
                QStringLiteral("refused"), entry.refusal.message };
            continue;
        }
        ++loaded;
        const QString submissions = entry.folder + QStringLiteral("/submissions");
        const SubmissionsYaml yaml
            = readSubmissionsYaml(submissions + QStringLiteral("/submissions.yaml"));
        if (!yaml.refusal.isEmpty())
            rows << Row { label, QStringLiteral("submissions.yaml"), QString(), QString(),
                QStringLiteral("not checked: ") + yaml.refusal };
        QStringList programs;
        for (const QString &folder :
            QDir(submissions).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            for (const QString &name :
                QDir(submissions + QLatin1Char('/') + folder)
                    .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
                programs << folder + QLatin1Char('/') + name;
        }
        for (const QString &relative : qAsConst(programs)) {
            const QFileInfo program(submissions + QLatin1Char('/') + relative);
            Row row { label, relative, QString(), QString(), QString() };
            const QVector<Rule> rules
                = rulesFor(relative, singleSource(program), yaml, entry.problem);
            row.expected = expectedText(rules);
            QString unchecked = notC(program);
            for (const Rule &rule : rules) {
                if (unchecked.isEmpty())
                    unchecked = rule.unchecked;
            }
            if (rules.isEmpty() && unchecked.isEmpty())
                unchecked = QStringLiteral("nothing is expected of submissions/%1")
                                .arg(relative.section(QLatin1Char('/'), 0, 0));
            if (!unchecked.isEmpty()) {
                row.result = QStringLiteral("not checked: ") + unchecked;
                rows << row;
                continue;
            }
            SourceRequest request;
            request.sourcePath = singleSource(program);
            request.problem = entry.problem;
            request.compilerPath = HostDefaults::defaultCompilerPath();
            request.flags = parser.value(QStringLiteral("flags"));
            request.workRoot = work.path();
            request.confinement = confinement;
            request.everyTest = true;
            const Outcome outcome = judgeOnce(request);
            if (!outcome.judged()) {
                row.got = QStringLiteral("-");
                row.result = QStringLiteral("not checked: ") + notJudgedText(outcome);
                rows << row;
                continue;
            }
            ++judged;
            row.got = gotText(outcome);
            QStringList why;
            for (const Rule &rule : rules) {
                const QString reason = broken(rule, outcome);
                if (!reason.isEmpty())
                    why << reason;
            }
            if (why.isEmpty()) {
                ++asExpected;
                row.result = QStringLiteral("as expected");
            } else {
                row.result = QStringLiteral("DIFFERS: ") + why.join(QStringLiteral("; "));
            }
            rows << row;
        }
    }
    printTable(rows);
    out << asExpected << " of " << judged << " submissions as expected; " << loaded << " of "
        << set.problems.size() << " problems loaded\n";
    out.flush();
    if (asExpected < judged || loaded < set.problems.size() || !faults.isEmpty())
        return 1;
    return judged == 0 ? 2 : 0;
}

} // namespace Cli
