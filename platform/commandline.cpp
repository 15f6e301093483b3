/*
 * Checks, expands and splits one batch line in three separate passes: validateLine refuses
 * over-long lines and control bytes, expandVariables replaces %NAME% pairs, and parseCommandLine
 * hands the text to a one-pass Parser. The Parser walks the line byte by byte. It builds the
 * current word in m_word, copies the raw bytes after the command word into tail, and cuts
 * redirections out into their own list. The first error stops the walk, leaving words and
 * redirections as far as they got.
 */
#include "commandline.h"

#include <cstdio>

namespace tarnwell {

namespace {

bool isBlank(char c)
{
    // A carriage return is a blank so that CRLF lines and the stray CR
    // Tarnwell sends after "exit" do no harm.
    return c == ' ' || c == '\t' || c == '\r';
}

bool isControlByte(unsigned char c)
{
    // Line feed and every other byte below 0x20 count, except tab and carriage return, which
    // isBlank treats as separators; DEL (0x7f) counts too.
    return (c < 0x20 && c != '\t' && c != '\r') || c == 0x7f;
}

struct Operator
{
    std::string_view text;
    Redirection::Kind kind;
    int defaultFd;
};

// Longest first, so that ">>" wins over ">".
const Operator operators[] = {
    { ">>", Redirection::Append, 1 },
    { ">&", Redirection::Duplicate, 1 },
    { ">", Redirection::Truncate, 1 },
    { "<&", Redirection::Duplicate, 0 },
    { "<", Redirection::Input, 0 },
};

class Parser
{
public:
    explicit Parser(std::string_view line)
        : m_line(line)
    {
    }

    // Stops at the first error; a quote still open at the end fails the line, and only a line
    // without an error gets its last word pushed.
    CommandLine run()
    {
        skipLeadingAt();
        while (m_pos < m_line.size() && m_result.error.empty())
            step();
        if (m_result.error.empty() && m_inQuotes)
            fail("unbalanced quote");
        if (m_result.error.empty())
            finishWord();
        return m_result;
    }

private:
    // Any mix of blanks and '@' before the command is dropped, and one '@' is enough to make the
    // line quiet: "  @ @echo" starts at echo.
    void skipLeadingAt()
    {
        while (m_pos < m_line.size() && (isBlank(m_line[m_pos]) || m_line[m_pos] == '@')) {
            if (m_line[m_pos] == '@')
                m_result.quiet = true;
            ++m_pos;
        }
    }

    void step()
    {
        const char c = m_line[m_pos];
        if (m_inQuotes) {
            if (c == '"')
                m_inQuotes = false;
            else
                m_word += c;
            // Quote bytes go into tail but not into the word, so tail keeps the line as it was
            // written.
            appendTail(c);
            ++m_pos;
            return;
        }
        if (c == '"') {
            m_inQuotes = true;
            m_inWord = true;
            m_wordQuoted = true;
            appendTail(c);
            ++m_pos;
        } else if (isBlank(c)) {
            // The blank that ends the command word stays out of tail, while later blanks go in:
            // "echo  hi" gives words {echo, hi} and tail " hi".
            const bool endsCommandWord = m_inWord && m_result.words.empty();
            finishWord();
            if (!endsCommandWord)
                appendTail(c);
            ++m_pos;
        } else if (c == '^') {
            // cmd's escape: the next byte is taken literally.
            ++m_pos;
            if (m_pos < m_line.size()) {
                m_word += m_line[m_pos];
                m_inWord = true;
                appendTail(m_line[m_pos]);
                ++m_pos;
            }
        } else if (c == '&' || c == '|') {
            // cmd's chaining and pipe operators are refused, so the line is never half run.
            fail(std::string("'") + c + "' is not supported");
        } else if (c == '<' || c == '>') {
            parseRedirection();
        } else {
            m_word += c;
            m_inWord = true;
            appendTail(c);
            ++m_pos;
        }
    }

    void appendTail(char c)
    {
        if (!m_result.words.empty())
            m_result.tail += c;
    }

    void finishWord()
    {
        if (!m_inWord)
            return;
        m_result.words.push_back(m_word);
        m_word.clear();
        m_inWord = false;
        m_wordQuoted = false;
    }

    // "2>" names a stream only when the digit stands alone right before the operator.
    int takeHandlePrefix()
    {
        // "2>err" takes stream 2, while "a2>err" keeps the word "a2" and falls back to the
        // operator's default stream; a quoted "2" stays a word.
        if (m_inWord && !m_wordQuoted && m_word.size() == 1 && m_word[0] >= '0' && m_word[0] <= '9'
            && m_pos > 0 && m_line[m_pos - 1] == m_word[0]) {
            const int fd = m_word[0] - '0';
            m_word.clear();
            m_inWord = false;
            if (!m_result.words.empty())
                m_result.tail.pop_back(); // the digit went into the tail before we knew
            return fd;
        }
        finishWord();
        return -1;
    }

    void parseRedirection()
    {
        int fd = takeHandlePrefix();
        const Operator *op = nullptr;
        for (const Operator &candidate : operators) {
            if (m_line.substr(m_pos, candidate.text.size()) == candidate.text) {
                op = &candidate;
                break;
            }
        }
        m_pos += op->text.size();
        if (fd < 0)
            fd = op->defaultFd;
        // The fd comes from the prefix digit or from the operator's default of 0 or 1, so "3>x"
        // fails here.
        if (fd > 2) {
            fail("handle " + std::to_string(fd) + " is not supported");
            return;
        }
        Redirection redirection;
        redirection.fd = fd;
        redirection.kind = op->kind;
        if (op->kind == Redirection::Duplicate) {
            if (m_pos >= m_line.size() || m_line[m_pos] < '0' || m_line[m_pos] > '2') {
                fail("'" + std::string(op->text) + "' must be followed by 0, 1 or 2");
                return;
            }
            // "2>&1" yields fd 2 copying stream 1; only that one digit is taken, and whatever
            // follows is read by the main loop.
            redirection.sourceFd = m_line[m_pos] - '0';
            ++m_pos;
        } else {
            redirection.target = readTarget();
            if (!m_result.error.empty())
                return;
            if (redirection.target.empty()) {
                fail("redirection without a target");
                return;
            }
        }
        // The operator and its target never reach words or tail, which is how tail comes to have
        // its redirections cut out.
        m_result.redirections.push_back(redirection);
    }

    std::string readTarget()
    {
        // Blanks between operator and name are skipped. The name ends at the next blank or
        // operator outside quotes, and '^' takes the next byte literally, so >"out file" gives the
        // target "out file".
        while (m_pos < m_line.size() && isBlank(m_line[m_pos]))
            ++m_pos;
        std::string target;
        bool quoted = false;
        for (; m_pos < m_line.size(); ++m_pos) {
            const char c = m_line[m_pos];
            if (c == '"') {
                quoted = !quoted;
                continue;
            }
            if (quoted) {
                target += c;
                continue;
            }
            if (isBlank(c) || c == '<' || c == '>' || c == '&' || c == '|')
                break;
            if (c == '^') {
                if (++m_pos < m_line.size())
                    target += m_line[m_pos];
                continue;
            }
            target += c;
        }
        if (quoted)
            fail("unbalanced quote");
        return target;
    }

    void fail(const std::string &message) { m_result.error = message; }

    std::string_view m_line;
    std::size_t m_pos = 0;
    CommandLine m_result;
    std::string m_word;
    bool m_inWord = false;
    bool m_wordQuoted = false;
    bool m_inQuotes = false;
};

} // namespace

std::string validateLine(std::string_view line)
{
    if (line.size() > maxLineLength)
        return "The input line is too long.";
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        if (isControlByte(byte)) {
            char message[64];
            // Columns count from 1: a line feed as the third byte reads "binary byte 0x0a in
            // column 3".
            std::snprintf(message, sizeof message, "binary byte 0x%02x in column %zu", byte, i + 1);
            return message;
        }
    }
    return {};
}

std::string expandVariables(std::string_view line, const VariableLookup &lookup)
{
    std::string result;
    result.reserve(line.size());
    std::size_t pos = 0;
    while (pos < line.size()) {
        const std::size_t open = line.find('%', pos);
        if (open == std::string_view::npos) {
            result.append(line.substr(pos));
            break;
        }
        result.append(line.substr(pos, open - pos));
        // A '%' with no partner is copied as it stands, together with the rest of the line.
        const std::size_t close = line.find('%', open + 1);
        if (close == std::string_view::npos) {
            result.append(line.substr(open));
            break;
        }
        const std::string name(line.substr(open + 1, close - open - 1));
        std::optional<std::string> value;
        // "%%" has an empty name and is never looked up: it comes out as "%", then the lone second
        // '%' is copied, giving "%%".
        if (!name.empty())
            value = lookup(name);
        // With A unknown and B set to 1, "%A%B%" keeps "%A", then reads B from the second '%',
        // giving "%A1".
        if (value) {
            result += *value;
            pos = close + 1;
        } else {
            // Like cmd: keep "%NAME" and let the closing '%' start the next name.
            result += '%';
            result += name;
            pos = close;
        }
    }
    return result;
}

CommandLine parseCommandLine(std::string_view line)
{
    return Parser(line).run();
}

} // namespace tarnwell
