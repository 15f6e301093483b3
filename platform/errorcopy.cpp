/*
 * Copies what arrives on a pipe into a target descriptor up to a byte budget, reading and counting
 * the excess so that it is discarded. open makes the pipe with a non-blocking read end. The caller
 * hands writeEnd() to the program and closes its own copy with closeWriteEnd(). It then calls
 * pump() whenever data may be waiting, and drain() once the writers are gone.
 */
#include "errorcopy.h"

#include "io.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace tarnwell {

ErrorCopy::~ErrorCopy()
{
    closeFile(m_read);
    closeFile(m_write);
}

bool ErrorCopy::open(int target, std::int64_t cap)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return false;
    m_read = ends[0];
    m_write = ends[1];
    m_target = target;
    m_left = cap;
    const int flags = ::fcntl(m_read, F_GETFL);
    // The read end is non-blocking, so pump sees EAGAIN and returns Empty instead of waiting on
    // the program.
    return flags >= 0 && ::fcntl(m_read, F_SETFL, flags | O_NONBLOCK) == 0;
}

void ErrorCopy::closeWriteEnd()
{
    // Until our copy is closed the read end never reaches end of file, and drain would stop at
    // Empty instead of Ended.
    closeFile(m_write);
    m_write = -1;
}

ErrorCopy::Pumped ErrorCopy::pump()
{
    char buffer[64 * 1024];
    // At most 16 reads of 64 KiB, 1 MiB per call, before returning Again.
    for (int round = 0; round < 16; ++round) {
        ssize_t got;
        do {
            got = ::read(m_read, buffer, sizeof buffer);
        } while (got < 0 && errno == EINTR);
        if (got < 0 && errno == EAGAIN)
            return Empty;
        if (got <= 0) {
            closeFile(m_read);
            m_read = -1;
            return Ended;
        }
        // With a cap of 100 and 300 bytes read, 100 are written, m_left drops to 0 and 200 are
        // added to m_dropped; every later read is dropped whole.
        const std::int64_t kept = std::min<std::int64_t>(got, m_left);
        if (kept > 0
            && !writeAll(m_target, std::string_view(buffer, static_cast<std::size_t>(kept))))
            m_left = 0; // nowhere to write: everything else is dropped
        m_left -= std::min(kept, m_left);
        m_dropped += got - kept;
    }
    return Again;
}

void ErrorCopy::drain()
{
    while (m_read >= 0 && pump() == Again) { }
}

} // namespace tarnwell
