#include "judge/outputcheck.h"

#include "judge/comparison.h"
#include "judge/explain.h"
#include "judge/tokenvalidator.h"

CheckedOutput checkOutput(const Problem &problem, const TestCase &test, const QString &resultPath)
{
    CheckedOutput checked;
    if (problem.check == OutputCheck::CustomValidator || problem.check == OutputCheck::Interactive)
        return checked;
    if (problem.check == OutputCheck::DefaultValidator) {
        const TokenDifference difference
            = compareTokens(test.expectedPath, resultPath, test.tokenRules);
        checked.accepted = difference.accepted();
        checked.line = int(difference.line);
        checked.expectedLine = int(difference.expectedLine);
        checked.reasons = explainTokens(difference, test.secret);
        return checked;
    }
    const Difference difference = compareOutputs(test.expectedPath, resultPath);
    checked.accepted = difference.identical();
    checked.line = int(difference.line);
    checked.expectedLine = checked.line;
    checked.reasons = Explain::difference(difference, test.secret);
    return checked;
}
