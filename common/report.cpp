#include "report.h"

#include "contract.h"

#include <charconv>
#include <cmath>

namespace tarnwell {

namespace {

struct ModeName
{
    SandboxMode mode;
    std::string_view name;
};

const ModeName modeNames[] = {
    { SandboxMode::Namespaces, "namespaces" },
    { SandboxMode::Fallback, "fallback" },
    { SandboxMode::None, "none" },
};

struct EndedByName
{
    EndedBy endedBy;
    std::string_view name;
};

const EndedByName endedByNames[] = {
    { EndedBy::CpuTime, contract::endedByCpu },
    { EndedBy::ActiveTime, contract::endedByActive },
    { EndedBy::WallClock, contract::endedByWall },
};

bool parseEndedBy(std::string_view text, EndedBy &endedBy)
{
    for (const EndedByName &entry : endedByNames) {
        if (entry.name == text) {
            endedBy = entry.endedBy;
            return true;
        }
    }
    return false;
}

template <typename Number> bool parseNumber(std::string_view text, Number &value)
{
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end;
}

bool parseMilliseconds(std::string_view text, double &value)
{
    // from_chars takes "inf" and "nan"; a duration is neither.
    return parseNumber(text, value) && std::isfinite(value) && value >= 0;
}

bool parseMode(std::string_view text, SandboxMode &mode)
{
    for (const ModeName &entry : modeNames) {
        if (entry.name == text) {
            mode = entry.mode;
            return true;
        }
    }
    return false;
}

void appendField(std::string &line, std::string_view key, std::string_view value)
{
    line += ' ';
    line += key;
    line += '=';
    line += value;
}

std::string integerText(std::int64_t value)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, result.ptr);
}

std::string millisecondsText(double value)
{
    char digits[64];
    const auto result
        = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 3);
    return result.ec == std::errc() ? std::string(digits, result.ptr) : std::string("0.000");
}

} // namespace

const char *sandboxModeName(SandboxMode mode)
{
    for (const ModeName &entry : modeNames) {
        if (entry.mode == mode)
            return entry.name.data();
    }
    return "none";
}

const char *endedByName(EndedBy endedBy)
{
    for (const EndedByName &entry : endedByNames) {
        if (entry.endedBy == endedBy)
            return entry.name.data();
    }
    return "";
}

std::string formatReport(const Report &report)
{
    std::string line = contract::reportTag;
    appendField(line, contract::reportLevel, integerText(report.level));
    appendField(line, contract::reportWall, millisecondsText(report.wallMs));
    appendField(line, contract::reportCpu, millisecondsText(report.cpuMs));
    appendField(line, contract::reportPeak, integerText(report.peakKib));
    appendField(line, contract::reportTimedOut, report.timedOut ? "1" : "0");
    appendField(line, contract::reportSandbox, sandboxModeName(report.sandbox));
    appendField(line, contract::reportStderrDropped, integerText(report.stderrDropped));
    if (report.runnableMs)
        appendField(line, contract::reportRunnable, millisecondsText(*report.runnableMs));
    if (report.waitedMs)
        appendField(line, contract::reportWaited, millisecondsText(*report.waitedMs));
    if (report.endedBy != EndedBy::None)
        appendField(line, contract::reportEndedBy, endedByName(report.endedBy));
    if (!report.limits.empty())
        appendField(line, contract::reportLimits, report.limits);
    if (report.diskFullKib)
        appendField(line, contract::reportDiskFull, integerText(*report.diskFullKib));
    if (!report.internalError.empty()) {
        std::string text = report.internalError;
        for (char &c : text) {
            if (c == '\n' || c == '\r')
                c = ' ';
        }
        appendField(line, contract::reportInternalError, text);
    }
    line += '\n';
    return line;
}

namespace {

// The fields every report has, each once.
enum Seen { level = 1, wall = 2, cpu = 4, peak = 8, timedOut = 16, sandbox = 32, dropped = 64 };
constexpr int requiredFields = level | wall | cpu | peak | timedOut | sandbox;

// The optional fields, each at most once; false for a value that is not one.
bool readOptionalField(std::string_view key, std::string_view value, Report &report)
{
    if (key == contract::reportRunnable) {
        double runnable = 0;
        const bool ok = !report.runnableMs && parseMilliseconds(value, runnable);
        report.runnableMs = runnable;
        return ok;
    }
    if (key == contract::reportWaited) {
        double waited = 0;
        const bool ok = !report.waitedMs && parseMilliseconds(value, waited);
        report.waitedMs = waited;
        return ok;
    }
    if (key == contract::reportEndedBy)
        return report.endedBy == EndedBy::None && parseEndedBy(value, report.endedBy);
    if (key == contract::reportLimits) {
        const bool ok = !value.empty() && report.limits.empty();
        report.limits = std::string(value);
        return ok;
    }
    if (key == contract::reportDiskFull) {
        std::int64_t kib = 0;
        const bool ok = !report.diskFullKib && parseNumber(value, kib) && kib >= 0;
        report.diskFullKib = kib;
        return ok;
    }
    return true; // a field this reader does not know
}

// One field: which of the required ones it was in field (0 for others).
bool readField(std::string_view key, std::string_view value, Report &report, int &field)
{
    field = 0;
    if (key == contract::reportLevel) {
        field = level;
        return parseNumber(value, report.level);
    }
    if (key == contract::reportWall) {
        field = wall;
        return parseMilliseconds(value, report.wallMs);
    }
    if (key == contract::reportCpu) {
        field = cpu;
        return parseMilliseconds(value, report.cpuMs);
    }
    if (key == contract::reportPeak) {
        field = peak;
        return parseNumber(value, report.peakKib) && report.peakKib >= 0;
    }
    if (key == contract::reportTimedOut) {
        field = timedOut;
        report.timedOut = value == "1";
        return value == "0" || value == "1";
    }
    if (key == contract::reportSandbox) {
        field = sandbox;
        return parseMode(value, report.sandbox);
    }
    if (key == contract::reportStderrDropped) {
        field = dropped;
        return parseNumber(value, report.stderrDropped) && report.stderrDropped >= 0;
    }
    return readOptionalField(key, value, report);
}

// The last field, blanks and all: the rest of the line.
bool readInternalError(std::string_view first, std::string_view rest, bool more, Report &report)
{
    report.internalError = std::string(first);
    if (more)
        report.internalError += ' ' + std::string(rest);
    return !report.internalError.empty() && report.internalError.find('\n') == std::string::npos;
}

} // namespace

std::optional<Report> parseReport(std::string_view line)
{
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    Report report;
    int seen = 0;
    bool first = true;
    while (!line.empty()) {
        const std::size_t blank = line.find(' ');
        const std::string_view word = line.substr(0, blank);
        line.remove_prefix(blank == std::string_view::npos ? line.size() : blank + 1);
        if (first) {
            if (word != contract::reportTag)
                return std::nullopt;
            first = false;
            continue;
        }
        const std::size_t equals = word.find('=');
        if (equals == std::string_view::npos)
            return std::nullopt;
        const std::string_view key = word.substr(0, equals);
        const std::string_view value = word.substr(equals + 1);
        if (key == contract::reportInternalError) {
            if (!readInternalError(value, line, blank != std::string_view::npos, report))
                return std::nullopt;
            break;
        }
        int field = 0;
        if (!readField(key, value, report, field) || (seen & field) != 0)
            return std::nullopt;
        seen |= field;
    }
    if ((seen & requiredFields) != requiredFields)
        return std::nullopt;
    return report;
}

} // namespace tarnwell
