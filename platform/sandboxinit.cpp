// The init's life: cloned into the new namespaces by tarnwell-cmd, it ties
// itself to tarnwell-cmd, maps its ids, builds the root and enters it (see
// sandboxroot.cpp), takes its program if it was prepared ahead, forks the
// program and reaps to its end, then tells tarnwell-cmd its wait status in
// one message and exits, which ends all the namespace held. A step that
// fails tells which, and why, in the same message, and the init ends.

#include "sandboxinit.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarnwell::sandboxinit {

namespace {

// The program inside runs as this user: never root, whose capabilities
// would survive exec and let it lift the covers.
uid_t innerId(unsigned outer)
{
    return outer != 0 ? outer : 65534;
}

bool writeProcFile(const char *path, const char *text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const auto length = static_cast<ssize_t>(std::strlen(text));
    const bool written = ::write(fd, text, static_cast<std::size_t>(length)) == length;
    const int error = errno;
    ::close(fd);
    errno = error;
    return written;
}

} // namespace

void Init::run()
{
    // Tied first: a tarnwell-cmd killed before its go would otherwise
    // leave us to build the sandbox and run the program with nobody watching.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || !awaitGo(m_program))
        ::_exit(1);
    tieToParent();
    mapIds();
    makeMountsPrivate();
    openWorkDir();
    openCompilerPrefix();
    buildRoot();
    hideFolders();
    bringBackWorkDir();
    enterRoot();
    makeRestReadOnly();
    makeCoversReadOnly();
    enterWorkingFolder();
    if (m_programSocket >= 0) {
        receiveProgram();
        joinGroup();
        if (m_compileFolderFd >= 0 && !copyFilesIn())
            fail(stepWorkDir);
    }
    const pid_t program = ::fork();
    if (program < 0)
        fail(stepFork);
    if (program == 0)
        execProgram(m_program);
    const int status
        = m_settings.countedMemoryBytes > 0 ? reapWhileCounting(program) : reapUntil(program);
    Message message = { messageEnded, 0, 0, 0, status, -1 };
    if (m_settings.countedMemoryBytes > 0)
        message.countedPeakKib = static_cast<int>(m_countedPeakBytes / 1024);
    // Everything the program left ends now, and is reaped, so that its
    // processor time reaches tarnwell-cmd with ours.
    endEverything(0);
    while (::wait(nullptr) > 0 || errno == EINTR) { }
    const int kept = keepFiles();
    if (kept >= 0)
        message = { messageKeepFailed, 0, errno, kept, message.status, -1 };
    if (::write(m_statusFd, &message, sizeof message) < 0) {
        // tarnwell-cmd is gone: nobody to tell.
    }
    // Our exit ends every process left in the namespace.
    ::_exit(0);
}

void Init::fail(Step step, int detail)
{
    endSaying({ messageSetupFailed, step, errno, detail, 0, -1 });
}

void Init::endSaying(const Message &message)
{
    if (::write(m_statusFd, &message, sizeof message) < 0) {
        // Nobody to tell.
    }
    ::_exit(1);
}

void Init::tieToParent()
{
    // Our own session, without the terminal of whoever started the window.
    if (::setsid() < 0 || ::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
        fail(stepTie);
    // tarnwell-cmd's handlers are no use here; as PID 1 we must not die of a stray signal
    // either. SIGTERM is tarnwell-cmd's word at the time limit: we end every
    // process of the namespace and reap them, so their time is counted.
    for (int signalNumber : { SIGHUP, SIGINT })
        ::signal(signalNumber, SIG_DFL);
    struct sigaction ending = {};
    ending.sa_handler = endEverything;
    sigemptyset(&ending.sa_mask);
    if (::sigaction(SIGTERM, &ending, nullptr) != 0)
        fail(stepTie);
}

// tarnwell-cmd is not dumpable, and so neither are we: /proc/self would be
// root's, and the maps could not be written. We are dumpable just as long
// as it takes: undumpable, no program of the namespace can write to our
// status pipe through /proc/1/fd and tell tarnwell-cmd a status of its own.
void Init::mapIds()
{
    if (::prctl(PR_SET_DUMPABLE, 1) != 0)
        fail(stepUidMap);
    char map[64];
    // Older kernels have no setgroups file, and need none.
    if (!writeProcFile("/proc/self/setgroups", "deny") && errno != ENOENT)
        fail(stepSetgroups);
    std::snprintf(map, sizeof map, "%u %u 1\n", innerId(m_uid), m_uid);
    if (!writeProcFile("/proc/self/uid_map", map))
        fail(stepUidMap);
    std::snprintf(map, sizeof map, "%u %u 1\n", innerId(m_gid), m_gid);
    if (!writeProcFile("/proc/self/gid_map", map))
        fail(stepGidMap);
    if (::prctl(PR_SET_DUMPABLE, 0) != 0)
        fail(stepGidMap);
}

void Init::makeMountsPrivate()
{
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        fail(stepPrivate);
}

void Init::endEverything(int)
{
    // As the namespace's init, -1 is every process in it but us.
    const int error = errno;
    ::kill(-1, SIGKILL);
    errno = error;
}

} // namespace tarnwell::sandboxinit
