#include "judge/commandline.h"

#include <QRegularExpression>

namespace {

bool hasControlCharacter(const QString &text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

bool hasAnyOf(const QString &text, const QString &characters)
{
    for (const QChar c : characters) {
        if (text.contains(c))
            return true;
    }
    return false;
}

} // namespace

namespace CommandLine {

QString quoted(const QString &word)
{
    return QLatin1Char('"') + word + QLatin1Char('"');
}

bool canCarryName(const QString &name)
{
    return !hasControlCharacter(name) && !hasAnyOf(name, QStringLiteral("\"%"));
}

// Flags become compiler arguments and nothing else, so nothing that the
// interpreter would read as an operator may stand in them.
bool canCarryFlags(const QString &flags)
{
    return !hasControlCharacter(flags) && !hasAnyOf(flags, QStringLiteral("&|<>^%\""));
}

QString quotedFlags(const QString &flags)
{
    QStringList words = flags.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (QString &word : words)
        word = quoted(word);
    return words.join(QLatin1Char(' '));
}

} // namespace CommandLine
