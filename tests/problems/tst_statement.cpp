#include "problems/problemset.h"
#include "problems/statement.h"
#include "setfolder.h"

#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(Statement::Format)

// The statement view's document: TeX math made readable, Markdown math
// too, TeX converted by pandoc where it is installed and shown as written
// with a note where not, sealed images only, and the sample tests appended
// when the statement lacks them.
class tst_Statement : public QObject
{
    Q_OBJECT

private slots:
    void math_data();
    void math();
    void markdown_data();
    void markdown();
    void texWithPandoc();
    void texWithoutPandoc();
    void pandocIsLookedForOnPath();

private:
    Problem loaded(const Files &files);

    std::unique_ptr<SetFolder> folder;
};

namespace {

// A package whose sample tests are "3 4" -> "7" and "1 1" -> "2".
Files statementPackage(const QString &statement, const QByteArray &text)
{
    return Files { { "p/problem.yaml", "name: Sum\n" }, { "p/data/sample/1.in", "3 4\n" },
        { "p/data/sample/1.ans", "7\n" }, { "p/data/sample/2.in", "1 1\n" },
        { "p/data/sample/2.ans", "2\n" }, { "p/data/secret/1.in", "50 50\n" },
        { "p/data/secret/1.ans", "100\n" }, { "p/" + statement, text } };
}

const QByteArray pngBytes
    = QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEh"
                             "QGAhKmMIQAAAABJRU5ErkJggg==");

} // namespace

Problem tst_Statement::loaded(const Files &files)
{
    folder = std::make_unique<SetFolder>();
    folder->write(files);
    folder->seal();
    const ProblemSet set = loadProblemSet(folder->path());
    [&] {
        QVERIFY2(!set.refusal.refused(), qPrintable(set.refusal.message));
        QVERIFY2(!set.problems.constFirst().refusal.refused(),
            qPrintable(set.problems.constFirst().refusal.message));
    }();
    return set.problems.isEmpty() ? Problem() : set.problems.constFirst().problem;
}

void tst_Statement::math_data()
{
    QTest::addColumn<QString>("tex");
    QTest::addColumn<QString>("text");

    QTest::newRow("a power") << "10^9"
                             << "10⁹";
    QTest::newRow("a power in braces") << "2^{31}-1"
                                       << "2³¹-1";
    QTest::newRow("a power Unicode lacks") << "x^{ab}"
                                           << "x^(ab)";
    QTest::newRow("an index") << "a_i"
                              << "aᵢ";
    QTest::newRow("an index Unicode lacks") << "a_{i,j}"
                                            << "a_(i,j)";
    QTest::newRow("comparisons") << "1 \\le n \\le 10^5, x \\ne y, m \\geq 2"
                                 << "1 ≤ n ≤ 10⁵, x ≠ y, m ≥ 2";
    QTest::newRow("products") << "a \\cdot b \\times c"
                              << "a · b × c";
    QTest::newRow("a fraction") << "\\frac{n}{2}"
                                << "n/2";
    QTest::newRow("a fraction of sums") << "\\frac{a+b}{c+d}"
                                        << "(a+b)/(c+d)";
    QTest::newRow("Greek letters") << "\\alpha + \\beta = \\Gamma"
                                   << "α + β = Γ";
    QTest::newRow("text, roots and braces") << "\\text{if } \\sqrt{x} \\in \\{1, 2\\}"
                                            << "if √x ∈ {1, 2}";
    QTest::newRow("functions read as names") << "\\max(a, b) \\bmod p"
                                             << "max(a, b) mod p";
}

void tst_Statement::math()
{
    QFETCH(QString, tex);
    QFETCH(QString, text);
    QCOMPARE(Statement::mathToText(tex), text);
}

void tst_Statement::markdown_data()
{
    QTest::addColumn<QByteArray>("markdown");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("notShown");

    QTest::newRow("math, samples appended")
        << QByteArray("Given $1 \\le a, b \\le 10^9$, print $a_1 + b$.\n\n$$\\frac{a}{2}$$\n")
        << QStringList { "Given 1 ≤ a, b ≤ 10⁹, print a₁ + b.", "a/2", "### Sample Input 1",
               "```\n3 4\n```", "### Sample Output 2", "```\n2\n```" }
        << QStringList { "$", "\\le", "50 50", "100" };
    QTest::newRow("math in code left alone")
        << QByteArray("Print:\n\n```\n$x^2$\n```\n\n    $y_1$\n")
        << QStringList { "```\n$x^2$\n```", "    $y_1$" } << QStringList { "x²" };
    QTest::newRow("a dollar sum is not math")
        << QByteArray("It costs $5 and $6.\n") << QStringList { "It costs $5 and $6." }
        << QStringList();
    QTest::newRow("samples the statement holds are not appended again")
        << QByteArray("Sum.\n\n## Sample\n\n    3 4\n\nprints\n\n    7\n")
        << QStringList { "## Sample" } << QStringList { "Sample Input" };
    QTest::newRow("{{nextsample}} and {{remainingsamples}}")
        << QByteArray("First:\n\n{{nextsample}}\n\nThe rest:\n\n{{remainingsamples}}\n")
        << QStringList { "First:\n\n\n### Sample Input 1", "The rest:\n\n\n### Sample Input 2" }
        << QStringList { "{{" };
    QTest::newRow("a sealed image, and one that is not in the package")
        << QByteArray("![a tree](tree.png)\n\n![gone](gone.png)\n")
        << QStringList { "![a tree](file://", "/p/problem_statement/tree.png)",
               "[image gone.png: not a sealed file of the package]" }
        << QStringList();
}

void tst_Statement::markdown()
{
    QFETCH(QByteArray, markdown);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, notShown);

    const Problem problem
        = loaded(statementPackage(QStringLiteral("problem_statement/problem.en.md"), markdown)
            + Files { { "p/problem_statement/tree.png", pngBytes } });
    const Statement::Document document = Statement::build(problem);
    QCOMPARE(document.format, Statement::Format::Markdown);
    for (const QString &part : shown)
        QVERIFY2(document.text.contains(part), qPrintable(document.text));
    for (const QString &part : notShown)
        QVERIFY2(!document.text.contains(part), qPrintable(document.text));
}

const QByteArray problemToolsTex
    = "\\problemname{Sum}\n"
      "\\illustration{0.3}{tree}{A tree.}\n"
      "Add $a$ and $b$, where $1 \\le a \\le 10^9$ and $x_i = \\frac{n}{2}$.\n"
      "\\begin{itemize}\n\\item first\n\\item second\n\\end{itemize}\n"
      "\\section*{Input}\nTwo numbers.\n"
      "\\begin{Output}\nTheir sum.\n\\end{Output}\n";

void tst_Statement::texWithPandoc()
{
    const QString pandoc = Statement::findPandoc();
    if (pandoc.isEmpty())
        QSKIP("pandoc is not installed (scripts/install-deps.sh installs it)");
    const Problem problem
        = loaded(statementPackage(QStringLiteral("statement/problem.en.tex"), problemToolsTex)
            + Files { { "p/statement/tree.png", pngBytes } });
    const Statement::Document document = Statement::build(problem, pandoc);
    QCOMPARE(document.format, Statement::Format::Html);
    for (const QString &part : { QStringLiteral(">Sum</h"), QStringLiteral("≤"),
             QStringLiteral("<li>"), QStringLiteral(">Input</h"), QStringLiteral(">Output</h"),
             QStringLiteral("<h3>Sample Input 1</h3><pre>3 4\n</pre>"),
             QStringLiteral("<img src=\"file://"), QStringLiteral("A tree."),
             QStringLiteral("xᵢ = n/2") })
        QVERIFY2(document.text.contains(part), qPrintable(document.text));
    for (const QString &part :
        { QStringLiteral("\\problemname"), QStringLiteral("\\le"), QStringLiteral("\\frac") })
        QVERIFY2(!document.text.contains(part), qPrintable(document.text));
}

void tst_Statement::texWithoutPandoc()
{
    const Problem problem
        = loaded(statementPackage(QStringLiteral("statement/problem.en.tex"), problemToolsTex));
    const Statement::Document document = Statement::build(problem, QString());
    QCOMPARE(document.format, Statement::Format::PlainText);
    QVERIFY2(document.text.startsWith(QStringLiteral("This statement is written in TeX and shown "
                                                     "as written; with pandoc installed")),
        qPrintable(document.text));
    QVERIFY(document.text.contains(QString::fromUtf8(problemToolsTex)));
    QVERIFY(document.text.contains(QStringLiteral("Sample Input 1\n3 4\n")));
}

void tst_Statement::pandocIsLookedForOnPath()
{
    QTemporaryDir empty;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(empty.path()));
    const QString found = Statement::findPandoc();
    qputenv("PATH", path);
    QCOMPARE(found, QString());
}

QTEST_GUILESS_MAIN(tst_Statement)
#include "tst_statement.moc"
