#pragma once

#include "session/owntests.h"
#include "session/problemrecord.h"

#include <QString>
#include <QVector>

struct Outcome;
struct Problem;
struct TestCase;

// "My test 2: wrong output in 0.004 s"; without an expected output "My
// test 3: ran in 0.002 s (no expected output)".
QString ownTestListEntry(const OwnTestResult &test);

// What a Proceed hands the judging of the student's own tests: the tests,
// or why they are not run (for the log), when none are.
struct StagedOwnTests
{
    QVector<TestCase> tests;
    QString problem;
};

// The student's own tests at Proceed: where each problem's are kept, how
// they are staged in the work directory for the judging, how each one's
// result is read from its outcome and told in the log, and how their
// files go again. The results live in the problem's record.
class OwnTestRun
{
public:
    // They run after the problem's tests, judged apart from the verdict
    // and never recorded.
    void setChosen(bool chosen) { chosen_ = chosen; }
    bool chosen() const { return chosen_; }
    // Where every problem's own tests are kept: the student's data folder.
    void setFolder(const QString &folder) { folder_ = folder; }
    // A set's problem, or a built-in one.
    QString file(const Problem &problem, bool inSet) const;

    // Writes the tests of list into a new folder of workDir, the record's
    // own, and gives each a result in the record to fill.
    StagedOwnTests stage(const Problem &problem, const OwnTestList &list, const QString &workDir,
        ProblemRecord &record) const;
    // False when the test did not run: its reason is kept then.
    bool judged(ProblemRecord &record, int index, const Outcome &outcome) const;
    // Below the verdict's reasons, and told as the student's alone; none
    // when no own test was judged.
    QStringList logLines(const ProblemRecord &record) const;
    // Removes their outputs from workDir and their staged folder.
    void drop(ProblemRecord &record, const QString &workDir) const;

private:
    bool chosen_ = false;
    QString folder_ = OwnTests::defaultFolder();
};
