#include "views/numberedtext.h"

#include <QBrush>
#include <QColor>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cstring>

FileLines::FileLines(const QByteArray &content)
    : bytes(content)
{
    const char *const start = bytes.constData();
    const char *const end = start + bytes.size();
    spans.reserve(int(std::count(start, end, '\n')) + 1);

    const char *line = start;
    while (line < end) {
        const auto *newline
            = static_cast<const char *>(std::memchr(line, '\n', size_t(end - line)));
        const char *lineEnd = newline ? newline : end;
        int length = int(lineEnd - line);
        if (newline && length > 0 && line[length - 1] == '\r')
            --length;
        spans.append({ int(line - start), length });
        line = newline ? newline + 1 : end;
    }
}

bool FileLines::sameLine(int index, const FileLines &other) const
{
    return length(index) == other.length(index)
        && std::memcmp(data(index), other.data(index), size_t(length(index))) == 0;
}

namespace {

// The document would take these for paragraph or frame breaks and so shift
// every number below them; NUL and the other control bytes are shown as their
// control pictures rather than vanish.
void appendShownLine(QString &text, const char *data, int length)
{
    const QString decoded = QString::fromUtf8(data, length);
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

QTextCharFormat markerFormat()
{
    QColor black;
    black.setNamedColor(QStringLiteral("black"));
    QTextCharFormat format;
    format.setForeground(QBrush(black, Qt::SolidPattern));
    return format;
}

void formatMarker(QTextDocument *document, int blockNumber, int length)
{
    const QTextBlock block = document->findBlockByNumber(blockNumber);
    QTextCursor cursor(block);
    cursor.setPosition(block.position() + length, QTextCursor::KeepAnchor);
    cursor.setCharFormat(markerFormat());
}

} // namespace

namespace NumberedText {

int firstDifference(const FileLines &expected, const FileLines &result)
{
    const int common = std::min(expected.count(), result.count());
    for (int i = 0; i < common; ++i) {
        if (!expected.sameLine(i, result))
            return i + 1;
    }
    return expected.count() == result.count() ? NoDifference : common + 1;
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

QString displayText(const FileLines &lines, int marks)
{
    const QString marker = marks > 0 ? differenceMarker(marks) + QLatin1Char('\n') : QString();
    QString text;
    text.reserve(lines.count() * 12 + 2 * marker.size() + 32);
    QString number;
    for (int i = 0; i < lines.count(); ++i) {
        const bool marked = i + 1 == marks;
        if (marked)
            text += marker;
        text += number.setNum(qint64(i) + 1, 10);
        text += QLatin1String(":\t");
        appendShownLine(text, lines.data(i), lines.length(i));
        text += QLatin1Char('\n');
        if (marked)
            text += marker;
    }
    if (marks > lines.count())
        text += marker + marker;
    if (marks == NoDifference)
        text += noDifferenceMarker();
    text += QLatin1Char(' ');
    return text;
}

// The document takes the whole text, markers included, in one edit: its
// layout then starts afresh and lazily. A marker formatted after the text had
// been laid out would make the layout catch up to it first, which for a
// marker near the end of a long file takes far longer than the text itself.
void show(QTextBrowser *pane, const FileLines &lines, int marks)
{
    QTextDocument *document = pane->document();
    QTextCursor edit(document);
    edit.beginEditBlock();
    document->setPlainText(displayText(lines, marks));
    if (marks > lines.count()) {
        const int length = differenceMarker(marks).size();
        formatMarker(document, lines.count(), length);
        formatMarker(document, lines.count() + 1, length);
    } else if (marks > 0) {
        const int length = differenceMarker(marks).size();
        formatMarker(document, marks - 1, length);
        formatMarker(document, marks + 1, length);
    } else if (marks == NoDifference) {
        formatMarker(document, lines.count(), noDifferenceMarker().size());
    }
    edit.endEditBlock();
}

} // namespace NumberedText
