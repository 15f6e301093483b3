// The line parser: what one script line turns into.

#include "platform/commandline.h"

#include <QtTest>

using tarnwell::CommandLine;
using tarnwell::Redirection;

namespace {

// Renders one redirection as handle, operator and target, e.g. an output to err.log on handle 1
// gives "1>err.log" and handle 2 duplicated from 1 gives "2>&1"; the handle is always printed, so
// the expected strings spell out the handle the parser chose.
QString describe(const Redirection &redirection)
{
    // Indexing by kind assumes the kind values are 0 to 3 in the order of these operators.
    static const char *const operators[] = { "<", ">", ">>", ">&" };
    QString text = QString::number(redirection.fd) + operators[redirection.kind];
    // A duplicate has no file name; its target is the other handle's number.
    if (redirection.kind == Redirection::Duplicate)
        return text + QString::number(redirection.sourceFd);
    return text + QString::fromStdString(redirection.target);
}

QStringList wordsOf(const CommandLine &command)
{
    QStringList words;
    for (const std::string &word : command.words)
        words << QString::fromStdString(word);
    return words;
}

// Joins with single blanks, so a line without redirections yields the empty string the data rows
// expect.
QString redirectionsOf(const CommandLine &command)
{
    QStringList parts;
    for (const Redirection &redirection : command.redirections)
        parts << describe(redirection);
    return parts.join(' ');
}

// Variable lookup handed to expandVariables: nullopt means unknown, which the expander leaves as
// written, while EMPTY is known with an empty value, so the two cases can be told apart.
std::optional<std::string> testVariables(const std::string &name)
{
    if (name == "ERRORLEVEL")
        return std::string("0");
    if (name == "HOME")
        return std::string("/home/u");
    if (name == "EMPTY")
        return std::string();
    return std::nullopt;
}

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    // Each row: the line, the words it must split into, its redirections as describe renders them
    // in written order, and whether a leading @ made it quiet.
    void parsesLine_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("redirections");
        QTest::addColumn<bool>("quiet");

        QTest::newRow("compile line")
            << QByteArray(R"(gcc "-std=c11" "-Wall" "main.c" -o "A.exe" > err.log 2>&1)")
            << QStringList { "gcc", "-std=c11", "-Wall", "main.c", "-o", "A.exe" }
            << "1>err.log 2>&1" << false;
        QTest::newRow("names with blanks")
            << QByteArray(R"(gcc "my main.c" -o "My A.exe" > "err log.txt" 2>&1)")
            << QStringList { "gcc", "my main.c", "-o", "My A.exe" } << "1>err log.txt 2>&1"
            << false;
        // Quotes may open and close inside one word and are dropped, so compile"0" becomes the
        // single target compile0.
        QTest::newRow("marker with quotes inside the name")
            << QByteArray(R"(@echo nul > compile"0")") << QStringList { "echo", "nul" }
            << "1>compile0" << true;
        QTest::newRow("quoted marker")
            << QByteArray(R"(@echo nul > "1")") << QStringList { "echo", "nul" } << "1>1" << true;
        QTest::newRow("run line") << QByteArray(
            R"("A.exe" < "test_input_ScanSet.txt" > "tmpXYZ.txt")")
                                  << QStringList { "A.exe" }
                                  << "0<test_input_ScanSet.txt 1>tmpXYZ.txt" << false;
        QTest::newRow("kill line")
            << QByteArray(R"(taskkill /im "A.exe" /f)")
            << QStringList { "taskkill", "/im", "A.exe", "/f" } << "" << false;
        QTest::newRow("comparison line")
            << QByteArray(R"(fc "tmpXYZ.txt" "test_output_ScanSet.txt" > judge_A.log)")
            << QStringList { "fc", "tmpXYZ.txt", "test_output_ScanSet.txt" } << "1>judge_A.log"
            << false;
        QTest::newRow("append") << QByteArray("echo a >> log") << QStringList { "echo", "a" }
                                << "1>>log" << false;
        QTest::newRow("standard error alone")
            << QByteArray("prog 2> e.txt") << QStringList { "prog" } << "2>e.txt" << false;
        // Redirections keep their written order, since 2>&1 before > o.txt binds standard error to
        // the old standard output.
        QTest::newRow("merge before file keeps the old stdout")
            << QByteArray("prog 2>&1 > o.txt") << QStringList { "prog" } << "2>&1 1>o.txt" << false;
        QTest::newRow("no blanks around operators")
            << QByteArray("prog<in>out") << QStringList { "prog" } << "0<in 1>out" << false;
        QTest::newRow("operators in quotes are text")
            << QByteArray(R"(echo "a > b | c & d")") << QStringList { "echo", "a > b | c & d" }
            << "" << false;
        // A digit counts as a handle only when it starts a word: a2>x keeps a2 as a word and sends
        // handle 1 to x.
        QTest::newRow("digit inside a word is no handle")
            << QByteArray("echo a2>x") << QStringList { "echo", "a2" } << "1>x" << false;
        QTest::newRow("quoted digit is no handle")
            << QByteArray(R"(echo "2">x)") << QStringList { "echo", "2" } << "1>x" << false;
        QTest::newRow("empty quotes are an empty word")
            << QByteArray(R"(prog "" x)") << QStringList { "prog", "", "x" } << "" << false;
        QTest::newRow("caret escapes")
            << QByteArray("echo a^&b") << QStringList { "echo", "a&b" } << "" << false;
        // Scripts may end lines with a stray CR; it must split like a blank, not stick to the
        // word.
        QTest::newRow("carriage return is a blank")
            << QByteArray("exit\r") << QStringList { "exit" } << "" << false;
        QTest::newRow("blanks and at signs first")
            << QByteArray("  @ echo hi") << QStringList { "echo", "hi" } << "" << true;
        QTest::newRow("tabs separate")
            << QByteArray("prog\ta\t\tb") << QStringList { "prog", "a", "b" } << "" << false;
        QTest::newRow("utf-8 passes unchanged")
            << QByteArray(R"("Ä 文件.exe" < "вход.txt" > "тест ü.txt")")
            << QStringList { "Ä 文件.exe" } << "0<вход.txt 1>тест ü.txt" << false;
        // A line may hold no words at all and is still accepted.
        QTest::newRow("redirection alone")
            << QByteArray("> out.txt") << QStringList {} << "1>out.txt" << false;
        QTest::newRow("empty line") << QByteArray("") << QStringList {} << "" << false;
        QTest::newRow("only blanks") << QByteArray(" \t \r") << QStringList {} << "" << false;
    }

    void parsesLine()
    {
        QFETCH(QByteArray, line);
        QFETCH(QStringList, words);
        QFETCH(QString, redirections);
        QFETCH(bool, quiet);

        const CommandLine command = tarnwell::parseCommandLine(line.toStdString());
        // Checked first so that a refused line fails here with the parser's own message in the
        // diff.
        QCOMPARE(QString::fromStdString(command.error), QString());
        QCOMPARE(wordsOf(command), words);
        QCOMPARE(redirectionsOf(command), redirections);
        QCOMPARE(command.quiet, quiet);
    }

    // Lines the parser must reject: unbalanced quotes, missing or empty targets, pipes, a bare &,
    // handles above 2 and >& without a number.
    void refusesLine_data()
    {
        QTest::addColumn<QByteArray>("line");

        QTest::newRow("unbalanced quote") << QByteArray(R"(echo "abc)");
        QTest::newRow("unbalanced quote in target") << QByteArray(R"(echo > "abc)");
        QTest::newRow("redirection without target") << QByteArray("echo >");
        QTest::newRow("redirection followed by another") << QByteArray("echo > < x");
        QTest::newRow("empty quoted target") << QByteArray(R"(echo > "")");
        QTest::newRow("pipe") << QByteArray("a | b");
        QTest::newRow("ampersand") << QByteArray("a & b");
        QTest::newRow("handle above 2") << QByteArray("prog 3> x");
        QTest::newRow("duplicate without handle") << QByteArray("prog 2>&");
        QTest::newRow("duplicate onto a name") << QByteArray("prog 2>&x");
    }

    void refusesLine()
    {
        QFETCH(QByteArray, line);
        // Only that some error is reported; its wording is not pinned down.
        QVERIFY(!tarnwell::parseCommandLine(line.toStdString()).error.empty());
    }

    void echoKeepsRawText()
    {
        // tail keeps what follows echo up to the redirection byte for byte: the leading blank, the
        // quotes and both doubled blanks stay.
        const CommandLine command = tarnwell::parseCommandLine(R"(echo  "a"  b > f.txt)");
        QCOMPARE(QString::fromStdString(command.tail), QStringLiteral(R"( "a"  b )"));
    }

    // expandVariables works on raw text with testVariables as its lookup, so no process
    // environment is involved.
    void expandsVariables_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("expanded");

        QTest::newRow("errorlevel in a marker")
            << QByteArray(R"(@echo nul > compile"%ERRORLEVEL%")")
            << QByteArray(R"(@echo nul > compile"0")");
        QTest::newRow("environment") << QByteArray("%HOME%/x") << QByteArray("/home/u/x");
        QTest::newRow("unknown stays as written")
            << QByteArray("a %NOPE% b") << QByteArray("a %NOPE% b");
        // %NOPE% is unknown, so its first percent stays as text and scanning resumes at the
        // second, which then opens %HOME%.
        QTest::newRow("unknown then known shares the percent")
            << QByteArray("%NOPE%HOME%") << QByteArray("%NOPE/home/u");
        QTest::newRow("lone percent") << QByteArray("50% done") << QByteArray("50% done");
        // %% names nothing and stays as written.
        QTest::newRow("double percent") << QByteArray("a %% b") << QByteArray("a %% b");
        QTest::newRow("empty value") << QByteArray("x%EMPTY%y") << QByteArray("xy");
        // After 0 replaces %ERRORLEVEL%, scanning goes on past that variable's closing percent, so
        // %HOME% follows on its own and is replaced too; the inserted 0 is not scanned again.
        QTest::newRow("value is not expanded again")
            << QByteArray("%ERRORLEVEL%%HOME%") << QByteArray("0/home/u");
    }

    void expandsVariables()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, expanded);
        QCOMPARE(
            QByteArray::fromStdString(tarnwell::expandVariables(line.toStdString(), testVariables)),
            expanded);
    }

    // validateLine returns an empty result for an accepted line; rows probe the 8191-byte limit
    // and which control bytes pass: tab and CR do, NUL, ESC and DEL do not, and UTF-8 bytes above
    // 0x7F do.
    void validatesLine_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("accepted");

        QTest::newRow("plain") << QByteArray("echo hi") << true;
        QTest::newRow("tab and CR") << QByteArray("echo\thi\r") << true;
        QTest::newRow("utf-8") << QByteArray("echo Ä文件") << true;
        QTest::newRow("longest allowed") << QByteArray(8191, 'a') << true;
        // 8192 bytes, one past the length accepted in the row above.
        QTest::newRow("one byte too long") << QByteArray(8192, 'a') << false;
        QTest::newRow("NUL byte") << QByteArray("echo a\0b", 8) << false;
        QTest::newRow("escape byte") << QByteArray("echo \x1b[31m") << false;
        QTest::newRow("DEL byte") << QByteArray("echo \x7f") << false;
    }

    void validatesLine()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, accepted);
        QCOMPARE(tarnwell::validateLine(line.toStdString()).empty(), accepted);
    }
};

// Runs the slots without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this .cpp.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
