#include "sandboxsettings.h"

#include "contract.h"

#include <algorithm>
#include <charconv>

namespace tarnwell {

namespace {

struct ChoiceName
{
    SandboxChoice choice;
    std::string_view name;
};

const ChoiceName choiceNames[] = {
    { SandboxChoice::Auto, contract::sandboxModeAuto },
    { SandboxChoice::Fallback, contract::sandboxModeFallback },
    { SandboxChoice::Namespaces, contract::sandboxModeNamespaces },
};

std::string_view choiceName(SandboxChoice choice)
{
    for (const ChoiceName &entry : choiceNames) {
        if (entry.choice == choice)
            return entry.name;
    }
    return contract::sandboxModeAuto;
}

bool isAbsolute(std::string_view path)
{
    return !path.empty() && path.front() == '/';
}

bool isFileName(std::string_view name)
{
    return !name.empty() && name.find('/') == std::string_view::npos && name != "." && name != "..";
}

// Root is never run as, and (uid_t)-1 means "unchanged" to the kernel.
bool isUsableId(std::uint32_t id)
{
    return id != 0 && id != UINT32_MAX;
}

std::string runAsText(const RunAs &runAs)
{
    return std::to_string(runAs.uid) + ":" + std::to_string(runAs.gid);
}

std::optional<std::uint32_t> idOf(std::string_view digits)
{
    std::uint32_t id = 0;
    const char *end = digits.data() + digits.size();
    const std::from_chars_result read = std::from_chars(digits.data(), end, id);
    if (digits.empty() || read.ec != std::errc() || read.ptr != end || !isUsableId(id))
        return std::nullopt;
    return id;
}

// "UID:GID", both decimal, neither root.
std::optional<RunAs> runAsOf(std::string_view value)
{
    const std::size_t colon = value.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const std::optional<std::uint32_t> uid = idOf(value.substr(0, colon));
    const std::optional<std::uint32_t> gid = idOf(value.substr(colon + 1));
    if (!uid || !gid)
        return std::nullopt;
    return RunAs { *uid, *gid };
}

// A line break would start a setting of the value's own; the parser drops a
// CR before a line feed and reads NUL as the end of the variable.
bool splitsLine(std::string_view value)
{
    return value.find_first_of(std::string_view("\n\r\0", 3)) != std::string_view::npos;
}

// Lines are exact, since a folder's name may begin or end with a blank; only
// a CR before the LF goes, and a line of blanks alone counts as empty.
std::string_view lineOf(std::string_view text)
{
    if (!text.empty() && text.back() == '\r')
        text.remove_suffix(1);
    if (text.find_first_not_of(" \t") == std::string_view::npos)
        return {};
    return text;
}

// A refused value named without the bytes that made it unfit.
std::string spelled(std::string_view value)
{
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            text.append("\\x").append(1, hex[byte >> 4]).append(1, hex[byte & 15]);
        else
            text += c;
    }
    return text;
}

class Writer
{
public:
    void add(std::string_view key, std::string_view value, const char *rule = nullptr)
    {
        if (!result.why.empty())
            return;
        if (splitsLine(value))
            result.why = std::string(key) + " '" + spelled(value) + "' holds a line break or NUL";
        else if (rule)
            result.why = std::string(key) + " '" + spelled(value) + "' is " + rule;
        if (!result.why.empty())
            return;
        if (!result.text.empty())
            result.text += '\n';
        result.text.append(key).append("=").append(value);
    }

    void addFolder(std::string_view key, std::string_view folder)
    {
        add(key, folder, isAbsolute(folder) ? nullptr : "not an absolute path");
    }

    FormattedSandbox result;
};

} // namespace

bool SandboxSettings::operator==(const SandboxSettings &other) const
{
    return choice == other.choice && hidden == other.hidden && workDir == other.workDir
        && runDir == other.runDir && kept == other.kept && ignoreSigpipe == other.ignoreSigpipe
        && sanitizer == other.sanitizer && runAs == other.runAs;
}

FormattedSandbox formatSandboxSettings(const SandboxSettings &settings)
{
    Writer writer;
    writer.add(contract::sandboxMode, choiceName(settings.choice));
    for (const std::string &folder : settings.hidden)
        writer.addFolder(contract::sandboxHide, folder);
    if (settings.workDir.empty())
        writer.add(contract::sandboxWorkDir, contract::sandboxWorkDirNone);
    else
        writer.addFolder(contract::sandboxWorkDir, settings.workDir);
    if (!settings.runDir.empty())
        writer.addFolder(contract::sandboxRunDir, settings.runDir);
    for (const std::string &name : settings.kept)
        writer.add(contract::sandboxKeep, name, isFileName(name) ? nullptr : "not a file name");
    if (settings.ignoreSigpipe)
        writer.add(contract::sandboxSigpipe, contract::sandboxSigpipeIgnore);
    if (settings.sanitizer)
        writer.add(contract::sandboxSanitizer, contract::sandboxSanitizerOn);
    if (settings.runAs)
        writer.add(contract::sandboxRunAs, runAsText(*settings.runAs),
            isUsableId(settings.runAs->uid) && isUsableId(settings.runAs->gid)
                ? nullptr
                : "not an id to run as (root, or -1)");
    if (!writer.result.why.empty())
        writer.result.text = std::string(contract::sandboxRefuse) + "=" + writer.result.why;
    return writer.result;
}

namespace {

class Reader
{
public:
    void read(std::string_view line)
    {
        const std::size_t equals = line.find('=');
        const std::string_view key = line.substr(0, equals);
        const std::string_view value
            = equals == std::string_view::npos ? std::string_view() : line.substr(equals + 1);
        if (isSingle(key) && !once(key))
            refuse(std::string("'") + std::string(key) + "' is given twice");
        else if (key == contract::sandboxRefuse)
            refuse(std::string(value));
        else if (key == contract::sandboxMode)
            readChoice(line, value);
        else if (key == contract::sandboxHide && isAbsolute(value))
            parsed.settings.hidden.emplace_back(value);
        else if (key == contract::sandboxHide)
            // A folder that is not hidden must not be taken for one that is.
            refuse("cannot hide '" + std::string(value) + "': not an absolute path");
        else if (key == contract::sandboxWorkDir && value == contract::sandboxWorkDirNone)
            parsed.settings.workDir.clear();
        else if ((key == contract::sandboxWorkDir || key == contract::sandboxRunDir)
            && !isAbsolute(value))
            complain(line, "not an absolute path");
        else if (key == contract::sandboxWorkDir)
            parsed.settings.workDir = std::string(value);
        else if (key == contract::sandboxRunDir)
            parsed.settings.runDir = std::string(value);
        else if (key == contract::sandboxKeep && isFileName(value))
            parsed.settings.kept.emplace_back(value);
        else if (key == contract::sandboxKeep)
            complain(line, "not a file name");
        else if (key == contract::sandboxSigpipe && value == contract::sandboxSigpipeIgnore)
            parsed.settings.ignoreSigpipe = true;
        else if (key == contract::sandboxSanitizer && value == contract::sandboxSanitizerOn)
            parsed.settings.sanitizer = true;
        else if (key == contract::sandboxRunAs)
            readRunAs(value);
        else
            complain(line, "unknown key");
    }

    ParsedSandbox parsed;

private:
    static bool isSingle(std::string_view key)
    {
        return key == contract::sandboxMode || key == contract::sandboxWorkDir
            || key == contract::sandboxRunDir || key == contract::sandboxRunAs;
    }

    bool once(std::string_view key)
    {
        if (std::find(seen.begin(), seen.end(), key) != seen.end())
            return false;
        seen.emplace_back(key);
        return true;
    }

    void readChoice(std::string_view line, std::string_view value)
    {
        for (const ChoiceName &entry : choiceNames) {
            if (entry.name == value) {
                parsed.settings.choice = entry.choice;
                return;
            }
        }
        complain(line, "the mode is auto, namespaces or fallback");
    }

    // Running as nobody instead would let this program reach the other
    // jobs' programs: an id that cannot be read runs nothing.
    void readRunAs(std::string_view value)
    {
        if (const std::optional<RunAs> runAs = runAsOf(value))
            parsed.settings.runAs = runAs;
        else
            refuse("cannot run as '" + std::string(value)
                + "': not UID:GID in decimal, or root's, or -1");
    }

    void complain(std::string_view line, const char *why)
    {
        parsed.complaints.push_back(std::string(contract::sandboxVariable) + ": ignoring '"
            + std::string(line) + "': " + why);
    }

    void refuse(const std::string &why)
    {
        if (parsed.refusal.empty())
            parsed.refusal = std::string(contract::sandboxVariable) + ": " + why;
    }

    std::vector<std::string> seen;
};

} // namespace

ParsedSandbox parseSandboxSettings(std::string_view text)
{
    Reader reader;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        const std::string_view line = lineOf(text.substr(0, newline));
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        if (!line.empty())
            reader.read(line);
    }
    return reader.parsed;
}

} // namespace tarnwell
