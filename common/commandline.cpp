#include "common/commandline.h"

namespace {

// Quoting keeps blanks in a name; these it cannot keep: the quote ends it,
// % expands a variable inside quotes too, and the rest are operators or
// the escape wherever a quote is lost.
const QString operatorCharacters = QStringLiteral("\"%^<>|&");

bool hasControlCharacter(const QString &text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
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

bool canCarryName(const QString &name)
{
    return !name.isEmpty() && !hasControlCharacter(name) && !hasAnyOf(name, operatorCharacters);
}

QString refusedCharacters()
{
    return QStringLiteral("\" % ^ < > | & or a control character (a line break, say)");
}

// Flags become compiler arguments and nothing else, so nothing that the
// interpreter would read as an operator may stand in them.
bool canCarryFlags(const QString &flags)
{
    return !hasControlCharacter(flags) && !hasAnyOf(flags, operatorCharacters);
}

QString quoted(const QString &word)
{
    return QLatin1Char('"') + word + QLatin1Char('"');
}

} // namespace CommandLine
