#include "session/owntestrun.h"

#include "common/fileops.h"
#include "judge/verdict.h"
#include "judge/workfiles.h"
#include "problems/integrity.h"
#include "problems/problem.h"

#include <QDir>
#include <QTemporaryDir>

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

OwnTestResult::State ownTestState(const OwnTestResult &own, Verdict verdict)
{
    switch (verdict) {
    case Verdict::Accepted:
        return own.hasExpected ? OwnTestResult::State::Passed : OwnTestResult::State::Ran;
    case Verdict::WrongAnswer:
        return OwnTestResult::State::Wrong;
    case Verdict::TimeLimitExceeded:
        return OwnTestResult::State::TimeLimit;
    case Verdict::RuntimeError:
    case Verdict::CompilationError:
        return OwnTestResult::State::Crashed;
    }
    return own.state;
}

// Each own test is written to folder and checked as the problem's first
// test (like) is. Empty on success, else why it could not be written.
QString stageOne(const OwnTest &own, int number, const QTemporaryDir &folder, const TestCase &like,
    TestCase &test)
{
    test.name = QStringLiteral("My test %1").arg(number);
    test.inputPath = folder.filePath(WorkFiles::ownTestInput(number));
    QString failed = writeWholeFile(test.inputPath, own.input.toUtf8());
    if (own.hasExpected && failed.isEmpty()) {
        test.expectedPath = folder.filePath(WorkFiles::ownTestExpected(number));
        failed = writeWholeFile(test.expectedPath, own.expected.toUtf8());
    }
    if (!failed.isEmpty())
        return failed;
    test.inputDigest = md5OfFile(test.inputPath);
    if (test.checked())
        test.expectedDigest = md5OfFile(test.expectedPath);
    test.validatorArguments = like.validatorArguments;
    test.tokenRules = like.tokenRules;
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

// A set's problem is known by its package's name, which stays when the set
// is opened again from its zip; a built-in one by its key.
QString OwnTestRun::file(const Problem &problem, bool inSet) const
{
    return OwnTests::filePath(folder_, inSet ? QStringLiteral("set") : QStringLiteral("built-in"),
        problem.key.isEmpty() ? problem.code : problem.key);
}

// The own tests are written where the judging reads them: a folder of the
// work directory, which the views read too until the verdict goes. Tests
// that cannot be used are told in the log, and the problem's tests run
// alone.
StagedOwnTests OwnTestRun::stage(const Problem &problem, const OwnTestList &list,
    const QString &workDir, ProblemRecord &record) const
{
    if (problem.check == OutputCheck::Interactive)
        return { {},
            QStringLiteral("My tests are not run: an interactive problem's input is its "
                           "validator's own.") };
    if (!list.problem.isEmpty() || list.tests.isEmpty())
        return { {}, list.problem };
    QTemporaryDir folder(workDir + QLatin1Char('/') + WorkFiles::ownTestsPattern());
    if (!folder.isValid())
        return { {},
            QStringLiteral("My tests are not run: cannot make a folder in %1: %2")
                .arg(workDir, folder.errorString()) };
    folder.setAutoRemove(false);
    record.ownTestsDir = folder.path();
    StagedOwnTests staged;
    for (int index = 0; index < list.tests.size(); ++index) {
        const OwnTest &own = list.tests.at(index);
        const int number = index + 1;
        TestCase test;
        const QString failed = stageOne(own, number, folder, problem.tests.value(0), test);
        if (!failed.isEmpty()) {
            drop(record, workDir);
            return { {}, QStringLiteral("My tests are not run: ") + failed };
        }
        staged.tests << test;

        OwnTestResult result;
        result.number = number;
        result.hasExpected = own.hasExpected;
        result.inputPath = test.inputPath;
        result.expectedPath = test.expectedPath;
        result.resultFile = WorkFiles::ownTestOutput(record.resultFile, number);
        record.ownTests << result;
    }
    return staged;
}

// An own test's verdict stays its own: it is told as a state of the test,
// never as the problem's verdict.
bool OwnTestRun::judged(ProblemRecord &record, int index, const Outcome &outcome) const
{
    if (index < 0 || index >= record.ownTests.size())
        return false;
    OwnTestResult &own = record.ownTests[index];
    if (!outcome.judged()) {
        own.reason = outcome.message;
        return false;
    }
    own.wallSeconds = outcome.tests.value(0).wallSeconds;
    own.state = ownTestState(own, outcome.verdict);
    if (!outcome.accepted())
        own.reasons = outcome.reasons.mid(outcome.reasonsFrom);
    return true;
}

QStringList OwnTestRun::logLines(const ProblemRecord &record) const
{
    if (record.ownTests.isEmpty())
        return {};
    QStringList lines {
        QStringLiteral("My tests (yours alone: not part of the verdict, never recorded):"),
    };
    for (const OwnTestResult &own : record.ownTests) {
        lines << QStringLiteral("  ") + ownTestListEntry(own);
        for (const QString &line : own.reasons)
            lines << QStringLiteral("    ") + line;
        if (!own.reason.isEmpty())
            lines << QStringLiteral("    ") + own.reason;
    }
    return lines;
}

void OwnTestRun::drop(ProblemRecord &record, const QString &workDir) const
{
    for (const OwnTestResult &own : qAsConst(record.ownTests)) {
        if (!own.resultFile.isEmpty())
            removeIfPresent(workDir + QLatin1Char('/') + own.resultFile);
    }
    record.ownTests.clear();
    if (!record.ownTestsDir.isEmpty())
        QDir(record.ownTestsDir).removeRecursively();
    record.ownTestsDir.clear();
}
