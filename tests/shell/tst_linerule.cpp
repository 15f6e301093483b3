// The line rule shared by fc and the panes: how lines, CR/LF and the last
// line break read, long lines kept in part and compared whole, the byte cap.

#include "common/contract.h"
#include "common/linerule.h"

#include <QtTest>

#include <algorithm>
#include <cstring>

using namespace tarnwell::linerule;

namespace {

// Serves text in pieces of at most chunk bytes, as a pipe or a slow disk might.
ReadFunction serve(const QByteArray &text, std::size_t chunk, std::uint64_t *served = nullptr)
{
    // The lambda is not mutable, so the offset it advances lives behind a shared_ptr, and every
    // copy of the returned function moves that one offset.
    auto position = std::make_shared<std::size_t>(0);
    return [text, chunk, position, served](char *buffer, std::size_t size) -> std::ptrdiff_t {
        // Hands out at most size, chunk and the bytes left. Once the offset reaches the end, count
        // is 0 from then on, which marks the end: "a\nb" with chunk 2 gives "a\n", then "b", then
        // 0.
        const std::size_t count
            = std::min({ size, chunk, static_cast<std::size_t>(text.size()) - *position });
        std::memcpy(buffer, text.constData() + *position, count);
        *position += count;
        // served adds up every byte handed out, so readsAtMostTheCap can check how far the reader
        // read.
        if (served)
            *served += count;
        return static_cast<std::ptrdiff_t>(count);
    };
}

// Endless lines of one byte, for sources far larger than any buffer.
ReadFunction endless(char byte)
{
    // Fills every buffer with byte and never returns 0, so the source never ends and only the
    // reader's cap can stop it.
    return [byte](char *buffer, std::size_t size) -> std::ptrdiff_t {
        std::memset(buffer, byte, size);
        return static_cast<std::ptrdiff_t>(size);
    };
}

// One line as read back: whole holds the kept part followed by every later piece, and cut is the
// reader's own flag for that line.
struct ReadLine
{
    QByteArray whole;
    bool cut = false;
};

QList<ReadLine> readAll(LineReader &reader)
{
    QList<ReadLine> lines;
    Line line;
    // next gives a line with its kept part, then nextPiece yields the rest of a long line piece by
    // piece until it returns false, so whole ends as the full line without its break.
    while (reader.next(line)) {
        ReadLine read { QByteArray(line.kept.data(), static_cast<int>(line.kept.size())),
            line.cut };
        std::string_view piece;
        while (reader.nextPiece(piece))
            read.whole.append(piece.data(), static_cast<int>(piece.size()));
        lines << read;
    }
    return lines;
}

// Sizes 1, 2 and 3 split a CRLF or a kept part across reads, 7 falls at uneven places, and 65536
// serves most texts in one read.
const std::size_t chunkSizes[] = { 1, 2, 3, 7, 65536 };

} // namespace

class TestLineRule : public QObject
{
    Q_OBJECT

private slots:
    void splitsLines_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("kept");
        QTest::addColumn<QByteArrayList>("lines");

        // kept is the size of each line's kept part; any bytes beyond it arrive as pieces.
        QTest::newRow("empty file has no lines") << QByteArray() << 8 << QByteArrayList {};
        QTest::newRow("last line without line break")
            << QByteArray("a\nb") << 8 << QByteArrayList { "a", "b" };
        QTest::newRow("LF") << QByteArray("a\nb\n") << 8 << QByteArrayList { "a", "b" };
        QTest::newRow("CRLF") << QByteArray("a\r\nb\r\n") << 8 << QByteArrayList { "a", "b" };
        QTest::newRow("one empty line") << QByteArray("\n") << 8 << QByteArrayList { "" };
        QTest::newRow("empty line at the end")
            << QByteArray("x\n\n") << 8 << QByteArrayList { "x", "" };
        // Only an LF ends a line. A CR inside a line or at the end of the file stays a byte of the
        // line, while a CR right before the LF belongs to the break, so "\r\r\n" leaves "\r".
        QTest::newRow("CR inside a line") << QByteArray("a\rb\n") << 8 << QByteArrayList { "a\rb" };
        QTest::newRow("CR at the end of the file")
            << QByteArray("a\r") << 8 << QByteArrayList { "a\r" };
        QTest::newRow("two CRs before LF") << QByteArray("\r\r\n") << 8 << QByteArrayList { "\r" };
        QTest::newRow("NUL bytes")
            << QByteArray("a\0b\n", 4) << 8 << QByteArrayList { QByteArray("a\0b", 3) };
        // A line of exactly kept bytes is not cut: "abcd" with kept 4. From 5 bytes on, as in
        // "abcde", it is.
        QTest::newRow("exactly kept, CRLF")
            << QByteArray("abcd\r\nz\n") << 4 << QByteArrayList { "abcd", "z" };
        QTest::newRow("exactly kept, LF")
            << QByteArray("abcd\nz") << 4 << QByteArrayList { "abcd", "z" };
        QTest::newRow("exactly kept, at the end")
            << QByteArray("abcd") << 4 << QByteArrayList { "abcd" };
        QTest::newRow("one byte over, CRLF")
            << QByteArray("abcde\r\nz\n") << 4 << QByteArrayList { "abcde", "z" };
        // The CR at the end of the file is a fifth byte of the line, so it goes over kept 4 and
        // counts as cut.
        QTest::newRow("one byte over is a CR at the end")
            << QByteArray("abcd\r") << 4 << QByteArrayList { "abcd\r" };
        QTest::newRow("long line with CRs inside")
            << QByteArray("abcdef\rgh\r\r\nxy\r\n") << 4 << QByteArrayList { "abcdef\rgh\r", "xy" };
        QTest::newRow("long last line without line break") << QByteArray("a\n")
                + QByteArray(100, 'q') << 4 << QByteArrayList { "a", QByteArray(100, 'q') };
        QTest::newRow("long lines in a row") << QByteArray(50, 'x') + "\r\n" + QByteArray(60, 'y')
                + "\n\n" << 8 << QByteArrayList { QByteArray(50, 'x'), QByteArray(60, 'y'), "" };
    }

    void splitsLines()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, kept);
        QFETCH(QByteArrayList, lines);

        // Every row runs with each chunk size; the result must not depend on where reads split the
        // text.
        for (std::size_t chunk : chunkSizes) {
            LineReader reader(serve(text, chunk), tarnwell::contract::outputLimitBytes,
                static_cast<std::size_t>(kept));
            const QList<ReadLine> read = readAll(reader);
            QVERIFY(!reader.failed());
            QVERIFY(!reader.overCap());
            QCOMPARE(read.size(), lines.size());
            for (int i = 0; i < lines.size(); ++i) {
                QCOMPARE(read[i].whole, lines[i]);
                // cut must be set exactly when the whole line is longer than kept.
                QCOMPARE(read[i].cut, lines[i].size() > kept);
            }
        }
    }

    void comparesLines_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<int>("kept");
        QTest::addColumn<int>("differingLine"); // 0: the same lines

        // LF against CRLF and a missing last break read as the same lines.
        QTest::newRow("same") << QByteArray("a\nb\n") << QByteArray("a\r\nb") << 8 << 0;
        QTest::newRow("extra empty line") << QByteArray("x\n") << QByteArray("x\n\n") << 8 << 2;
        // Blanks count: "a " and "a" differ.
        QTest::newRow("trailing blank") << QByteArray("a \n") << QByteArray("a\n") << 8 << 1;
        QTest::newRow("long lines alike, CRLF vs LF") << QByteArray(100, 'q') + "\r\nend\r\n"
                                                      << QByteArray(100, 'q') + "\nend" << 8 << 0;
        QTest::newRow("long lines differ in the last byte") << QByteArray(100, 'q') + "a\nend\n"
                                                            << QByteArray(100, 'q') + "b\nend\n"
                                                            << 8 << 1;
        QTest::newRow("long line one byte longer") << QByteArray(100, 'q') + "\n"
                                                   << QByteArray(101, 'q') + "\n"
                                                   << 8 << 1;
        QTest::newRow("long line vs a CR more") << QByteArray(100, 'q') + "\n"
                                                << QByteArray(100, 'q') + "\r\r\n"
                                                << 8 << 1;
        QTest::newRow("kept part alike, one line not cut")
            << QByteArray("abcdefgh\n") << QByteArray("abcdefghi\n") << 8 << 1;
        QTest::newRow("second long line differs")
            << QByteArray(30, 'a') + "\n" + QByteArray(30, 'b') + "\n"
            << QByteArray(30, 'a') + "\n" + QByteArray(29, 'b') + "c\n"
            << 8 << 2;
        // 3 << 20 = 3145728 bytes, run with the real keptLineBytes; the differing byte sits at the
        // end of the line, beyond the kept part.
        QTest::newRow("lines past the real kept size differ at the end")
            << QByteArray(3 << 20, 'z') + "1\n"
            << QByteArray(3 << 20, 'z') + "2\n"
            << static_cast<int>(keptLineBytes) << 1;
        QTest::newRow("lines past the real kept size alike")
            << QByteArray(3 << 20, 'z') + "\r\n"
            << QByteArray(3 << 20, 'z') << static_cast<int>(keptLineBytes) << 0;
    }

    void comparesLines()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(int, kept);
        QFETCH(int, differingLine);

        for (std::size_t chunk : chunkSizes) {
            if (first.size() > (1 << 20) && chunk < 65536)
                continue; // a byte at a time through megabytes proves nothing more
            // Both orders of the two sources must give the same answer.
            for (bool swapped : { false, true }) {
                LineReader a(serve(swapped ? second : first, chunk),
                    tarnwell::contract::outputLimitBytes, static_cast<std::size_t>(kept));
                LineReader b(serve(swapped ? first : second, chunk),
                    tarnwell::contract::outputLimitBytes, static_cast<std::size_t>(kept));
                FirstDifference difference;
                const Comparison result = compareLines(a, b, &difference);
                QCOMPARE(result, differingLine == 0 ? Comparison::Same : Comparison::Different);
                // Lines count from 1; 0 in the data stands for no difference, and then no line is
                // checked.
                if (differingLine != 0)
                    QCOMPARE(difference.line, static_cast<std::uint64_t>(differingLine));
            }
        }
    }

    void findsTheByteWhereLinesPart_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<int>("kept");
        QTest::addColumn<int>("differingLine");
        QTest::addColumn<qint64>("byte");

        // byte is the 0-based offset in the line where the two lines part. A line that is the
        // start of the other parts at its own end, so "ab" against "abc" gives 2.
        QTest::newRow("short lines part in the middle")
            << QByteArray("abc\n") << QByteArray("abd\n") << 8 << 1 << qint64(2);
        QTest::newRow("first byte")
            << QByteArray("abc\n") << QByteArray("xbc\n") << 8 << 1 << qint64(0);
        QTest::newRow("one line the start of the other")
            << QByteArray("ab\n") << QByteArray("abc\n") << 8 << 1 << qint64(2);
        QTest::newRow("trailing blank")
            << QByteArray("x\n") << QByteArray("x \n") << 8 << 1 << qint64(1);
        QTest::newRow("on a later line")
            << QByteArray("same\nabc\n") << QByteArray("same\nabx") << 8 << 2 << qint64(2);
        // The second lines are "cd" and "cx", so the offset 1 counts no break bytes.
        QTest::newRow("CRLF is the line break, not a byte")
            << QByteArray("ab\r\ncd\r\n") << QByteArray("ab\ncx\n") << 8 << 2 << qint64(1);
        QTest::newRow("CRLF against a longer line")
            << QByteArray("ab\r\n") << QByteArray("abc\n") << 8 << 1 << qint64(2);
        QTest::newRow("lone CR is a byte of the line")
            << QByteArray("a\rb\n") << QByteArray("a\nb\n") << 8 << 1 << qint64(1);
        QTest::newRow("CR at the end of the file")
            << QByteArray("a\r") << QByteArray("a\r\n") << 8 << 1 << qint64(1);
        QTest::newRow("two CRs before LF keep one")
            << QByteArray("a\r\r\n") << QByteArray("a\n") << 8 << 1 << qint64(1);
        // A line missing from one source parts at byte 0.
        QTest::newRow("no such line in one source")
            << QByteArray("a\n") << QByteArray("a\nbc\n") << 8 << 2 << qint64(0);
        QTest::newRow("extra empty line")
            << QByteArray("x\n") << QByteArray("x\n\n") << 8 << 2 << qint64(0);
        QTest::newRow("empty line against text")
            << QByteArray("\n") << QByteArray("a\n") << 8 << 1 << qint64(0);
        // Neither text has a line break: each is a single 30-byte last line, and they part at
        // offset 3, inside the first 8 kept bytes.
        QTest::newRow("long lines part inside the kept part")
            << QByteArray(30, 'q') << QByteArray("qqqX") + QByteArray(26, 'q') << 8 << 1
            << qint64(3);
        QTest::newRow("kept part alike, one line not cut")
            << QByteArray("abcdefgh\n") << QByteArray("abcdefghi\n") << 8 << 1 << qint64(8);
        // Eight 'q' then 'a' or 'b': the lines part at the first byte past the kept part, offset
        // 8.
        QTest::newRow("long lines part at the first byte past the kept part")
            << QByteArray(8, 'q') + "a" + QByteArray(20, 'q') + "\n"
            << QByteArray(8, 'q') + "b" + QByteArray(20, 'q') + "\n"
            << 8 << 1 << qint64(8);
        QTest::newRow("long lines part far past the kept part") << QByteArray(100, 'q') + "a\nend\n"
                                                                << QByteArray(100, 'q') + "b\nend\n"
                                                                << 8 << 1 << qint64(100);
        QTest::newRow("long line one byte longer") << QByteArray(100, 'q') + "\n"
                                                   << QByteArray(101, 'q') + "\n"
                                                   << 8 << 1 << qint64(100);
        // The CRLF line ends after 50 bytes while the other goes on with 'y', so they part at 50.
        QTest::newRow("long line with CRLF against one going on") << QByteArray(50, 'x')
                + "\r\n" << QByteArray(50, 'x') + "y\n" << 8 << 1 << qint64(50);
        QTest::newRow("long line against a CR more") << QByteArray(100, 'q') + "\n"
                                                     << QByteArray(100, 'q') + "\r\r\n"
                                                     << 8 << 1 << qint64(100);
        QTest::newRow("lone CR inside a long line") << QByteArray(20, 'q') + "\rz\n"
                                                    << QByteArray(20, 'q') + "z\n"
                                                    << 8 << 1 << qint64(20);
        QTest::newRow("second long line")
            << QByteArray(30, 'a') + "\n" + QByteArray(30, 'b') + "\n"
            << QByteArray(30, 'a') + "\r\n" + QByteArray(29, 'b') + "c\n"
            << 8 << 2 << qint64(29);
        // The lines part at offset 3145728, past the real kept size.
        QTest::newRow("lines past the real kept size")
            << QByteArray(3 << 20, 'z') + "1\n"
            << QByteArray(3 << 20, 'z') + "2\n"
            << static_cast<int>(keptLineBytes) << 1 << qint64(3 << 20);
    }

    // Where the differing lines part is counted in bytes of the line, its
    // break left out, however long the line and however it arrives.
    void findsTheByteWhereLinesPart()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(int, kept);
        QFETCH(int, differingLine);
        QFETCH(qint64, byte);

        for (std::size_t chunk : chunkSizes) {
            if (first.size() > (1 << 20) && chunk < 65536)
                continue;
            for (bool swapped : { false, true }) {
                LineReader a(serve(swapped ? second : first, chunk),
                    tarnwell::contract::outputLimitBytes, static_cast<std::size_t>(kept));
                LineReader b(serve(swapped ? first : second, chunk),
                    tarnwell::contract::outputLimitBytes, static_cast<std::size_t>(kept));
                FirstDifference difference;
                QCOMPARE(compareLines(a, b, &difference), Comparison::Different);
                QCOMPARE(difference.line, static_cast<std::uint64_t>(differingLine));
                QCOMPARE(difference.byte, static_cast<std::uint64_t>(byte));
            }
        }
    }

    void showsTheStartOfDifferingLines()
    {
        // The two sources are served in chunks of 3 and 5 bytes, with a cap of 1000 bytes and a
        // kept size of 8.
        LineReader a(serve(QByteArray("same\n") + QByteArray(40, 'x') + "1\n", 3), 1000, 8);
        LineReader b(serve(QByteArray("same\n") + QByteArray(40, 'x') + "2\n", 5), 1000, 8);
        FirstDifference difference;
        QCOMPARE(compareLines(a, b, &difference, 10), Comparison::Different);
        QCOMPARE(difference.line, std::uint64_t(2));
        // firstStart and secondStart hold only the first 8 bytes of the differing lines, the kept
        // size, not all 41 bytes.
        QCOMPARE(difference.firstStart, std::string(8, 'x'));
        QCOMPARE(difference.secondStart, std::string(8, 'x'));
        QVERIFY(difference.firstLonger);

        // When one source runs out of lines, firstHasLine is false and secondStart holds the line
        // the other source still has.
        LineReader c(serve("a\n", 1), 1000, 8);
        LineReader d(serve("a\nb\n", 1), 1000, 8);
        QCOMPARE(compareLines(c, d, &difference), Comparison::Different);
        QVERIFY(!difference.firstHasLine);
        QVERIFY(difference.secondHasLine);
        QCOMPARE(difference.secondStart, std::string("b"));
    }

    void readsAtMostTheCap_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("overCap");

        // The cap is 100 bytes here: a 100-byte text is within it, 101 bytes are over it.
        QTest::newRow("below the cap") << 99 << false;
        QTest::newRow("exactly the cap") << 100 << false;
        QTest::newRow("one byte over") << 101 << true;
        QTest::newRow("far over") << 100000 << true;
    }

    void readsAtMostTheCap()
    {
        QFETCH(int, size);
        QFETCH(bool, overCap);

        // Byte 10 becomes a line feed, so the text holds at least two lines.
        const QByteArray text = QByteArray(size, 'a').replace(10, 1, "\n");
        std::uint64_t served = 0;
        LineReader reader(serve(text, 4096, &served), 100, 8);
        readAll(reader);
        QCOMPARE(reader.overCap(), overCap);
        // At most 101 bytes: the reader may read one byte past the cap to tell exactly 100 from
        // over it, and no further.
        QVERIFY(served <= 101);
        LineReader first(serve(text, 4096), 100, 8);
        LineReader second(serve(text, 4096), 100, 8);
        // compareLines answers Failed, not Same, exactly when a source goes over the cap.
        QCOMPARE(compareLines(first, second) == Comparison::Failed, overCap);
    }

    void anEndlessLineStaysInBoundedMemory()
    {
        // 64 MiB of one line from each side: the buffers never hold more than a kept part and a
        // block.
        LineReader first(endless('y'), tarnwell::contract::outputLimitBytes);
        LineReader second(endless('y'), tarnwell::contract::outputLimitBytes);
        // Both sources are endless, so the comparison can only end at the cap, as Failed.
        QCOMPARE(compareLines(first, second), Comparison::Failed);
        QVERIFY(first.overCap());
        // The reader stops at exactly outputLimitBytes.
        QCOMPARE(
            first.bytesRead(), static_cast<std::uint64_t>(tarnwell::contract::outputLimitBytes));
        QVERIFY(first.bufferBytes() <= keptLineBytes + 2 + readBlockBytes);
        QVERIFY(second.bufferBytes() <= keptLineBytes + 2 + readBlockBytes);
    }

    void aFailingSourceFails()
    {
        // A read that returns -1 makes next return false at once with failed() true, unlike an
        // empty source, where failed() stays false.
        LineReader reader([](char *, std::size_t) -> std::ptrdiff_t { return -1; }, 100);
        Line line;
        QVERIFY(!reader.next(line));
        QVERIFY(reader.failed());
    }
};

QTEST_GUILESS_MAIN(TestLineRule)
#include "tst_linerule.moc"
