#pragma once

#include <cstdint>

namespace tarnwell {

// Copies a program's standard error from a pipe to where it was meant to go,
// up to a cap; the rest is read and counted, so the program never blocks on it.
class ErrorCopy
{
public:
    ErrorCopy() = default;
    ErrorCopy(const ErrorCopy &) = delete;
    ErrorCopy &operator=(const ErrorCopy &) = delete;
    ~ErrorCopy();

    // target: where the copy goes; cap: how many bytes of it.
    bool open(int target, std::int64_t cap);

    int readEnd() const { return m_read; }
    int writeEnd() const { return m_write; }
    std::int64_t dropped() const { return m_dropped; }

    void closeWriteEnd();

    enum Pumped { Again, Empty, Ended };

    // Takes what is there, a bounded amount at a time so that a program
    // flooding its standard error cannot keep us from the deadline.
    Pumped pump();

    // What is left once every writer has ended.
    void drain();

private:
    int m_read = -1;
    int m_write = -1;
    int m_target = -1;
    std::int64_t m_left = 0;
    std::int64_t m_dropped = 0;
};

} // namespace tarnwell
