#pragma once

#include <QString>
#include <QStringList>

// The rules of the package format's default output validator, as its
// arguments set them: tokens separated by white space, compared without
// regard to letter case or the kind and amount of white space unless
// case_sensitive or space_change_sensitive says otherwise, and answer
// tokens that are numbers compared within a tolerance when one is given.
struct TokenRules
{
    bool caseSensitive = false;
    bool spaceChangeSensitive = false;
    double absoluteTolerance = -1; // below 0: not given
    double relativeTolerance = -1;

    bool tolerant() const { return absoluteTolerance >= 0 || relativeTolerance >= 0; }
};

// Reads the default validator's arguments into rules. An argument it does
// not know, a tolerance without a number after it, or a tolerance given
// twice is refused: the reason names it; empty when all is well.
QString parseTokenRules(const QStringList &arguments, TokenRules &rules);

// Whether text is a number as the format writes one: decimal, an optional
// sign, digits with at most one point, an optional exponent (no "inf", no
// "nan", no hexadecimal). value is set when it is.
bool parseFormatNumber(const char *begin, const char *end, double &value);
