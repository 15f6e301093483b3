#include "grouplauncher.h"

#include "reaper.h"

#include <condition_variable>
#include <csignal>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace tarnwell {

struct GroupLauncher::Shared
{
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> jobs;
    std::uint64_t posted = 0; // tickets: the number of each job, in order
    std::uint64_t done = 0;
    std::uint64_t lastMove = 0; // the ticket of the latest move to a fresh group

    // The thread's alone while a move runs; ours once it is done. Removing
    // what others left behind touches none of it.
    RunGroup current; // the group the thread is in
    bool joined = false;
    bool used = false; // a program was started in current
    bool failed = false; // a group could not be made or joined: we stop trying
    std::int64_t memoryBytes = 0;
    std::int64_t processes = 0;
    sigset_t startMask; // the main thread's: what the programs we start inherit

    std::uint64_t post(std::function<void()> job)
    {
        std::lock_guard<std::mutex> lock(mutex);
        jobs.push_back(std::move(job));
        changed.notify_all();
        return ++posted;
    }

    void waitFor(std::uint64_t ticket)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this, ticket] { return done >= ticket; });
    }

    void postMove()
    {
        lastMove = post([this] { moveToFreshGroup(); });
    }

    [[noreturn]] void serve()
    {
        noteLauncherThread(static_cast<pid_t>(::syscall(SYS_gettid)));
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [this] { return !jobs.empty(); });
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job();
            // Freed before it counts as done: settled() promises no malloc lock held.
            job = nullptr;
            std::lock_guard<std::mutex> lock(mutex);
            ++done;
            changed.notify_all();
        }
    }

    // Joining the new group is what takes us out of the old one, which can
    // only then be removed.
    void moveToFreshGroup()
    {
        RunGroup old = std::move(current);
        joined = false;
        used = false;
        const bool made
            = !failed && current.create(memoryBytes, processes) == RunGroup::Kind::Version1;
        joined = made && current.joinSelf();
        if (joined) {
            old.remove();
            return;
        }
        // A move that failed half-way leaves us in parts of both groups,
        // which cannot go while we are there: a later start removes them.
        failed = true;
        if (made)
            current.abandon();
        else
            current.remove();
        old.abandon();
    }
};

GroupLauncher::GroupLauncher(std::int64_t memoryBytes, std::int64_t processes)
    : m_shared(new Shared)
{
    // The thread counts in the group's processes as a task of its own.
    m_shared->memoryBytes = memoryBytes;
    m_shared->processes = processes > 0 ? processes + 1 : 0;
    Shared *shared = m_shared;
    // What earlier starts left behind goes after our own group is ready,
    // and nobody waits for it.
    shared->postMove();
    shared->post([] { RunGroup::removeAbandoned(); });
    // Signals are ours to handle, on the main thread: the new one starts with all blocked.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &shared->startMask);
    std::thread([shared] { shared->serve(); }).detach();
    pthread_sigmask(SIG_SETMASK, &shared->startMask, nullptr);
}

GroupLauncher::~GroupLauncher() = default;

// A thread that failed to move is in no group it may lend (joined is false).
bool GroupLauncher::ready()
{
    renew();
    m_shared->waitFor(m_shared->lastMove);
    return m_shared->joined;
}

void GroupLauncher::startInside(const std::function<void()> &start)
{
    // The move is done (ready() waited for it): what we set now, the next
    // one sees. Meanwhile the main thread only waits, holding no lock: the
    // init, a raw clone of ours, may take malloc's.
    m_shared->used = true;
    Shared *shared = m_shared;
    const std::uint64_t ticket = m_shared->post([shared, &start] {
        // A child starts with its parent thread's signal mask: the main
        // thread's, as before there was this thread, not our own all-blocked
        // one, which would leave the init deaf to its deadline.
        sigset_t blocked;
        pthread_sigmask(SIG_SETMASK, &shared->startMask, &blocked);
        start();
        pthread_sigmask(SIG_SETMASK, &blocked, nullptr);
    });
    m_shared->waitFor(ticket);
}

const RunGroup &GroupLauncher::lend()
{
    m_shared->used = true;
    return m_shared->current;
}

const RunGroup &GroupLauncher::group() const
{
    return m_shared->current;
}

void GroupLauncher::renew()
{
    m_shared->waitFor(m_shared->lastMove);
    if (!m_shared->failed && m_shared->used)
        m_shared->postMove();
}

bool GroupLauncher::settled()
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->done >= m_shared->posted;
}

} // namespace tarnwell
