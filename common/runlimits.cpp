#include "runlimits.h"

#include "contract.h"

#include <charconv>
#include <cmath>
#include <utility>

namespace tarnwell {

namespace {

// A day: anything longer is a typing error, and the deadline arithmetic stays exact.
constexpr double longestWallSeconds = 86400;

using Bytes = std::optional<std::int64_t> RunLimits::*;

struct IntegerKey
{
    std::string_view key;
    Bytes field;
};

const IntegerKey integerKeys[] = {
    { contract::limitAddressSpace, &RunLimits::addressSpaceBytes },
    { contract::limitFileSize, &RunLimits::fileSizeBytes },
    { contract::limitProcesses, &RunLimits::processes },
    { contract::limitCpu, &RunLimits::cpuSeconds },
    { contract::limitCore, &RunLimits::coreBytes },
    { contract::limitStandardError, &RunLimits::standardErrorBytes },
    { contract::limitMemory, &RunLimits::memoryBytes },
};

bool wallSecondsFit(double seconds)
{
    return std::isfinite(seconds) && seconds > 0 && seconds <= longestWallSeconds;
}

bool parseInteger(std::string_view text, std::optional<std::int64_t> &value)
{
    std::int64_t parsed = 0;
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, parsed);
    if (text.empty() || error != std::errc() || stop != end || parsed < 0)
        return false;
    value = parsed;
    return true;
}

bool parseSeconds(std::string_view text, std::optional<double> &value)
{
    double parsed = 0;
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, parsed);
    if (text.empty() || error != std::errc() || stop != end || !wallSecondsFit(parsed))
        return false;
    value = parsed;
    return true;
}

bool parseWord(std::string_view key, std::string_view text, RunLimits &limits)
{
    if (key == contract::limitWall)
        return parseSeconds(text, limits.wallSeconds);
    if (key == contract::limitTime)
        return parseSeconds(text, limits.timeSeconds);
    for (const IntegerKey &entry : integerKeys) {
        if (entry.key == key)
            return parseInteger(text, limits.*entry.field);
    }
    return false;
}

std::vector<std::string_view> splitBlanks(std::string_view text)
{
    std::vector<std::string_view> items;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = text.find_first_not_of(" \t", pos);
        if (start == std::string_view::npos)
            break;
        const std::size_t end = std::min(text.find_first_of(" \t", start), text.size());
        items.push_back(text.substr(start, end - start));
        pos = end;
    }
    return items;
}

void appendWord(std::string &text, std::string_view key, std::string_view value)
{
    if (!text.empty())
        text += ' ';
    text += key;
    text += '=';
    text += value;
}

std::string secondsText(double seconds)
{
    char digits[64];
    const auto result = std::to_chars(digits, digits + sizeof digits, seconds);
    return std::string(digits, result.ptr);
}

} // namespace

bool RunLimits::operator==(const RunLimits &other) const
{
    for (const IntegerKey &entry : integerKeys) {
        if (this->*entry.field != other.*entry.field)
            return false;
    }
    return wallSeconds == other.wallSeconds && timeSeconds == other.timeSeconds;
}

std::optional<std::string> formatRunLimits(const RunLimits &limits)
{
    std::string text;
    for (const IntegerKey &entry : integerKeys) {
        const std::optional<std::int64_t> &value = limits.*entry.field;
        if (!value)
            continue;
        if (*value < 0)
            return std::nullopt;
        appendWord(text, entry.key, std::to_string(*value));
    }
    const std::pair<const char *, std::optional<double>> seconds[] = {
        { contract::limitWall, limits.wallSeconds },
        { contract::limitTime, limits.timeSeconds },
    };
    for (const auto &[key, value] : seconds) {
        if (!value)
            continue;
        if (!wallSecondsFit(*value))
            return std::nullopt;
        appendWord(text, key, secondsText(*value));
    }
    return text;
}

double backstopSeconds(double timeLimitSeconds)
{
    return 2 * timeLimitSeconds + 1;
}

ParsedRunLimits parseRunLimits(std::string_view text)
{
    ParsedRunLimits parsed;
    for (std::string_view item : splitBlanks(text)) {
        const std::size_t equals = item.find('=');
        if (equals == std::string_view::npos
            || !parseWord(item.substr(0, equals), item.substr(equals + 1), parsed.limits))
            parsed.complaints.push_back(std::string(contract::runLimitsVariable) + ": ignoring '"
                + std::string(item) + "'");
    }
    return parsed;
}

} // namespace tarnwell
