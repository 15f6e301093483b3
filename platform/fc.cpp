#include "fc.h"

#include "io.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwell {

namespace {

// Big enough that syscalls vanish in the cost, small enough to stay in cache.
constexpr std::size_t blockSize = 128 * 1024;
constexpr std::size_t shownLineLength = 200;

struct Difference {
    long line = 0;
    std::string first;
    std::string second;
};

struct Comparison {
    FcResult result = FcSame;
    Difference difference;
    std::string failedFile;
    int error = 0;
};

// Hands out lines without their LF or CRLF; a view stays valid until the next call.
class LineReader {
public:
    explicit LineReader(int fd) : m_fd(fd), m_buffer(64 * 1024, '\0') {}

    bool next(std::string_view &line)
    {
        for (;;) {
            const char *start = m_buffer.data() + m_begin;
            const auto *newline = static_cast<const char *>(std::memchr(start, '\n', m_end - m_begin));
            if (newline) {
                std::size_t length = static_cast<std::size_t>(newline - start);
                if (length > 0 && start[length - 1] == '\r')
                    --length;
                line = std::string_view(start, length);
                m_begin += static_cast<std::size_t>(newline - start) + 1;
                return true;
            }
            if (m_atEnd) {
                // A last line without a line break is still a line.
                if (m_begin == m_end)
                    return false;
                line = std::string_view(start, m_end - m_begin);
                m_begin = m_end;
                return true;
            }
            if (!fill())
                return false;
        }
    }

    bool failed() const { return m_failed; }

private:
    bool fill()
    {
        if (m_begin > 0) {
            std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
            m_end -= m_begin;
            m_begin = 0;
        }
        if (m_end == m_buffer.size())
            m_buffer.resize(m_buffer.size() * 2);
        ssize_t got;
        do {
            got = ::read(m_fd, m_buffer.data() + m_end, m_buffer.size() - m_end);
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            m_failed = true;
            return false;
        }
        if (got == 0)
            m_atEnd = true;
        m_end += static_cast<std::size_t>(got);
        return true;
    }

    int m_fd;
    std::string m_buffer;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    bool m_atEnd = false;
    bool m_failed = false;
};

// Byte-identical files hold the same lines; this settles the usual case at block speed.
// Returns 1 for identical, 0 for "look closer", -1 for a read error.
int compareBytes(int first, int second)
{
    struct stat firstInfo, secondInfo;
    if (::fstat(first, &firstInfo) != 0 || ::fstat(second, &secondInfo) != 0)
        return -1;
    if (S_ISREG(firstInfo.st_mode) && S_ISREG(secondInfo.st_mode) && firstInfo.st_size != secondInfo.st_size)
        return 0;
    std::unique_ptr<char[]> firstBlock(new char[blockSize]);
    std::unique_ptr<char[]> secondBlock(new char[blockSize]);
    for (;;) {
        const ssize_t firstCount = readFull(first, firstBlock.get(), blockSize);
        const ssize_t secondCount = readFull(second, secondBlock.get(), blockSize);
        if (firstCount < 0 || secondCount < 0)
            return -1;
        if (firstCount != secondCount
            || std::memcmp(firstBlock.get(), secondBlock.get(), static_cast<std::size_t>(firstCount)) != 0)
            return 0;
        if (firstCount == 0)
            return 1;
    }
}

std::string shownLine(bool present, std::string_view line)
{
    if (!present)
        return "<end of file>";
    if (line.size() <= shownLineLength)
        return std::string(line);
    return std::string(line.substr(0, shownLineLength)) + "...";
}

FcResult compareLines(int first, int second, Difference &difference)
{
    LineReader firstReader(first);
    LineReader secondReader(second);
    for (long lineNumber = 1;; ++lineNumber) {
        std::string_view firstLine, secondLine;
        const bool hasFirst = firstReader.next(firstLine);
        const bool hasSecond = secondReader.next(secondLine);
        if (firstReader.failed() || secondReader.failed())
            return FcCannotCompare;
        if (!hasFirst && !hasSecond)
            return FcSame;
        if (hasFirst != hasSecond || firstLine != secondLine) {
            difference.line = lineNumber;
            difference.first = shownLine(hasFirst, firstLine);
            difference.second = shownLine(hasSecond, secondLine);
            return FcDifferent;
        }
    }
}

int openForComparison(const std::string &path)
{
    const int fd = openFile(path, O_RDONLY);
    if (fd < 0)
        return -1;
    struct stat info;
    int error = 0;
    if (::fstat(fd, &info) != 0)
        error = errno;
    else if (S_ISDIR(info.st_mode))
        error = EISDIR;
    if (error != 0) {
        closeFile(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool rewind(int fd)
{
    return ::lseek(fd, 0, SEEK_SET) == 0;
}

Comparison compare(const std::string &firstPath, const std::string &secondPath)
{
    Comparison comparison;
    auto fail = [&comparison](const std::string &path) {
        comparison.result = FcCannotCompare;
        comparison.failedFile = path;
        comparison.error = errno;
        return comparison;
    };
    FileDescriptor first(openForComparison(firstPath));
    if (!first.isValid())
        return fail(firstPath);
    FileDescriptor second(openForComparison(secondPath));
    if (!second.isValid())
        return fail(secondPath);

    const int sameBytes = compareBytes(first.get(), second.get());
    if (sameBytes == 1)
        return comparison;
    if (sameBytes < 0 || !rewind(first.get()) || !rewind(second.get()))
        return fail(firstPath + " or " + secondPath);
    comparison.result = compareLines(first.get(), second.get(), comparison.difference);
    if (comparison.result == FcCannotCompare)
        return fail(firstPath + " or " + secondPath);
    return comparison;
}

void writeReport(int outFd, const std::string &firstPath, const std::string &secondPath,
                 const Comparison &comparison)
{
    std::string report = "Comparing files " + firstPath + " and " + secondPath + "\n";
    if (comparison.result == FcSame) {
        report += "FC: no differences encountered\n";
    } else {
        const Difference &difference = comparison.difference;
        report += "FC: first difference at line " + std::to_string(difference.line) + "\n";
        report += "***** " + firstPath + "\n" + difference.first + "\n";
        report += "***** " + secondPath + "\n" + difference.second + "\n";
        report += "*****\n";
    }
    writeAll(outFd, report);
}

} // namespace

FcResult compareFiles(const std::string &first, const std::string &second)
{
    return compare(first, second).result;
}

int runFc(const std::vector<std::string> &args, int outFd, int errFd)
{
    if (args.size() != 2) {
        writeAll(errFd, "FC: usage: fc FILE1 FILE2\n");
        return FcCannotCompare;
    }
    const Comparison comparison = compare(args[0], args[1]);
    if (comparison.result == FcCannotCompare) {
        reportError(errFd, "FC: cannot read " + comparison.failedFile, comparison.error);
        return FcCannotCompare;
    }
    writeReport(outFd, args[0], args[1], comparison);
    return comparison.result;
}

} // namespace tarnwell
