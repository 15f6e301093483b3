#include "views/numberedtext.h"

#include <QBrush>
#include <QColor>
#include <QIODevice>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QVector>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

const qint64 blockSize = 1 << 20;

// A file up to these shows whole; a longer one in excerpts of these lines.
const qint64 wholeFileBytes = 2 << 20;
const int wholeFileLines = 50000;
const int headLines = 2000;
const int aroundDifference = 1000;
const int tailLines = 2000;

// A line longer than this shows its first, last and differing bytes only:
// one paragraph of megabytes would take the layout seconds.
const qint64 longLineBytes = 10000;
const qint64 longLineHead = 4000;
const qint64 longLineTail = 2000;
const qint64 aroundDifferingByte = 1000;

// Reads a file in blocks as the comparison sees it: a carriage return before
// a line feed dropped, and a line feed after a last line that has none, so
// two files hold the same lines exactly when these bytes are the same.
class ComparedBytes
{
public:
    explicit ComparedBytes(QIODevice &file)
        : file(file)
    {
    }

    // The bytes not yet taken; empty only at the end.
    const char *data() const { return out.constData() + taken; }
    qint64 size()
    {
        if (taken == out.size())
            fill();
        return out.size() - taken;
    }
    void take(qint64 count) { taken += count; }

private:
    void fill()
    {
        out.clear();
        taken = 0;
        while (out.isEmpty() && !ended) {
            const QByteArray raw = file.read(blockSize);
            if (raw.isEmpty()) {
                ended = true;
                if (pendingReturn)
                    out += '\r';
                if (any && (out.isEmpty() ? last : out.back()) != '\n')
                    out += '\n';
                break;
            }
            normalize(raw);
        }
    }

    void normalize(const QByteArray &raw)
    {
        const char *at = raw.constData();
        const char *const end = at + raw.size();
        if (pendingReturn) {
            if (*at != '\n')
                out += '\r';
            pendingReturn = false;
        }
        while (at < end) {
            const auto *cr = static_cast<const char *>(std::memchr(at, '\r', size_t(end - at)));
            const char *runEnd = cr ? cr : end;
            out.append(at, int(runEnd - at));
            if (!cr)
                break;
            if (cr + 1 == end)
                pendingReturn = true;
            else if (cr[1] != '\n')
                out += '\r';
            at = cr + 1;
        }
        any = true;
        if (!out.isEmpty())
            last = out.back();
    }

    QIODevice &file;
    QByteArray out;
    qint64 taken = 0;
    bool pendingReturn = false;
    bool ended = false;
    bool any = false;
    char last = '\n';
};

// The document would take these for paragraph or frame breaks and so shift
// every number below them; NUL and the other control bytes are shown as their
// control pictures rather than vanish.
void appendShownBytes(QString &text, const QByteArray &bytes)
{
    const QString decoded = QString::fromUtf8(bytes.constData(), bytes.size());
    const int from = text.size();
    text += decoded;
    QChar *shown = text.data() + from;
    for (int i = 0; i < decoded.size(); ++i) {
        const ushort code = shown[i].unicode();
        if (code < 0x20 && code != '\t')
            shown[i] = QChar(ushort(0x2400 + code));
        else if (code == QChar::ParagraphSeparator || code == 0xfdd0 || code == 0xfdd1)
            shown[i] = QChar(QChar::ReplacementCharacter);
    }
}

QString leftOutBytes(qint64 count)
{
    return QStringLiteral(" [\u2026 %1 bytes of this line left out \u2026] ").arg(count);
}

// Collects the shown bytes of one line as it streams past: all of a short
// line; of a long one its head, its tail and the bytes around `focus`.
class LineKeeper
{
public:
    void start(qint64 focusByte)
    {
        head.clear();
        around.clear();
        tail.clear();
        length = 0;
        focus = focusByte;
        aroundFrom = std::max<qint64>(0, focus - aroundDifferingByte);
    }

    void add(const char *data, qint64 count)
    {
        if (length < longLineBytes + 1)
            head.append(data, int(std::min(count, longLineBytes + 1 - length)));
        if (focus >= 0) {
            const qint64 from = std::max(length, aroundFrom);
            const qint64 to = std::min(length + count, focus + aroundDifferingByte);
            if (from < to)
                around.append(data + (from - length), int(to - from));
        }
        const qint64 keep = std::min(count, longLineTail + 1);
        tail.append(data + count - keep, int(keep));
        if (tail.size() > 2 * (longLineTail + 1))
            tail.remove(0, int(tail.size() - (longLineTail + 1)));
        length += count;
    }

    // Where in `text` the focus byte went in the last finish(); -1 if nowhere.
    int focusAt = -1;

    // The line ends at a line feed (`atLineFeed`) or at the end of the file.
    void finish(bool atLineFeed, QString &text)
    {
        focusAt = -1;
        if (atLineFeed && length > 0 && tail.endsWith('\r')) {
            --length;
            tail.chop(1);
            head.truncate(int(std::min<qint64>(head.size(), length)));
            const qint64 aroundEnd = aroundFrom + around.size();
            if (aroundEnd > length)
                around.chop(int(aroundEnd - length));
        }
        if (length <= longLineBytes) {
            if (focus >= 0 && focus < head.size())
                focusAt = text.size() + QString::fromUtf8(head.left(int(focus))).size();
            appendShownBytes(text, head);
            return;
        }
        struct Piece
        {
            qint64 from;
            QByteArray bytes;
        };
        QVector<Piece> pieces { { 0, head.left(int(longLineHead)) } };
        if (focus >= 0 && !around.isEmpty())
            pieces.append({ aroundFrom, around });
        const QByteArray last = tail.right(int(longLineTail));
        pieces.append({ length - last.size(), last });
        std::sort(pieces.begin(), pieces.end(),
            [](const Piece &a, const Piece &b) { return a.from < b.from; });

        qint64 shownTo = 0;
        for (const Piece &piece : qAsConst(pieces)) {
            const qint64 end = piece.from + piece.bytes.size();
            if (end <= shownTo)
                continue;
            if (piece.from > shownTo)
                text += leftOutBytes(piece.from - shownTo);
            const qint64 from = std::max(shownTo, piece.from);
            const QByteArray shown = piece.bytes.mid(int(from - piece.from));
            if (focus >= from && focus < end)
                focusAt = text.size() + QString::fromUtf8(shown.left(int(focus - from))).size();
            appendShownBytes(text, shown);
            shownTo = end;
        }
    }

private:
    QByteArray head;
    QByteArray around;
    QByteArray tail;
    qint64 length = 0;
    qint64 focus = -1;
    qint64 aroundFrom = 0;
};

struct FileShape
{
    qint64 bytes = 0;
    int lines = 0;
};

FileShape shapeOf(QIODevice &file)
{
    FileShape shape;
    char lastByte = '\n';
    QByteArray block;
    while (!(block = file.read(blockSize)).isEmpty()) {
        shape.bytes += block.size();
        shape.lines += int(std::count(block.cbegin(), block.cend(), '\n'));
        lastByte = block.back();
    }
    if (lastByte != '\n')
        ++shape.lines;
    return shape;
}

QTextCharFormat markerFormat()
{
    QColor black;
    black.setNamedColor(QStringLiteral("black"));
    QTextCharFormat format;
    format.setForeground(QBrush(black, Qt::SolidPattern));
    return format;
}

// The display text of a file, with the paragraphs that hold a marker.
class Display
{
public:
    Display(const QString &path, const NumberedText::Marks &marks, const FileShape &shape)
        : path(path)
        , marks(marks)
        , lines(shape.lines)
        , whole(shape.bytes <= wholeFileBytes && shape.lines <= wholeFileLines)
    {
        if (marks.line > 0)
            marker = NumberedText::differenceMarker(marks.line);
    }

    bool keeps(int line) const
    {
        return whole || line <= headLines || line > lines - tailLines
            || (marks.line > 0 && std::abs(line - marks.line) <= aroundDifference);
    }

    void read(QIODevice &file)
    {
        int line = 1;
        bool kept = keeps(line);
        startLine(line, kept);
        qint64 inLine = 0;
        QByteArray block;
        while (!(block = file.read(blockSize)).isEmpty()) {
            const char *at = block.constData();
            const char *const end = at + block.size();
            while (at < end) {
                const auto *lf = static_cast<const char *>(std::memchr(at, '\n', size_t(end - at)));
                const char *pieceEnd = lf ? lf : end;
                if (kept)
                    keeper.add(at, pieceEnd - at);
                inLine += pieceEnd - at;
                if (!lf)
                    break;
                if (kept)
                    endLine(true);
                kept = keeps(++line);
                startLine(line, kept);
                inLine = 0;
                at = lf + 1;
            }
        }
        if (inLine > 0 && kept)
            endLine(false);
    }

    void finish()
    {
        if (marks.line > lines) {
            addMarker(marker);
            addMarker(marker);
        }
        if (marks.line == NumberedText::NoDifference) {
            markers.append({ paragraphs, NumberedText::noDifferenceMarker().size() });
            text += NumberedText::noDifferenceMarker();
        }
        text += QLatin1Char(' ');
    }

    QString text;
    struct Marker
    {
        int paragraph;
        int length;
    };
    QVector<Marker> markers;
    // The differing line from its first differing character on.
    struct Highlight
    {
        int paragraph = -1;
        int column = 0;
    } highlight;

private:
    void startLine(int line, bool kept)
    {
        current = line;
        if (kept)
            keeper.start(line == marks.line ? marks.byte : -1);
    }

    void endLine(bool atLineFeed)
    {
        if (current > lastShown + 1) {
            text += QStringLiteral("[\u2026 lines %1 to %2 left out (%3 lines); the whole file "
                                   "is %4 \u2026]\n")
                        .arg(lastShown + 1)
                        .arg(current - 1)
                        .arg(current - 1 - lastShown)
                        .arg(path);
            ++paragraphs;
        }
        if (current == marks.line)
            addMarker(marker);
        text += number.setNum(qint64(current), 10);
        text += QLatin1String(":\t");
        const int lineStart = text.size() - number.size() - 2;
        keeper.finish(atLineFeed, text);
        if (current == marks.line && keeper.focusAt >= 0)
            highlight = { paragraphs, keeper.focusAt - lineStart };
        text += QLatin1Char('\n');
        ++paragraphs;
        if (current == marks.line)
            addMarker(marker);
        lastShown = current;
    }

    void addMarker(const QString &shown)
    {
        markers.append({ paragraphs, shown.size() });
        text += shown + QLatin1Char('\n');
        ++paragraphs;
    }

    QString path;
    NumberedText::Marks marks;
    QString marker;
    int lines;
    bool whole;
    LineKeeper keeper;
    QString number;
    int current = 0;
    int lastShown = 0;
    int paragraphs = 0;
};

QTextCharFormat differenceFormat()
{
    QTextCharFormat format;
    format.setBackground(QColor(255, 214, 102));
    return format;
}

} // namespace

namespace NumberedText {

Marks firstDifference(QIODevice &expected, QIODevice &result)
{
    ComparedBytes left(expected);
    ComparedBytes right(result);
    int line = 1;
    qint64 inLine = 0;
    for (;;) {
        const qint64 common = std::min(left.size(), right.size());
        if (common == 0)
            return left.size() == right.size() ? Marks { NoDifference, 0 } : Marks { line, inLine };
        const char *const a = left.data();
        const auto parted = std::mismatch(a, a + common, right.data());
        for (const char *at = a; at < parted.first;) {
            const auto *lf
                = static_cast<const char *>(std::memchr(at, '\n', size_t(parted.first - at)));
            if (!lf) {
                inLine += parted.first - at;
                break;
            }
            ++line;
            inLine = 0;
            at = lf + 1;
        }
        if (parted.first != a + common)
            return { line, inLine };
        left.take(common);
        right.take(common);
    }
}

QString differenceMarker(int line)
{
    return QStringLiteral("--- Difference Found at Line ") + QString::number(line, 10)
        + QStringLiteral(" ---");
}

QString noDifferenceMarker()
{
    return QStringLiteral("--- No Difference Found ---");
}

// The document takes the whole text, markers included, in one edit: its
// layout then starts afresh and lazily. A marker formatted after the text had
// been laid out would make the layout catch up to it first.
void show(QTextBrowser *pane, QIODevice &file, const QString &path, const Marks &marks)
{
    const qint64 start = file.pos();
    const FileShape shape = shapeOf(file);
    file.seek(start);
    Display display(path, marks, shape);
    display.read(file);
    display.finish();

    QTextDocument *document = pane->document();
    QTextCursor edit(document);
    edit.beginEditBlock();
    document->setPlainText(display.text);
    for (const Display::Marker &marker : qAsConst(display.markers)) {
        const QTextBlock block = document->findBlockByNumber(marker.paragraph);
        QTextCursor cursor(block);
        cursor.setPosition(block.position() + marker.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(markerFormat());
    }
    if (display.highlight.paragraph >= 0) {
        const QTextBlock block = document->findBlockByNumber(display.highlight.paragraph);
        QTextCursor cursor(block);
        cursor.setPosition(block.position() + display.highlight.column);
        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(differenceFormat());
    }
    edit.endEditBlock();
}

} // namespace NumberedText
