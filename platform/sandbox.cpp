// tarnwell-cmd's side of the namespace sandbox: it clones the init, now for
// a program or ahead of one (see sandbox.h), and reads what the init said
// through its status pipe once it has ended. The init itself is in
// sandboxinit.*.

#include "sandbox.h"

#include "io.h"
#include "sandboxinit.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tarnwell {

using namespace sandboxinit;

namespace {

const char *const stepNames[] = {
    "tie the init to tarnwell-cmd",
    "deny setgroups",
    "map the user id",
    "map the group id",
    "make the mounts private",
    "build the new root",
    "mount a fresh /proc",
    "mount an empty /tmp",
    "make /dev",
    "enter the new root",
    "hide",
    "bring back the work folder",
    "make read-only the cover of",
    "make the rest of the file system read-only",
    "enter the working folder",
    "receive the program",
    "fork",
};

// programSocket and parentSocket: a prepared init's two ends, the first its own.
NamespaceStart startInit(const SandboxPlan &settings, ProgramStart &program, int workDirFd,
    int programSocket, int parentSocket)
{
    NamespaceStart started;
    int status[2];
    if (::pipe2(status, O_CLOEXEC) != 0)
        return started;
    const unsigned uid = ::geteuid();
    const unsigned gid = ::getegid();
    // A raw clone works like fork, with the new namespaces; glibc's clone() would want a stack.
    const long pid = ::syscall(SYS_clone,
        CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNS | CLONE_NEWNET | CLONE_NEWIPC | SIGCHLD, nullptr,
        nullptr, nullptr, nullptr);
    if (pid < 0) {
        const int error = errno;
        closeFile(status[0]);
        closeFile(status[1]);
        errno = error;
        return started;
    }
    if (pid == 0) {
        ::close(status[0]);
        // Else our own end would keep the socket open when tarnwell-cmd closes its.
        if (parentSocket >= 0)
            ::close(parentSocket);
        Init(settings, program, workDirFd, status[1], uid, gid, programSocket).run();
    }
    closeFile(status[1]);
    started.init = static_cast<pid_t>(pid);
    started.statusFd = status[0];
    return started;
}

} // namespace

NamespaceStart startInNamespaces(const SandboxPlan &settings, ProgramStart &program, int workDirFd)
{
    return startInit(settings, program, workDirFd, -1, -1);
}

PreparedInit prepareInNamespaces(
    const SandboxPlan &settings, const ProgramStart &shared, int workDirFd)
{
    PreparedInit prepared;
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) != 0)
        return prepared;
    FileDescriptor ours(sockets[0]);
    FileDescriptor theirs(sockets[1]);
    ProgramStart program = shared;
    // Nothing to wait for: the init joins the group itself, before the program it gets later.
    program.goFd = -1;
    program.goOtherEnd = -1;
    const NamespaceStart started
        = startInit(settings, program, workDirFd, theirs.get(), ours.get());
    if (started.init < 0)
        return prepared;
    prepared.init = started.init;
    prepared.statusFd = started.statusFd;
    prepared.programSocket = ours.release();
    return prepared;
}

InitOutcome readInitOutcome(int statusFd, const SandboxPlan &settings)
{
    InitOutcome outcome;
    Message message = {};
    if (readFull(statusFd, reinterpret_cast<char *>(&message), sizeof message) != sizeof message)
        return outcome;
    if (message.kind == messageEnded) {
        outcome.kind = InitOutcome::Ended;
        outcome.status = message.status;
        outcome.countedPeakKib = message.countedPeakKib;
        return outcome;
    }
    if (message.kind == messageJoinFailed) {
        outcome.kind = InitOutcome::OurFailure;
        outcome.failure = std::string("cannot join the program's control group: ")
            + std::strerror(message.error);
        return outcome;
    }
    if (message.kind == messageKeepFailed) {
        outcome.kind = InitOutcome::OurFailure;
        outcome.status = message.status;
        const std::size_t kept = static_cast<std::size_t>(message.detail);
        outcome.failure = "cannot copy "
            + (kept < settings.kept.size() ? settings.kept[kept] : std::string("the program"))
            + " out of the compile's folder: " + std::strerror(message.error);
        return outcome;
    }
    outcome.kind = InitOutcome::SetupFailed;
    const int count = static_cast<int>(sizeof stepNames / sizeof stepNames[0]);
    outcome.failure = std::string("cannot ")
        + (message.step >= 0 && message.step < count ? stepNames[message.step] : "set up");
    if (message.detail >= 0 && static_cast<std::size_t>(message.detail) < settings.hidden.size())
        outcome.failure += " " + settings.hidden[static_cast<std::size_t>(message.detail)];
    if (message.step == stepWorkDir || message.step == stepChdir)
        outcome.failure
            += " " + (settings.workDir.empty() ? std::string("/tmp") : settings.workDir);
    outcome.failure += std::string(": ") + std::strerror(message.error);
    return outcome;
}

} // namespace tarnwell
