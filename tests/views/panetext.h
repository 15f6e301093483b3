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
enum ViewCode { NoView, SourceCodeView, TestInputView, CorrectOutputView, YourResultView };
