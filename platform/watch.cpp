// The watch over a running program. We sleep in poll() on a pidfd of the
// child (every few milliseconds without one) and on its standard error's
// pipe, waking when the time-limit figures could next say something new or
// the wall-clock deadline comes. Past a limit, a plain program's group is
// killed at once; a namespace's init gets SIGTERM and a short grace, so
// that it reaps what ran inside and the time they used is counted.

#include "watch.h"

#include "io.h"
#include "schedstat.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace tarnwell {

double monotonicSeconds()
{
    struct timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

namespace {

int openPidFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

bool hasEnded(pid_t pid)
{
    siginfo_t info = {};
    int result;
    do {
        result = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (result < 0 && errno == EINTR);
    return result < 0 || info.si_pid == pid;
}

// The time limit, watched as contest judges count it: the run's CPU time
// (its group's, or its processes' without one), and its elapsed time less
// the longest time one of its threads waited on a run queue. A program
// that computes whenever it has a processor reaches neither sooner on a
// loaded machine; one that sleeps or waits for input reaches the second.
// Each figure is read no sooner than it could have reached the limit: CPU
// time grows at most as fast as all processors together, the other no
// faster than the clock.
class TimeLimitWatch
{
public:
    TimeLimitWatch(double start, std::optional<double> limitSeconds, const RunGroup &group)
        : m_start(start)
        , m_limit(limitSeconds)
        , m_group(group)
        , m_clock(::getpid())
        , m_nextCpu(start)
        , m_nextActive(start + limitSeconds.value_or(0))
    {
    }

    // The limit the run has passed by now, if any.
    EndedBy check(double now)
    {
        if (!m_limit)
            return EndedBy::None;
        if (now >= m_nextCpu) {
            const double cpuSeconds = runCpuMs() / 1000.0;
            if (cpuSeconds >= *m_limit)
                return EndedBy::CpuTime;
            m_nextCpu = now + std::max((*m_limit - cpuSeconds) / processors(), shortestStep);
        }
        if (now >= m_nextActive) {
            m_clock.sample();
            const double active = now - m_start - m_clock.waitedMs().value_or(0) / 1000.0;
            if (active >= *m_limit)
                return EndedBy::ActiveTime;
            m_nextActive = now + std::clamp(*m_limit - active, shortestStep, samplingStep);
        }
        return EndedBy::None;
    }

    // When check() may have something new to say; nullopt: never.
    std::optional<double> nextCheck() const
    {
        if (!m_limit)
            return std::nullopt;
        return std::min(m_nextCpu, m_nextActive);
    }

    // Read once more as the run ends (a program of the fallback is still
    // there to read, unreaped); nullopt without a limit or without figures.
    std::optional<double> waitedMs()
    {
        if (!m_limit)
            return std::nullopt;
        m_clock.sample();
        return m_clock.waitedMs();
    }

private:
    static constexpr double shortestStep = 0.01;
    // Once the run has been under way as long as its limit, its waits are
    // read this often: a thread that ends loses at most this much of them.
    static constexpr double samplingStep = 0.05;

    static double processors()
    {
        static const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
        return static_cast<double>(std::max(1L, online));
    }

    double runCpuMs()
    {
        if (m_group.kind() != RunGroup::Kind::None)
            return m_group.cpuMs();
        m_clock.sample();
        return m_clock.cpuMs();
    }

    double m_start;
    std::optional<double> m_limit;
    const RunGroup &m_group;
    RunClock m_clock;
    double m_nextCpu;
    double m_nextActive;
};

void endGroupNow(pid_t child)
{
    ::kill(-child, SIGKILL);
    ::kill(child, SIGKILL);
}

} // namespace

Watched watch(pid_t child, double start, const RunLimits &limits, const RunGroup &group,
    ErrorCopy &errorCopy, bool isInit)
{
    Watched watched;
    const int pidFd = openPidFd(child);
    TimeLimitWatch timeLimit(start, limits.timeSeconds, group);
    const bool hasWallDeadline = limits.wallSeconds.has_value();
    const double wallDeadline = start + limits.wallSeconds.value_or(0);
    double graceEnd = 0;
    bool killed = false;
    for (;;) {
        if (hasEnded(child))
            break;
        const double now = monotonicSeconds();
        if (!watched.timedOut) {
            EndedBy passed = timeLimit.check(now);
            if (passed == EndedBy::None && hasWallDeadline && now >= wallDeadline)
                passed = EndedBy::WallClock;
            if (passed != EndedBy::None) {
                watched.timedOut = true;
                watched.endedBy = passed;
                // Everything below us is the program's: we run one at a
                // time, and what it left behind has become our child.
                watched.runnableMs = runnableMilliseconds(::getpid());
                if (isInit) {
                    ::kill(child, SIGTERM);
                    graceEnd = now + initGraceSeconds;
                } else {
                    endGroupNow(child);
                    killed = true;
                }
                continue;
            }
        } else if (!killed && now >= graceEnd) {
            endGroupNow(child);
            killed = true;
            continue;
        }
        std::optional<double> wake;
        if (!watched.timedOut) {
            wake = timeLimit.nextCheck();
            if (hasWallDeadline)
                wake = std::min(wake.value_or(wallDeadline), wallDeadline);
        } else if (!killed) {
            wake = graceEnd;
        }
        int timeout = wake ? static_cast<int>(std::max(0.0, *wake - now) * 1000.0) + 1 : -1;
        // Without a pidfd (old kernels) we look again every few milliseconds.
        if (pidFd < 0 && (timeout < 0 || timeout > 5))
            timeout = 5;
        struct pollfd polled[2] = { { pidFd, POLLIN, 0 }, { errorCopy.readEnd(), POLLIN, 0 } };
        const int ready = ::poll(polled, 2, timeout);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready > 0 && polled[1].revents != 0)
            errorCopy.pump();
    }
    watched.ended = monotonicSeconds();
    watched.waitedMs = timeLimit.waitedMs();
    closeFile(pidFd);
    return watched;
}

} // namespace tarnwell
