#pragma once

#include <QBrush>
#include <QStringList>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCharFormat>
#include <QTextDocument>

// The paragraphs a pane shows, one string each.
inline QStringList paragraphs(const QTextBrowser *pane)
{
    QStringList texts;
    for (QTextBlock block = pane->document()->begin(); block.isValid(); block = block.next())
        texts << block.text();
    return texts;
}

// Every character format used in a pane, in document order.
inline QList<QTextCharFormat> formatsOf(const QTextBrowser *pane)
{
    QList<QTextCharFormat> formats;
    for (QTextBlock block = pane->document()->begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment)
            formats << fragment.fragment().charFormat();
    }
    return formats;
}

// The marker format: a solid black foreground and nothing else.
inline bool isMarkerFormat(const QTextCharFormat &format)
{
    return format.properties().size() == 1 && format.foreground().style() == Qt::SolidPattern
        && format.foreground().color() == QColor(Qt::black);
}

// The items of both view selectors.
enum ViewCode {
    NoView,
    SourceCodeView,
    TestInputView,
    CorrectOutputView,
    YourResultView,
    StatementView
};

// Outputs up to the cap, in both shapes: many short lines (55 bytes each,
// the changed one from 1 reading "changed"), and one line of 64 MiB (the
// byte at `changedAt` a 'Z').
inline QByteArray manyShortLines(int count, int changedLine = 0)
{
    QByteArray content;
    content.reserve(count * 55);
    for (int i = 1; i <= count; ++i) {
        const QByteArray line = i == changedLine ? QByteArray("changed")
                                                 : "value " + QByteArray::number(i) + " of the run";
        content += line.leftJustified(54, '.') + '\n';
    }
    return content;
}

inline QByteArray oneLongLine(int changedAt = -1)
{
    QByteArray content(64 * 1024 * 1024, 'a');
    content.replace(0, 5, "begin");
    content.replace(content.size() - 3, 3, "end");
    if (changedAt >= 0)
        content[changedAt] = 'Z';
    return content;
}
