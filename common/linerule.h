#pragma once

// The line rule that fc and the window's panes share: a file is a sequence
// of lines separated by LF; a CR right before the LF belongs to the line
// break, any other CR to the line; a last line without a line break is
// still a line, and an empty file has no lines. So "a\r\nb" and "a\nb\n"
// hold the same two lines, and "x\n" and "x\n\n" do not.
//
// LineReader streams: it keeps at most keptLineBytes of a line (plus one
// read block), hands out the rest of a longer line piece by piece for an
// exact comparison, and reads at most a byte cap from its source. Qt-free,
// no system calls: the caller hands in a read function.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell::linerule {

// What of one line is kept in memory; the rest is streamed or counted.
constexpr std::size_t keptLineBytes = std::size_t(1) << 20; // 1 MiB
constexpr std::size_t readBlockBytes = 64 * 1024;

// Fills buffer with up to size bytes; returns the count, 0 at the end, -1 on error.
using ReadFunction = std::function<std::ptrdiff_t(char *buffer, std::size_t size)>;

struct Line
{
    std::string_view kept; // the line's first bytes, without its line break
    bool cut = false; // more than kept follows: see LineReader::nextPiece
};

class LineReader
{
public:
    LineReader(ReadFunction read, std::uint64_t byteCap, std::size_t keptBytes = keptLineBytes);

    // The next line; false at the end of the source or on failure. The views
    // stay valid until the next call of any member.
    bool next(Line &line);
    // The rest of a cut line, in pieces; false once the line has ended.
    bool nextPiece(std::string_view &piece);
    // Skips what is left of the current line; returns the bytes skipped.
    std::uint64_t skipRest();

    bool failed() const { return m_failed; }
    // The source held more than byteCap bytes; reading stopped at the cap.
    bool overCap() const { return m_overCap; }
    std::uint64_t bytesRead() const { return m_total; }
    std::size_t bufferBytes() const { return m_buffer.size(); }

private:
    bool fill();
    std::size_t pending() const { return m_end - m_begin; }

    ReadFunction m_read;
    std::uint64_t m_cap;
    std::size_t m_keptBytes;
    std::vector<char> m_buffer;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    std::uint64_t m_total = 0;
    bool m_inLine = false; // inside a cut line whose rest is not consumed yet
    bool m_atEnd = false;
    bool m_failed = false;
    bool m_overCap = false;
};

enum class Comparison { Same, Different, Failed };

// Where two sources first differ, with the start of either line for showing.
struct FirstDifference
{
    std::uint64_t line = 0; // 1-based
    // The bytes both lines share before they part, counted over whole lines
    // (past the kept part too); 0 when a source has no such line.
    std::uint64_t byte = 0;
    bool firstHasLine = false;
    bool secondHasLine = false;
    std::string firstStart; // at most shownBytes of the line
    std::string secondStart;
    bool firstLonger = false; // the line goes on past its start
    bool secondLonger = false;
};

// Compares line by line, long lines exactly. Failed when either reader fails or passes its cap.
Comparison compareLines(LineReader &first, LineReader &second,
    FirstDifference *difference = nullptr, std::size_t shownBytes = 200);

} // namespace tarnwell::linerule
