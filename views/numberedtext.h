#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

class QTextBrowser;

// A file's lines the way the judge's comparison takes them: the raw bytes
// split at each line feed, one carriage return before it dropped, and a last
// line without a line break still a line. So "a\nb" and "a\r\nb\r\n" hold
// the same two lines, and "a\n" and "a\n\n" do not.
class FileLines
{
public:
    FileLines() = default;
    explicit FileLines(const QByteArray &bytes);

    int count() const { return spans.size(); }
    const char *data(int index) const { return bytes.constData() + spans.at(index).begin; }
    int length(int index) const { return spans.at(index).length; }
    bool sameLine(int index, const FileLines &other) const;

private:
    struct Span
    {
        int begin;
        int length;
    };

    QByteArray bytes;
    QVector<Span> spans;
};

// The numbered display of a pane: one paragraph a line, its number from 1,
// ":\t" and the line, then one paragraph holding a single space. Compare's
// markers are paragraphs of the same text, so they are built with it.
namespace NumberedText {

// What a display marks: nothing, no difference, or the first differing line (from 1).
enum Marks : int { Unmarked = -1, NoDifference = 0 };

int firstDifference(const FileLines &expected, const FileLines &result);

QString differenceMarker(int line);
QString noDifferenceMarker();
QString displayText(const FileLines &lines, int marks);

void show(QTextBrowser *pane, const FileLines &lines, int marks);

} // namespace NumberedText
