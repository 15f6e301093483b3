#include "session/session.h"

#include "common/datadir.h"
#include "judge/logframe.h"
#include "common/fileops.h"
#include "common/hostdefaults.h"
#include "common/settings.h"
#include "common/commandline.h"
#include "judge/judging.h"
#include "judge/memoryerrors.h"
#include "judge/sourcejudging.h"
#include "session/ownrun.h"
#include "problems/integrity.h"
#include "judge/sourcefile.h"
#include "judge/folders.h"
#include "judge/workfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cmath>

namespace {

// The result label: the verdict as students know it and, for a scoring
// problem, its points beside it.
QString resultText(const Outcome &outcome)
{
    if (!outcome.scored)
        return verdictText(outcome);
    return verdictText(outcome) + QStringLiteral("  \u00b7  ") + scoreText(outcome);
}

} // namespace

QString limitsText(const Problem &problem)
{
    const qint64 mebi = qint64(1) << 20;
    const qint64 bytes = problem.memoryLimitBytes;
    const QString memory = bytes % (mebi << 10) == 0
        ? QStringLiteral("%1 GiB").arg(bytes / (mebi << 10))
        : QStringLiteral("%1 MiB").arg(QString::number(double(bytes) / mebi, 'g', 6));
    return QStringLiteral("Time limit %1 s \u00b7 memory %2")
        .arg(QString::number(problem.timeLimitSeconds, 'g', 6), memory);
}

QString testListEntry(const TestResult &test)
{
    QString result;
    switch (test.state) {
    case TestResult::State::Passed:
        result = QStringLiteral("passed");
        break;
    case TestResult::State::Failed: {
        Outcome outcome;
        outcome.verdict = test.verdict;
        outcome.seconds = test.wallSeconds;
        result = verdictText(outcome);
        break;
    }
    case TestResult::State::NotRun:
        result = QStringLiteral("not run");
        break;
    }
    if (test.secret)
        return QStringLiteral("Test %1 (secret): %2").arg(test.number).arg(result);
    if (test.state != TestResult::State::NotRun)
        result += QStringLiteral(" in %1 s").arg(test.wallSeconds, 0, 'f', 3);
    return QStringLiteral("Test %1 (%2): %3").arg(QString::number(test.number), test.name, result);
}

namespace {

QString ownTestStateText(OwnTestResult::State state)
{
    switch (state) {
    case OwnTestResult::State::NotRun:
        return QStringLiteral("not run");
    case OwnTestResult::State::Passed:
        return QStringLiteral("passed");
    case OwnTestResult::State::Wrong:
        return QStringLiteral("wrong output");
    case OwnTestResult::State::Crashed:
        return QStringLiteral("crashed");
    case OwnTestResult::State::TimeLimit:
        return QStringLiteral("time limit");
    case OwnTestResult::State::Ran:
        return QStringLiteral("ran");
    }
    return QString();
}

} // namespace

QString ownTestListEntry(const OwnTestResult &test)
{
    QString result = ownTestStateText(test.state);
    // A run cut off at the limit took the limit: its time says nothing more.
    if (test.state != OwnTestResult::State::NotRun && test.state != OwnTestResult::State::TimeLimit)
        result += QStringLiteral(" in %1 s").arg(test.wallSeconds, 0, 'f', 3);
    if (!test.hasExpected && test.state != OwnTestResult::State::NotRun)
        result += QStringLiteral(" (no expected output)");
    return QStringLiteral("My test %1: %2").arg(test.number).arg(result);
}

QString groupListEntry(const GroupResult &group, int number)
{
    // A newer format's sample group gives no points.
    const QString points = group.maxScore != 0
        ? groupPointsText(group)
        : QStringLiteral("not scored") + groupFailureText(group);
    if (group.secret)
        return QStringLiteral("Group %1 (secret): %2").arg(number).arg(points);
    return QStringLiteral("Group %1 (%2): %3")
        .arg(QString::number(number), group.name.isEmpty() ? QStringLiteral("data") : group.name,
            points);
}

Session::Session(QObject *parent)
    : QObject(parent)
    , judging(new SourceJudging(this))
    , ownRun(new OwnRun(this))
{
    connect(judging, &SourceJudging::compiled, this, &Session::compileFinished);
    connect(judging, &SourceJudging::programReady, this, &Session::programReady);
    connect(judging, &SourceJudging::finished, this, &Session::judgeFinished);
    connect(judging, &SourceJudging::ownTestJudged, this, &Session::ownTestJudged);
    connect(ownRun, &OwnRun::finished, this, &Session::ownRunFinished);
}

Session::~Session()
{
    judging->cancel();
    ownRun->cancel();
    dropTree(program);
    for (ProblemRecord &record : records)
        dropOwnTests(record);
}

void Session::setProblems(const QVector<Problem> &problems)
{
    for (ProblemRecord &record : records)
        dropOwnTests(record);
    problems_ = problems;
    records = QVector<ProblemRecord>(problems_.size());
    problemIndex_ = 0;
}

// The built-in problems' data folder, and where the program was started, to
// say where it was looked for when it is missing.
void Session::setDatabaseDir(const QString &dir, const QString &startDir_)
{
    databaseDir_ = dir;
    startDir = startDir_;
}

QString Session::exeName() const
{
    return WorkFiles::executable(problemCode());
}

QString Session::workPath(const QString &name) const
{
    return workDir_ + QLatin1Char('/') + name;
}

void Session::chooseProblem(int index)
{
    if (isJudging() || index < 0 || index >= problems_.size())
        return;
    problemIndex_ = index;
    emit problemChanged();
}

// A verdict belongs to the source it was given for: another source, or
// none, leaves nothing of it.
void Session::chooseSource(const QString &path)
{
    const QString chosen = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    if (chosen != current().sourcePath) {
        const bool dropped = dropVerdict(current());
        current().sourcePath = chosen;
        if (dropped)
            emit recordChanged();
    }
    emit sourceChanged();
}

// What a judging left of a problem: its verdict, log, test results and the
// program's output. The source and the test picked stay. False when there
// was nothing to drop.
bool Session::dropVerdict(ProblemRecord &record)
{
    if (!record.judged && record.log.isEmpty() && record.resultFile.isEmpty())
        return false;
    if (!record.resultFile.isEmpty())
        removeIfPresent(workPath(record.resultFile));
    dropOwnTests(record);
    ProblemRecord dropped;
    dropped.sourcePath = record.sourcePath;
    dropped.shownTest = record.shownTest;
    record = dropped;
    return true;
}

// The refusals check the compiler by its file name; the compile step starts
// it by its absolute path, so nothing in the work directory can stand in
// for it. Anything that is not there is kept as given, for the refusals.
// Every verdict was given with the compiler then chosen: another one, or
// none, leaves no problem's verdict standing.
void Session::setCompiler(const QString &path)
{
    const QString before = compiler_ + QLatin1Char('\n') + compilerPath_;
    compiler_ = path;
    compilerPath_.clear();
    if (!compiler_.isEmpty() && QFile::exists(compiler_)) {
        compilerPath_ = QFileInfo(compiler_).absoluteFilePath();
        compiler_ = QFileInfo(compiler_).fileName();
    }
    if (before == compiler_ + QLatin1Char('\n') + compilerPath_ || isJudging())
        return;
    bool dropped = false;
    for (ProblemRecord &record : records)
        dropped = dropVerdict(record) || dropped;
    if (dropped)
        emit recordChanged();
}

void Session::showTest(int index)
{
    if (index < 0 || index >= currentProblem().tests.size() + record().ownTests.size())
        return;
    current().shownTest = index;
    emit shownTestChanged();
}

// The own test the views show, or none when they show one of the problem's.
const OwnTestResult *Session::shownOwnTest() const
{
    const int own = record().shownTest - currentProblem().tests.size();
    return own >= 0 && own < record().ownTests.size() ? &record().ownTests.at(own) : nullptr;
}

bool Session::shownTestIsOwn() const
{
    return shownOwnTest() != nullptr;
}

QString Session::testInputPath() const
{
    if (const OwnTestResult *own = shownOwnTest())
        return own->inputPath;
    const QVector<TestCase> &tests = currentProblem().tests;
    return tests.isEmpty() ? QString() : tests.value(record().shownTest).inputPath;
}

QString Session::expectedOutputPath() const
{
    if (const OwnTestResult *own = shownOwnTest())
        return own->expectedPath;
    const QVector<TestCase> &tests = currentProblem().tests;
    return tests.isEmpty() ? QString() : tests.value(record().shownTest).expectedPath;
}

// Empty until a judging of this problem kept an output of the shown test.
QString Session::resultFilePath() const
{
    if (const OwnTestResult *own = shownOwnTest())
        return own->resultFile.isEmpty() ? QString() : workPath(own->resultFile);
    if (record().resultFile.isEmpty() || record().resultTest != record().shownTest)
        return QString();
    return workPath(record().resultFile);
}

bool Session::shownTestIsSecret() const
{
    const QVector<TestCase> &tests = currentProblem().tests;
    return !shownTestIsOwn() && !tests.isEmpty() && tests.value(record().shownTest).secret;
}

QVector<TestResult> Session::testList() const
{
    if (!record().tests.isEmpty())
        return record().tests;
    QVector<TestResult> samples;
    const QVector<TestCase> &tests = currentProblem().tests;
    for (int i = 0; i < tests.size(); ++i) {
        if (tests.at(i).secret)
            continue;
        TestResult sample;
        sample.number = i + 1;
        sample.name = tests.at(i).name;
        samples << sample;
    }
    return samples;
}

QString Session::archivePath() const
{
    return workPath(archiveName);
}

QStringList Session::resultFiles() const
{
    QStringList files;
    for (const ProblemRecord &problem : records) {
        if (!problem.resultFile.isEmpty())
            files << problem.resultFile;
        for (const OwnTestResult &own : problem.ownTests) {
            if (!own.resultFile.isEmpty())
                files << own.resultFile;
        }
    }
    return files;
}

QString Session::ownTestsFile() const
{
    // A set's problem is known by its package's name, which stays when the
    // set is opened again from its zip; a built-in one by its key.
    const Problem &problem = currentProblem();
    return OwnTests::filePath(ownTestsFolder_,
        problemSetDir_.isEmpty() ? QStringLiteral("built-in") : QStringLiteral("set"),
        problem.key.isEmpty() ? problem.code : problem.key);
}

OwnTestList Session::ownTests() const
{
    return OwnTests::read(ownTestsFile());
}

QString Session::addOwnTest(const OwnTest &test)
{
    return afterOwnTestsChange(OwnTests::add(ownTestsFile(), test));
}

QString Session::replaceOwnTest(int index, const OwnTest &test)
{
    return afterOwnTestsChange(OwnTests::replace(ownTestsFile(), index, test));
}

QString Session::removeOwnTest(int index)
{
    return afterOwnTestsChange(OwnTests::remove(ownTestsFile(), index));
}

// Results numbered by the tests as they were no longer name the same tests;
// they go, and the views go back to the problem's first test. A judging
// under way keeps what it staged.
QString Session::afterOwnTestsChange(const QString &failure)
{
    if (!failure.isEmpty())
        return failure;
    if (!isJudging() && !record().ownTests.isEmpty()) {
        dropOwnTests(current());
        if (current().shownTest >= currentProblem().tests.size()) {
            current().shownTest = 0;
            emit shownTestChanged();
        }
    }
    emit ownTestsChanged();
    return QString();
}

void Session::dropOwnTests(ProblemRecord &record)
{
    for (const OwnTestResult &own : qAsConst(record.ownTests)) {
        if (!own.resultFile.isEmpty())
            removeIfPresent(workPath(own.resultFile));
    }
    record.ownTests.clear();
    if (!record.ownTestsDir.isEmpty())
        QDir(record.ownTestsDir).removeRecursively();
    record.ownTestsDir.clear();
}

bool Session::isJudging() const
{
    return judging->isRunning() || ownRun->isRunning();
}

void Session::cancel()
{
    if (ownRun->isRunning())
        ownRun->cancel();
    if (!judging->isRunning())
        return;
    judging->cancel();
    if (purpose == Purpose::Judge)
        endJudging();
}

void Session::stop()
{
    if (!isJudging())
        return;
    const bool ownRunning = ownRun->isRunning() || purpose == Purpose::OwnRun;
    ownRun->cancel();
    judging->cancel();
    if (ownRunning) {
        OwnRunResult stopped;
        stopped.failure = QStringLiteral("Stopped: the run was ended before the program finished.");
        emit ownRunFinished(stopped);
        return;
    }
    removeIfPresent(archivePath());
    // What the program wrote before it was stopped is no result of a judging.
    dropOwnTests(current());
    if (!current().resultFile.isEmpty()) {
        removeIfPresent(workPath(current().resultFile));
        current().resultFile.clear();
    }
    log(QStringLiteral("Stopped: the judging was ended before a verdict; nothing is recorded."));
    endJudging();
}

QString Session::currentStep() const
{
    return judging->currentStep();
}

qint64 Session::stepMilliseconds() const
{
    return judging->stepMilliseconds();
}

// One entry a line, so that a line's place in the log is its place on screen.
void Session::log(const QString &text)
{
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        current().log << line;
        emit logged(line);
    }
}

void Session::refuse(const QString &message)
{
    emit refused(message);
}

// The first thing missing or unusable for a compilation, or an empty string
// when everything is in place.
QString Session::compileRefusal() const
{
    if (studentId_.isEmpty())
        return QStringLiteral("Please enter your student ID.");
    if (currentProblem().refusal.refused())
        return currentProblem().refusal.message;
    const QString source = sourcePath();
    if (source.isEmpty())
        return QStringLiteral("Please select your file.");
    const QString sourceName = QFileInfo(source).fileName();
    if (!CommandLine::canCarryName(sourceName))
        return QStringLiteral("The file name \"%1\" cannot be judged: it holds a double quote, "
                              "a percent sign or a control character. Please rename the file.")
            .arg(sourceName);
    if (isInWorkDir(source))
        return QStringLiteral("The file \"%1\" lies in the work directory, where the judge "
                              "keeps its own copies. Please choose it from another folder.")
            .arg(sourceName);
    const QString unusable = sourceUnusable(source);
    if (!unusable.isEmpty())
        return unusable;
    if (compiler_.isEmpty())
        return QStringLiteral("Please select your compiler");
    if (compiler_.compare(HostDefaults::compilerName(), Qt::CaseSensitive) != 0)
        return QStringLiteral("Please select gcc as you C compiler.");
    if (!CommandLine::canCarryFlags(compilerFlags_))
        return QStringLiteral("The compiler flags cannot contain & | < > ^ %, double quotes or "
                              "line breaks. Please change them.");
    return QString();
}

// The judge removes and rewrites its own files in the work directory, so
// the source itself must live elsewhere.
bool Session::isInWorkDir(const QString &path) const
{
    const QString source = QFileInfo(path).canonicalFilePath();
    const QString copy = QFileInfo(workPath(QFileInfo(path).fileName())).canonicalFilePath();
    return !source.isEmpty() && source == copy;
}

// The judged program and the compiler see none of the judge's folders.
Confinement Session::confinement() const
{
    Confinement confinement
        = hidingFolders({ workDir_, databaseDir_, problemSetDir_, Settings::resultsDir() });
    setSandboxMode(confinement, Settings::sandboxMode());
    confinement.memoryCheck = memoryCheck_;
    return confinement;
}

// Starts the compile step, or tells why it cannot. Checked before anything
// is copied: a refused source is never touched. A Proceed starts afresh:
// whatever it comes to, refused or not judged, nothing of the judging
// before it stays to be taken for its result.
bool Session::proceed()
{
    if (isJudging())
        return false;
    dropVerdict(current());
    log(LogFrame::compiling());
    purpose = Purpose::Judge;
    checkingMemory = memoryCheck_;

    const QString refusal = compileRefusal();
    if (!refusal.isEmpty()) {
        refuse(refusal);
        emit judgingEnded();
        return false;
    }
    // The built-in problems need their data folder; a problem set has its own.
    if (problemSetDir_.isEmpty() && !QFileInfo(databaseDir_).isDir()) {
        refuse(DataDir::notFoundMessage(startDir, QCoreApplication::applicationDirPath()));
        emit judgingEnded();
        return false;
    }
    const QString source = sourcePath();
    archiveName = WorkFiles::archive(studentId_, problemCode());
    const QString archiveCopy = workPath(archiveName);
    removeIfPresent(archiveCopy);
    const QString archiveFailure = copyFile(source, archiveCopy);
    if (!archiveFailure.isEmpty()) {
        refuse(archiveFailure);
        removeIfPresent(archiveCopy);
        emit judgingEnded();
        return false;
    }
    Problem problem = currentProblem();
    if (checkingMemory && !keepSampleTestsOnly(problem)) {
        log(QStringLiteral("Memory check: this problem has no sample test to run."));
        removeIfPresent(archiveCopy);
        emit judgingEnded();
        return false;
    }
    if (!current().resultFile.isEmpty())
        removeIfPresent(workPath(current().resultFile));
    current().resultFile = uniqueResultName() + QStringLiteral(".txt");
    ownSanitizerErrors.clear();
    stagedOwnTests = ownTestsChosen_ ? stageOwnTests(problem) : QVector<TestCase>();
    startJudging(problem, current().resultFile);
    return true;
}

// The own tests are written where the judging reads them: a folder of the
// work directory, which the views read too until the verdict goes. Each
// is checked as the problem's first test is. Tests that cannot be used
// are told in the log, and the problem's tests run alone.
QVector<TestCase> Session::stageOwnTests(const Problem &problem)
{
    if (problem.check == OutputCheck::Interactive) {
        log(QStringLiteral("My tests are not run: an interactive problem's input is its "
                           "validator's own."));
        return {};
    }
    const OwnTestList list = ownTests();
    if (!list.problem.isEmpty()) {
        log(list.problem);
        return {};
    }
    if (list.tests.isEmpty())
        return {};
    QTemporaryDir folder(workPath(WorkFiles::ownTestsPattern()));
    if (!folder.isValid()) {
        log(QStringLiteral("My tests are not run: cannot make a folder in %1: %2")
                .arg(workDir_, folder.errorString()));
        return {};
    }
    folder.setAutoRemove(false);
    current().ownTestsDir = folder.path();
    const TestCase like = problem.tests.value(0);
    QVector<TestCase> staged;
    for (int index = 0; index < list.tests.size(); ++index) {
        const OwnTest &own = list.tests.at(index);
        const int number = index + 1;
        TestCase test;
        test.name = QStringLiteral("My test %1").arg(number);
        test.inputPath = folder.filePath(WorkFiles::ownTestInput(number));
        QString failed = writeWholeFile(test.inputPath, own.input.toUtf8());
        if (own.hasExpected && failed.isEmpty()) {
            test.expectedPath = folder.filePath(WorkFiles::ownTestExpected(number));
            failed = writeWholeFile(test.expectedPath, own.expected.toUtf8());
        }
        if (!failed.isEmpty()) {
            log(QStringLiteral("My tests are not run: ") + failed);
            dropOwnTests(current());
            return {};
        }
        test.inputDigest = md5OfFile(test.inputPath);
        if (test.checked())
            test.expectedDigest = md5OfFile(test.expectedPath);
        test.validatorArguments = like.validatorArguments;
        test.tokenRules = like.tokenRules;
        staged << test;

        OwnTestResult result;
        result.number = number;
        result.hasExpected = own.hasExpected;
        result.inputPath = test.inputPath;
        result.expectedPath = test.expectedPath;
        result.resultFile = WorkFiles::ownTestOutput(current().resultFile, number);
        current().ownTests << result;
    }
    return staged;
}

// An own test's verdict stays its own: it is told as a state of the test,
// never as the problem's verdict.
void Session::ownTestJudged(int index, const Outcome &outcome)
{
    if (index < 0 || index >= current().ownTests.size())
        return;
    OwnTestResult &own = current().ownTests[index];
    if (!outcome.judged()) {
        own.reason = outcome.message;
        return;
    }
    own.wallSeconds = outcome.tests.value(0).wallSeconds;
    switch (outcome.verdict) {
    case Verdict::Accepted:
        own.state = own.hasExpected ? OwnTestResult::State::Passed : OwnTestResult::State::Ran;
        break;
    case Verdict::WrongAnswer:
        own.state = OwnTestResult::State::Wrong;
        break;
    case Verdict::TimeLimitExceeded:
        own.state = OwnTestResult::State::TimeLimit;
        break;
    case Verdict::RuntimeError:
    case Verdict::CompilationError:
        own.state = OwnTestResult::State::Crashed;
        break;
    }
    if (!outcome.accepted())
        own.reasons = outcome.reasons.mid(outcome.reasonsFrom);
    if (ownSanitizerErrors.isEmpty())
        ownSanitizerErrors = outcome.sanitizerErrors;
}

// Below the verdict's reasons, and told as the student's alone.
void Session::logOwnTests()
{
    if (current().ownTests.isEmpty())
        return;
    log(QStringLiteral("My tests (yours alone: not part of the verdict, never recorded):"));
    for (const OwnTestResult &own : qAsConst(current().ownTests)) {
        log(QStringLiteral("  ") + ownTestListEntry(own));
        for (const QString &line : own.reasons)
            log(QStringLiteral("    ") + line);
        if (!own.reason.isEmpty())
            log(QStringLiteral("    ") + own.reason);
    }
}

// A memory check runs the sample tests alone; false when there are none.
bool Session::keepSampleTestsOnly(Problem &problem)
{
    QVector<TestCase> samples;
    checkedTests.clear();
    for (int i = 0; i < problem.tests.size(); ++i) {
        if (problem.tests.at(i).secret)
            continue;
        samples << problem.tests.at(i);
        checkedTests << i;
    }
    problem.tests = samples;
    return !samples.isEmpty();
}

// The source is judged as the command-line judge judges it, by the same
// SourceJudging; the window keeps the program for runs on the student's own
// input, until the next compile, and the shown test's output for its views.
void Session::startJudging(const Problem &problem, const QString &resultName)
{
    dropTree(program);
    programOf = ProgramOf();
    SourceRequest request;
    request.sourcePath = sourcePath();
    request.problem = problem;
    request.compilerPath = compilerPath_;
    request.flags = buildFlags();
    request.workRoot = workDir_;
    request.confinement = confinement();
    request.compileMilliseconds = processTimeout_;
    request.exeName = exeName();
    request.keepProgram = true;
    request.resultName = resultName;
    request.compileOnly = purpose == Purpose::OwnRun;
    request.everyTest = everyTest_;
    if (purpose == Purpose::Judge)
        request.ownTests = stagedOwnTests;
    stagedOwnTests.clear();
    compiling = currentProgram();
    judging->start(request);
}

// What a compiled program was made from; a change to any of it needs a new
// compile.
Session::ProgramOf Session::currentProgram() const
{
    ProgramOf of;
    of.problem = problemIndex_;
    of.source = sourcePath();
    of.modified = QFileInfo(of.source).lastModified();
    of.flags = buildFlags();
    of.compiler = compilerPath_;
    return of;
}

bool Session::hasCurrentProgram() const
{
    return program && programOf == currentProgram();
}

// Runs the last compiled program on input of the student's, compiling it
// first when the source, the flags or the problem changed since.
bool Session::runOnInput(const QByteArray &input)
{
    if (isJudging())
        return false;
    const QString refusal = compileRefusal();
    if (!refusal.isEmpty()) {
        refuse(refusal);
        return false;
    }
    ownInput = input;
    purpose = Purpose::OwnRun;
    if (hasCurrentProgram()) {
        startOwnRun();
        return true;
    }
    startJudging(currentProblem(), QString());
    return true;
}

void Session::startOwnRun()
{
    ownRun->start(
        workDir_, program->filePath(exeName()), currentProblem(), ownInput, confinement());
}

// A compile for a run on own input ends here when it went well.
void Session::programReady()
{
    keepProgram();
    startOwnRun();
}

void Session::keepProgram()
{
    program = judging->takeProgram();
    if (program)
        programOf = compiling;
}

// A good compile is told before the tests run: what the compiler warned
// about reaches the student with -Wall. A failed one ends in judgeFinished.
void Session::compileFinished(const CompileResult &result)
{
    compileLogMissing = result.logMissing;
    if (purpose == Purpose::OwnRun || !result.compiled)
        return;
    log(LogFrame::compiled());
    current().warnings = result.warnings;
    for (const QString &line : result.logLines)
        log(line);
    log(LogFrame::judging());
}

QString Session::uniqueResultName() const
{
    // Made in the work directory itself, where the random part keeps it clear
    // of every other file.
    QTemporaryFile file(workPath(WorkFiles::resultPattern()));
    if (!file.open())
        return QString();
    QString name = file.fileName();
    name.remove(QLatin1Char('.'));
    file.close();
    return QFileInfo(name).fileName();
}

void Session::judgeFinished(const Outcome &outcome, const QStringList &compileLog)
{
    if (purpose == Purpose::OwnRun) {
        ownRunNotRun(outcome, compileLog);
        return;
    }
    if (!outcome.judged() || outcome.verdict == Verdict::CompilationError)
        dropOwnTests(current());
    if (!outcome.judged()) {
        removeIfPresent(archivePath());
        if (outcome.notJudged == NotJudged::InterpreterFailed
            || outcome.notJudged == NotJudged::JudgeFailed
            || outcome.notJudged == NotJudged::DiskFull)
            log(outcome.message);
        else
            refuse(outcome.message);
        endJudging();
        return;
    }
    keepProgram();
    if (outcome.verdict == Verdict::CompilationError) {
        compilationFailed(outcome, compileLog);
        return;
    }
    if (checkingMemory) {
        finishMemoryCheck(outcome);
        return;
    }
    current().reasonsFrom = current().log.size() + outcome.reasonsFrom;
    for (const QString &reason : outcome.reasons)
        log(reason);
    logOwnTests();
    current().shownTest = outcome.test > 0 ? outcome.test - 1 : 0;
    current().tests = outcome.tests;
    current().groups = outcome.groups;
    // The judging keeps the output of the test its verdict is about.
    current().resultTest = current().shownTest;
    setVerdict(outcome);
    emit verdictReached(outcome);
    removeIfPresent(archivePath());
    endJudging();
}

// The compiler's log is the verdict's reasons; a compiler that left none is
// told in a box.
void Session::compilationFailed(const Outcome &outcome, const QStringList &compileLog)
{
    // A memory check gives no verdict, not even this one.
    if (checkingMemory) {
        log(QStringLiteral("Compilation error"));
        for (const QString &line : compileLog)
            log(line);
        removeIfPresent(archivePath());
        endJudging();
        return;
    }
    setVerdict(outcome);
    current().tests.clear();
    current().groups.clear();
    current().reasonsFrom = current().log.size();
    for (const QString &line : compileLog)
        log(line);
    emit verdictReached(outcome);
    if (compileLogMissing)
        refuse(LogFrame::noErrorLog());
    endJudging();
}

// A run on own input that never started: its compile failed, or the judge did.
void Session::ownRunNotRun(const Outcome &outcome, const QStringList &compileLog)
{
    OwnRunResult failed;
    if (outcome.judged() && outcome.verdict == Verdict::CompilationError)
        failed.failure = (QStringList { QStringLiteral("Compilation error") } + compileLog)
                             .join(QLatin1Char('\n'));
    else
        failed.failure = QStringLiteral("Not run: ") + outcome.message;
    emit ownRunFinished(failed);
}

// The sanitizers' build ran the sample tests: what the tests came to and
// the first memory error in a student's words, and no verdict.
void Session::finishMemoryCheck(const Outcome &outcome)
{
    for (const QString &reason : outcome.reasons)
        log(reason);
    logOwnTests();
    current().reasonsFrom = current().log.size();
    log(QStringLiteral("Memory check of the sample tests (%1): no verdict is given or recorded.")
            .arg(verdictText(outcome)));
    const MemoryErrors::Report report = MemoryErrors::explain(
        outcome.sanitizerErrors.isEmpty() ? ownSanitizerErrors : outcome.sanitizerErrors,
        QFileInfo(sourcePath()).fileName());
    if (report.kind == MemoryErrors::Kind::None) {
        log(QStringLiteral("No memory error was found."));
    } else {
        log(report.explanation);
        log(QStringLiteral("The sanitizer's report:"));
        for (const QString &line : report.raw)
            log(QStringLiteral("  ") + line);
    }
    // The check ran the samples alone: each result goes back to its test's
    // own number.
    QVector<TestResult> tests = outcome.tests;
    for (TestResult &test : tests)
        test.number = checkedTests.value(test.number - 1) + 1;
    current().shownTest = checkedTests.value(outcome.test > 0 ? outcome.test - 1 : 0);
    current().tests = tests;
    current().resultTest = current().shownTest;
    removeIfPresent(archivePath());
    endJudging();
}

QString Session::buildFlags() const
{
    if (!memoryCheck_)
        return compilerFlags_;
    return (QStringList { compilerFlags_ } + MemoryErrors::compilerFlags()).join(QLatin1Char(' '));
}

void Session::setVerdict(const Outcome &outcome)
{
    current().resultText = resultText(outcome);
    current().look
        = outcome.accepted() ? ProblemRecord::Look::Accepted : ProblemRecord::Look::Failure;
    current().verdict = outcome.verdict;
    current().judged = true;
}

void Session::endJudging()
{
    emit judgingEnded();
}
