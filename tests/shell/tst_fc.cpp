// The fc built-in on real files: its line rules, its three exit codes, its report.

#include "common/contract.h"
#include "platform/fc.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes content whole; false when the file cannot be opened or fewer bytes were written.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Empty array when the file cannot be opened, which callers cannot tell from an empty file.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Many short lines, so that a difference deep inside lands past several read blocks.
QByteArray manyLines(int count, const char *terminator)
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += "line " + QByteArray::number(i) + terminator;
    return text;
}

} // namespace

// Each test writes its files into one temporary directory that lives as long as the test object.
class TestFc : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Runs fc on the two names with stdout going to a file; returns the exit code.
    int runFc(const std::vector<std::string> &args, QByteArray *report = nullptr,
        QByteArray *message = nullptr)
    {
        // Both files are truncated on every call, so each result reflects only this run; O_CLOEXEC
        // keeps the descriptors out of any program started meanwhile.
        const QString reportPath = path("report.txt");
        const QString messagePath = path("message.txt");
        const int out = ::open(
            reportPath.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int err = ::open(
            messagePath.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // The descriptors serve as fc's standard output and error; the return value is its exit
        // code: 0 alike, 1 different, 2 could not compare, as the rows below expect.
        const int code = tarnwell::runFc(args, out, err);
        ::close(out);
        ::close(err);
        // Read back only after both descriptors are closed.
        if (report)
            *report = readFile(reportPath);
        if (message)
            *message = readFile(messagePath);
        return code;
    }

private slots:
    // Every path() lands in m_dir, so no test can run without it.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Rows fix the line rules: LF and CRLF match, a missing final newline matches, but case,
    // blanks, a CR inside a line and an extra trailing empty line all differ.
    void comparesLines_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<int>("expected");

        QTest::newRow("same") << QByteArray("a\nb\n") << QByteArray("a\nb\n") << 0;
        QTest::newRow("LF vs CRLF") << QByteArray("a\nb\n") << QByteArray("a\r\nb\r\n") << 0;
        QTest::newRow("missing last newline") << QByteArray("a\nb") << QByteArray("a\nb\n") << 0;
        QTest::newRow("CRLF vs missing last newline")
            << QByteArray("a\r\nb\r\n") << QByteArray("a\nb") << 0;
        QTest::newRow("empty vs empty") << QByteArray() << QByteArray() << 0;
        // NUL bytes are ordinary content, so both sides hold the same single line.
        QTest::newRow("NUL bytes alike")
            << QByteArray("a\0b\n", 4) << QByteArray("a\0b\r\n", 5) << 0;
        QTest::newRow("letter case") << QByteArray("Yes\n") << QByteArray("yes\n") << 1;
        QTest::newRow("trailing blank") << QByteArray("a \n") << QByteArray("a\n") << 1;
        QTest::newRow("extra empty line at the end")
            << QByteArray("x\n") << QByteArray("x\n\n") << 1;
        QTest::newRow("empty vs one line") << QByteArray() << QByteArray("x\n") << 1;
        QTest::newRow("empty vs one empty line") << QByteArray() << QByteArray("\n") << 1;
        QTest::newRow("different last line") << QByteArray("a\nb\n") << QByteArray("a\nc\n") << 1;
        QTest::newRow("one line more") << QByteArray("a\n") << QByteArray("a\nb\n") << 1;
        QTest::newRow("CR inside a line") << QByteArray("a\rb\n") << QByteArray("ab\n") << 1;
        // 300000 short lines span several read blocks, so line endings must be matched across
        // block boundaries.
        QTest::newRow("many lines, LF vs CRLF")
            << manyLines(300000, "\n") << manyLines(300000, "\r\n") << 0;
        QTest::newRow("many lines, one differs deep inside")
            << manyLines(300000, "\n")
            << manyLines(300000, "\n").replace("line 299000\n", "line 299001\n") << 1;
        // 3 << 20 is 3,145,728 bytes of q before the differing byte, so fc must compare past
        // whatever part of a line it keeps.
        QTest::newRow("lines longer than the kept part, differing at their end")
            << QByteArray(3 << 20, 'q') + "a\n"
            << QByteArray(3 << 20, 'q') + "b\n"
            << 1;
        QTest::newRow("lines longer than the kept part, CRLF vs LF") << QByteArray(3 << 20, 'q')
                + "\r\nz\r\n" << QByteArray(3 << 20, 'q') + "\nz" << 0;
        // 300000 bytes exceed one read block, so the CR and its LF need not arrive in the same
        // read.
        QTest::newRow("a line longer than a read block, CRLF vs LF") << QByteArray(300000, 'q')
                + "\r\nend\r\n" << QByteArray(300000, 'q') + "\nend" << 0;
    }

    void comparesLines()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(int, expected);

        QVERIFY(writeFile(path("first.txt"), first));
        QVERIFY(writeFile(path("second.txt"), second));
        const std::string a = path("first.txt").toStdString();
        const std::string b = path("second.txt").toStdString();
        // Both orders, so the result must not depend on which file comes first.
        QCOMPARE(runFc({ a, b }), expected);
        QCOMPARE(runFc({ b, a }), expected);
    }

    // Each row must give exit code 2: a missing file, a folder, or the wrong number of arguments.
    void cannotCompare_data()
    {
        QTest::addColumn<QStringList>("args");

        QTest::newRow("first missing") << QStringList { "missing.txt", "present.txt" };
        QTest::newRow("second missing") << QStringList { "present.txt", "missing.txt" };
        // path(".") is the temporary directory itself.
        QTest::newRow("a folder") << QStringList { "present.txt", "." };
        QTest::newRow("one argument") << QStringList { "present.txt" };
        QTest::newRow("no argument") << QStringList {};
        QTest::newRow("three arguments")
            << QStringList { "present.txt", "present.txt", "present.txt" };
    }

    void cannotCompare()
    {
        QFETCH(QStringList, args);
        // present.txt exists so that only the listed problem can cause the failure.
        QVERIFY(writeFile(path("present.txt"), "x\n"));
        std::vector<std::string> paths;
        for (const QString &arg : args)
            paths.push_back(path(arg).toStdString());
        QCOMPARE(runFc(paths), 2);
    }

    // reason is what the error message must contain; folder and size use strerror so the text
    // follows the C library's wording.
    void refusesOddFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("reason");

        QTest::newRow("FIFO") << "fifo" << QByteArray("a FIFO");
        QTest::newRow("symbolic link to a regular file")
            << "link" << QByteArray("a symbolic link, not followed");
        QTest::newRow("symbolic link to /dev/zero")
            << "zero" << QByteArray("a symbolic link, not followed");
        QTest::newRow("folder") << "folder" << QByteArray(std::strerror(EISDIR));
        QTest::newRow("larger than the output cap") << "huge" << QByteArray(std::strerror(EFBIG));
    }

    // A program may leave anything under the name of its result: fc must neither block nor grow.
    void refusesOddFiles()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, reason);

        // Each kind is set up under its own name so the message can be matched to it.
        const QString odd = path("odd-" + kind);
        const QByteArray oddName = odd.toLocal8Bit();
        QVERIFY(writeFile(path("present.txt"), "x\n"));
        if (kind == "fifo")
            QCOMPARE(::mkfifo(oddName.constData(), 0600), 0);
        else if (kind == "link")
            QVERIFY(QFile::link(path("present.txt"), odd));
        else if (kind == "zero")
            QVERIFY(QFile::link("/dev/zero", odd));
        else if (kind == "folder")
            QVERIFY(QDir().mkpath(odd));
        else {
            QVERIFY(writeFile(odd, "x\n"));
            // One byte over the output cap, which is what must trigger EFBIG.
            QVERIFY(QFile::resize(
                odd, tarnwell::contract::outputLimitBytes + 1)); // sparse: no disk used
        }
        // The odd file is tried as first and as second argument; both must give 2 and name it with
        // the reason.
        for (bool oddFirst : { true, false }) {
            const std::string present = path("present.txt").toStdString();
            const std::string other = odd.toStdString();
            QByteArray message;
            QCOMPARE(runFc(oddFirst ? std::vector<std::string> { other, present }
                                    : std::vector<std::string> { present, other },
                         nullptr, &message),
                2);
            QVERIFY2(message.contains(oddName), message.constData());
            QVERIFY2(message.contains(reason), message.constData());
        }
    }

    void reportsFirstDifference()
    {
        QVERIFY(writeFile(path("got.txt"), manyLines(50000, "\n")));
        QVERIFY(writeFile(
            path("want.txt"), manyLines(50000, "\r\n").replace("line 40000\r", "line 4000O\r")));
        QByteArray report;
        QCOMPARE(
            runFc({ path("got.txt").toStdString(), path("want.txt").toStdString() }, &report), 1);
        // The report gives the one-based line number and both texts with LF only, so the CR of
        // want.txt is not shown.
        QVERIFY2(report.contains("line 40001\n"), report.constData());
        QVERIFY2(report.contains("\nline 40000\n"), report.constData());
        QVERIFY2(report.contains("\nline 4000O\n"), report.constData());
    }

    void reportsEndOfFile()
    {
        QVERIFY(writeFile(path("short.txt"), "a\n"));
        QVERIFY(writeFile(path("long.txt"), "a\nb\n"));
        QByteArray report;
        QCOMPARE(
            runFc({ path("short.txt").toStdString(), path("long.txt").toStdString() }, &report), 1);
        QVERIFY2(report.contains("line 2\n"), report.constData());
        QVERIFY2(report.contains("<end of file>\n"), report.constData());
    }
};

// The moc include is needed for the Q_OBJECT class declared in this .cpp.
QTEST_GUILESS_MAIN(TestFc)
#include "tst_fc.moc"
