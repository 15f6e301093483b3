#pragma once

#include <QString>
#include <QVector>
#include <QtTest>

// Names and outputs from outside that would steer a terminal (clear it,
// move its cursor, hide the lines before them), and how tarnwell-judge
// spells them wherever it prints or writes them.
struct HostileText
{
    const char *row;
    QString raw;
    QString spelled; // on one line: a name, a table's or a CSV's cell
};

inline QVector<HostileText> hostileTexts()
{
    return {
        { "clear screen and home", QStringLiteral("x\x1b[2J\x1b[Hy"),
            QStringLiteral("x\\x1b[2J\\x1b[Hy") },
        { "carriage return", QStringLiteral("ann\rbob"), QStringLiteral("ann\\rbob") },
        { "C1 control sequence", QStringLiteral("a") + QChar(0x9b) + QStringLiteral("2Jb"),
            QStringLiteral("a\\x9b2Jb") },
        { "bell and delete", QStringLiteral("a\x07\x7f") + QStringLiteral("b"),
            QStringLiteral("a\\x07\\x7fb") },
        { "line feed", QStringLiteral("a\nb"), QStringLiteral("a\\x0ab") },
        { "tab", QStringLiteral("a\tb"), QStringLiteral("a\\x09b") },
    };
}

// The rows of a _data() table: raw and spelled, for every hostile text a
// keep() accepts.
template <typename Keep> void addHostileRows(Keep keep)
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("spelled");
    for (const HostileText &text : hostileTexts()) {
        if (keep(text))
            QTest::newRow(text.row) << text.raw << text.spelled;
    }
}

inline void addHostileRows()
{
    addHostileRows([](const HostileText &) { return true; });
}

// The first control character in text, other than those kept (line feeds,
// for a text of lines), or an empty string.
inline QString controlCharacterIn(const QString &text, const QString &kept = QStringLiteral("\n"))
{
    for (const QChar c : text) {
        const ushort code = c.unicode();
        if ((code < 0x20 || (code >= 0x7f && code <= 0x9f)) && !kept.contains(c))
            return QStringLiteral("U+%1").arg(code, 4, 16, QLatin1Char('0'));
    }
    return QString();
}
