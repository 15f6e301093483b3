#include "problems/catalogue.h"

namespace {

struct BuiltIn
{
    const char *code;
    const char *title;
    const char *key;
    const char *inputDigest;
    const char *outputDigest;
};

// Students cannot edit the expected output: data whose digest differs from
// these is refused.
const BuiltIn builtIns[] = {
    { "A", "Scan Set", "ScanSet", "5510ab5aa105b40e21100170477688b6",
        "da01e688334966dc02a56e3b064882ba" },
    { "B", "Scoring", "Scoring", "cc2391b4f989a6ab966acce2b419b6d0",
        "3e35c55e2e67aaca2fe6d03ed233c046" },
};

} // namespace

QVector<Problem> builtInCatalogue(const QString &databaseDir)
{
    QVector<Problem> problems;
    for (const BuiltIn &builtIn : builtIns) {
        Problem problem;
        problem.code = QLatin1String(builtIn.code);
        problem.title = QLatin1String(builtIn.title);
        problem.key = QLatin1String(builtIn.key);
        problem.statementPath
            = databaseDir + QLatin1Char('/') + problem.key + QStringLiteral(".md");

        TestCase test;
        test.name = QStringLiteral("test_input_") + problem.key + QStringLiteral(".txt");
        test.inputPath = databaseDir + QLatin1Char('/') + test.name;
        test.expectedPath
            = databaseDir + QStringLiteral("/test_output_") + problem.key + QStringLiteral(".txt");
        test.inputDigest = QLatin1String(builtIn.inputDigest);
        test.expectedDigest = QLatin1String(builtIn.outputDigest);
        problem.tests << test;
        problems << problem;
    }
    return problems;
}
