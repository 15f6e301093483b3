#include "linerule.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tarnwell::linerule {

LineReader::LineReader(ReadFunction read, std::uint64_t byteCap, std::size_t keptBytes)
    : m_read(std::move(read))
    , m_cap(byteCap)
    , m_keptBytes(keptBytes)
    , m_buffer(std::min(readBlockBytes, keptBytes + 2 + readBlockBytes))
{
}

bool LineReader::next(Line &line)
{
    if (m_inLine)
        skipRest();
    // Whether a line is longer than keptBytes shows within keptBytes + 2 bytes:
    // the byte after the kept part may be the CR of a CRLF.
    const std::size_t decisive = m_keptBytes + 2;
    for (;;) {
        const char *start = m_buffer.data() + m_begin;
        const std::size_t count = pending();
        const auto *newline
            = static_cast<const char *>(std::memchr(start, '\n', std::min(count, decisive)));
        bool longer = false;
        if (newline) {
            const auto length = static_cast<std::size_t>(newline - start);
            const std::size_t content
                = length > 0 && start[length - 1] == '\r' ? length - 1 : length;
            if (content <= m_keptBytes) {
                line = { std::string_view(start, content), false };
                m_begin += length + 1;
                return true;
            }
            longer = true;
        } else if (count >= decisive || (m_atEnd && count > m_keptBytes)) {
            longer = true;
        } else if (m_atEnd) {
            if (count == 0)
                return false;
            // A last line without a line break is still a line.
            line = { std::string_view(start, count), false };
            m_begin = m_end;
            return true;
        }
        if (longer) {
            line = { std::string_view(start, m_keptBytes), true };
            m_begin += m_keptBytes;
            m_inLine = true;
            return true;
        }
        if (!fill())
            return false;
    }
}

bool LineReader::nextPiece(std::string_view &piece)
{
    while (m_inLine) {
        const char *start = m_buffer.data() + m_begin;
        const std::size_t count = pending();
        const auto *newline = static_cast<const char *>(std::memchr(start, '\n', count));
        if (newline) {
            const auto length = static_cast<std::size_t>(newline - start);
            const std::size_t content
                = length > 0 && start[length - 1] == '\r' ? length - 1 : length;
            if (content > 0) {
                piece = std::string_view(start, content);
                m_begin += content;
                return true;
            }
            m_begin += length + 1;
            m_inLine = false;
            break;
        }
        if (m_atEnd) {
            m_inLine = false;
            if (count == 0)
                break;
            piece = std::string_view(start, count);
            m_begin = m_end;
            return true;
        }
        // A CR at the end of what we have may yet turn out to be part of a CRLF.
        const std::size_t safe = count > 0 && start[count - 1] == '\r' ? count - 1 : count;
        if (safe > 0) {
            piece = std::string_view(start, safe);
            m_begin += safe;
            return true;
        }
        if (!fill())
            m_inLine = false;
    }
    return false;
}

std::uint64_t LineReader::skipRest()
{
    std::uint64_t skipped = 0;
    std::string_view piece;
    while (nextPiece(piece))
        skipped += piece.size();
    return skipped;
}

bool LineReader::fill()
{
    if (m_begin > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_begin, pending());
        m_end -= m_begin;
        m_begin = 0;
    }
    const std::size_t capacity = m_keptBytes + 2 + readBlockBytes;
    if (m_end == m_buffer.size() && m_buffer.size() < capacity)
        m_buffer.resize(std::min(m_buffer.size() * 2, capacity));
    if (m_total >= m_cap) {
        // One byte more tells a source of exactly the cap from a longer one.
        char probe;
        const std::ptrdiff_t got = m_read(&probe, 1);
        if (got < 0) {
            m_failed = true;
            return false;
        }
        m_overCap = got > 0;
        m_atEnd = true;
        return true;
    }
    const std::uint64_t allowed = m_cap - m_total;
    const std::size_t room = m_buffer.size() - m_end;
    const std::size_t wanted = allowed < room ? static_cast<std::size_t>(allowed) : room;
    const std::ptrdiff_t got = m_read(m_buffer.data() + m_end, wanted);
    if (got < 0) {
        m_failed = true;
        return false;
    }
    if (got == 0)
        m_atEnd = true;
    m_end += static_cast<std::size_t>(got);
    m_total += static_cast<std::uint64_t>(got);
    return true;
}

namespace {

// How many bytes a and b share at their start; memcmp finds out whether they
// part at all, so the byte loop runs once, where they do.
std::size_t sharedBytes(std::string_view a, std::string_view b)
{
    const std::size_t common = std::min(a.size(), b.size());
    if (a.substr(0, common) == b.substr(0, common))
        return common;
    return static_cast<std::size_t>(
        std::mismatch(a.begin(), a.begin() + common, b.begin()).first - a.begin());
}

// Compares the rest of two cut lines; `shared` grows by the bytes they share.
bool sameRest(LineReader &first, LineReader &second, std::uint64_t &shared)
{
    std::string_view a, b;
    bool firstEnded = false;
    bool secondEnded = false;
    for (;;) {
        if (a.empty() && !firstEnded)
            firstEnded = !first.nextPiece(a);
        if (b.empty() && !secondEnded)
            secondEnded = !second.nextPiece(b);
        if (firstEnded || secondEnded)
            return firstEnded && secondEnded && a.empty() && b.empty();
        const std::size_t common = std::min(a.size(), b.size());
        const std::size_t same = sharedBytes(a.substr(0, common), b.substr(0, common));
        shared += same;
        if (same != common)
            return false;
        a.remove_prefix(common);
        b.remove_prefix(common);
    }
}

bool broken(const LineReader &reader)
{
    return reader.failed() || reader.overCap();
}

} // namespace

Comparison compareLines(
    LineReader &first, LineReader &second, FirstDifference *difference, std::size_t shownBytes)
{
    for (std::uint64_t number = 1;; ++number) {
        Line a, b;
        const bool hasFirst = first.next(a);
        const bool hasSecond = second.next(b);
        if (broken(first) || broken(second))
            return Comparison::Failed;
        if (!hasFirst && !hasSecond)
            return Comparison::Same;
        bool same = hasFirst && hasSecond && a.cut == b.cut && a.kept == b.kept;
        // Streaming the rest of a long line moves the kept part, so its start is copied first.
        if (difference && (!same || a.cut)) {
            *difference = { number, sharedBytes(a.kept, b.kept), hasFirst, hasSecond,
                std::string(a.kept.substr(0, shownBytes)),
                std::string(b.kept.substr(0, shownBytes)), a.cut || a.kept.size() > shownBytes,
                b.cut || b.kept.size() > shownBytes };
        }
        if (same && a.cut) {
            std::uint64_t shared = a.kept.size();
            same = sameRest(first, second, shared);
            if (broken(first) || broken(second))
                return Comparison::Failed;
            if (difference)
                difference->byte = shared;
        }
        if (!same)
            return Comparison::Different;
    }
}

} // namespace tarnwell::linerule
