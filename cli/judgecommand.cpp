#include "cli/cli.h"

#include "common/hostdefaults.h"
#include "common/plaintext.h"
#include "judge/confinement.h"
#include "judge/outcomejson.h"
#include "judge/sandboxprobe.h"
#include "judge/logframe.h"
#include "judge/sourcejudging.h"
#include "problems/integrity.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTextStream>

#include <optional>

namespace {

// The compiler's diagnostics quote the source, whose author may have put
// escapes in an #error to paint over the lines that follow.
void printLog(const Outcome &outcome, const QStringList &compileLog)
{
    QTextStream out(stdout);
    out << LogFrame::compiling() << '\n';
    // A failed compile's reasons are its log, and the note when it left none.
    const QStringList compilerLines
        = outcome.verdict == Verdict::CompilationError ? outcome.reasons : compileLog;
    for (const QString &line : compilerLines)
        out << PlainText::lines(line) << '\n';
    if (outcome.verdict != Verdict::CompilationError) {
        out << LogFrame::compiled() << '\n' << LogFrame::judging() << '\n';
        for (const QString &line : outcome.reasons)
            out << PlainText::lines(line) << '\n';
    }
    out << verdictText(outcome) << '\n';
}

void addJudgeOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QStringLiteral(
        "Judges one C source as the Tarnwell window does and prints the judging "
        "log.\nExit status: 0 Accepted, 1 any other verdict, 2 nothing judged.\n"
        "Also: tarnwell-judge grade --help, tarnwell-judge merge --help, tarnwell-judge seal "
        "--help, tarnwell-judge check --help."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({
        { QStringLiteral("set"),
            QStringLiteral("The problem set in <dir> (else the built-in "
                           "problems)."),
            QStringLiteral("dir") },
        { QStringLiteral("problem"), QStringLiteral("The problem labelled <label> (default: A)."),
            QStringLiteral("label"), QStringLiteral("A") },
        { QStringLiteral("flags"),
            QStringLiteral("The compiler flags (default: %1).")
                .arg(HostDefaults::defaultCompilerFlags()),
            QStringLiteral("flags"), HostDefaults::defaultCompilerFlags() },
        { QStringLiteral("all"),
            QStringLiteral("Run every test instead of stopping at the first that fails.") },
        { QStringLiteral("json"), QStringLiteral("Print one JSON object instead of the log.") },
        Cli::sandboxOption(),
    });
    parser.addPositionalArgument(QStringLiteral("SOURCE.c"), QStringLiteral("The C source."));
}

// Help and version end the command before anything is judged.
bool answeredAtOnce(const QCommandLineParser &parser)
{
    if (parser.isSet(QStringLiteral("help"))) {
        QTextStream(stdout) << parser.helpText();
        return true;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        QTextStream(stdout) << QCoreApplication::applicationName() << ' '
                            << QCoreApplication::applicationVersion() << '\n';
        return true;
    }
    return false;
}

// The problem the label names, or why there is none.
std::optional<Problem> chosenProblem(
    const Cli::Problems &loaded, const QString &label, QString *why)
{
    const auto problem = std::find_if(loaded.problems.cbegin(), loaded.problems.cend(),
        [&](const Problem &p) { return p.code.compare(label, Qt::CaseInsensitive) == 0; });
    if (problem != loaded.problems.cend())
        return *problem;
    QStringList labels;
    for (const Problem &p : loaded.problems)
        labels << p.code;
    *why = QStringLiteral("%1 has no problem labelled %2 (it has %3)")
               .arg(loaded.folder, label, labels.join(QStringLiteral(", ")));
    return std::nullopt;
}

// A single judging, and why the sandbox cannot be had when that was tried.
struct SingleJudging : Cli::Judged
{
    QString unconfined; // empty when it can be had or was not tried
};

// The judging first. A judging under required namespaces that ran has shown
// they are there (the interpreter checks that every report says so), so
// with probed the sandbox is tried only after a judging that could not be
// judged, whose cause it then tells more plainly.
SingleJudging judgeNow(const SourceRequest &request, bool probed)
{
    SingleJudging judged;
    static_cast<Cli::Judged &>(judged) = Cli::judgeToEnd(request);
    if (probed && !judged.outcome.judged())
        judged.unconfined = sandboxUnavailable(request.confinement, request.workRoot);
    return judged;
}

void printJson(const SingleJudging &judged, const SourceRequest &request)
{
    QJsonObject object = OutcomeJson::summary(judged.outcome, OutcomeJson::SecretTests::Untold);
    object.insert(QStringLiteral("problem"), request.problem.code);
    object.insert(QStringLiteral("source_md5"), md5OfFile(request.sourcePath));
    object.insert(QStringLiteral("warnings"),
        QJsonArray::fromStringList(OutcomeJson::compilerWarnings(judged.compileLog)));
    QTextStream(stdout) << QJsonDocument(object).toJson(QJsonDocument::Indented);
}

} // namespace

namespace Cli {

int judge(const QStringList &arguments)
{
    QCommandLineParser parser;
    addJudgeOptions(parser);
    if (!parser.parse(arguments))
        return fail(parser.errorText());
    if (answeredAtOnce(parser))
        return 0;
    if (parser.positionalArguments().size() != 1)
        return fail(QStringLiteral("give one C source to judge (see --help)"));

    const Problems loaded = loadProblems(parser.value(QStringLiteral("set")));
    if (!loaded.refusal.isEmpty())
        return fail(loaded.refusal);
    QString why;
    const std::optional<Problem> problem
        = chosenProblem(loaded, parser.value(QStringLiteral("problem")), &why);
    if (!problem)
        return fail(why);

    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/tarnwell-judge-XXXXXX"));
    if (!work.isValid())
        return fail(QStringLiteral("cannot make a work folder in %1: %2")
                        .arg(QDir::tempPath(), work.errorString()));
    SourceRequest request;
    request.sourcePath = parser.positionalArguments().constFirst();
    request.problem = *problem;
    request.compilerPath = HostDefaults::defaultCompilerPath();
    request.flags = parser.value(QStringLiteral("flags"));
    request.workRoot = work.path();
    request.confinement = hidingFolders({ work.path(), loaded.folder });
    request.everyTest = parser.isSet(QStringLiteral("all"));
    const QString refused = SourceJudging::refusal(request);
    if (!refused.isEmpty())
        return fail(refused);
    const QString badMode
        = chooseSandbox(request.confinement, parser.value(QStringLiteral("sandbox")));
    if (!badMode.isEmpty())
        return fail(badMode);

    const SingleJudging judged = judgeNow(request, request.confinement.requireNamespaces);
    if (!judged.unconfined.isEmpty())
        return fail(unconfinedText(judged.unconfined));
    if (!judged.outcome.judged())
        return fail(notJudgedText(judged.outcome));
    if (parser.isSet(QStringLiteral("json")))
        printJson(judged, request);
    else
        printLog(judged.outcome, judged.compileLog);
    return judged.outcome.accepted() ? 0 : 1;
}

} // namespace Cli
