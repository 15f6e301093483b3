#include "problems/tokenrules.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The format's grammar: sign? (digits* "." digits+ | digits+ "." | digits+)
// ([Ee] sign? digits+)?
bool matchesNumberGrammar(const char *begin, const char *end, const char *&exponent)
{
    const char *at = begin;
    if (at != end && (*at == '+' || *at == '-'))
        ++at;
    int before = 0;
    while (at != end && isDigit(*at))
        ++at, ++before;
    int after = 0;
    if (at != end && *at == '.') {
        ++at;
        while (at != end && isDigit(*at))
            ++at, ++after;
    }
    if (before == 0 && after == 0)
        return false;
    exponent = end;
    if (at != end && (*at == 'e' || *at == 'E')) {
        exponent = at;
        ++at;
        if (at != end && (*at == '+' || *at == '-'))
            ++at;
        int digits = 0;
        while (at != end && isDigit(*at))
            ++at, ++digits;
        if (digits == 0)
            return false;
    }
    return at == end;
}

} // namespace

bool parseFormatNumber(const char *begin, const char *end, double &value)
{
    const char *exponent = end;
    if (!matchesNumberGrammar(begin, end, exponent))
        return false;
    const bool negative = *begin == '-';
    // from_chars takes no "+", and reads the same whatever the C locale says.
    const char *from = *begin == '+' ? begin + 1 : begin;
    const std::from_chars_result parsed = std::from_chars(from, end, value);
    if (parsed.ec == std::errc::result_out_of_range) {
        const bool tiny = exponent != end && exponent + 1 != end && exponent[1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        if (negative)
            value = -value;
        return true;
    }
    return parsed.ec == std::errc() && parsed.ptr == end;
}

QString parseTokenRules(const QStringList &arguments, TokenRules &rules)
{
    rules = TokenRules();
    bool plainGiven = false;
    bool specificGiven = false;
    for (int index = 0; index < arguments.size(); ++index) {
        const QString &argument = arguments.at(index);
        if (argument == QLatin1String("case_sensitive")) {
            rules.caseSensitive = true;
            continue;
        }
        if (argument == QLatin1String("space_change_sensitive")) {
            rules.spaceChangeSensitive = true;
            continue;
        }
        const bool plain = argument == QLatin1String("float_tolerance");
        const bool absolute = argument == QLatin1String("float_absolute_tolerance");
        const bool relative = argument == QLatin1String("float_relative_tolerance");
        if (!plain && !absolute && !relative) {
            return QStringLiteral("the output validator flag \"%1\" is not one the default "
                                  "validator knows (case_sensitive, space_change_sensitive, "
                                  "float_tolerance, float_absolute_tolerance, "
                                  "float_relative_tolerance)")
                .arg(argument);
        }
        double tolerance = 0;
        const QByteArray number
            = index + 1 < arguments.size() ? arguments.at(index + 1).toLatin1() : QByteArray();
        if (number.isEmpty()
            || !parseFormatNumber(number.constData(), number.constData() + number.size(), tolerance)
            || !std::isfinite(tolerance) || tolerance < 0) {
            return QStringLiteral("the output validator flag \"%1\" needs a number of at least 0 "
                                  "after it")
                .arg(argument);
        }
        ++index;
        const bool twice = plain ? plainGiven || specificGiven
                                 : plainGiven
                || (absolute ? rules.absoluteTolerance >= 0 : rules.relativeTolerance >= 0);
        if (twice) {
            return QStringLiteral("the output validator flag \"%1\" gives a tolerance that is "
                                  "already given; each may be given once, and float_tolerance "
                                  "not beside the other two")
                .arg(argument);
        }
        plainGiven = plainGiven || plain;
        specificGiven = specificGiven || !plain;
        if (plain || absolute)
            rules.absoluteTolerance = tolerance;
        if (plain || relative)
            rules.relativeTolerance = tolerance;
    }
    return QString();
}
