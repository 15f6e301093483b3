// A prepared init's program, handed over. tarnwell-cmd sends it in one
// message on a SOCK_SEQPACKET pair once its script names one: the words and
// the environment as text, and the descriptors (executable, streams, the
// filter's failure pipe, the group's join files) as SCM_RIGHTS. The init
// takes it after its sandbox stands, checks it is whole, and joins the
// run's control group itself before it forks the program.

#include "sandboxinit.h"

#include "io.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace tarnwell {

namespace {

// A prepared init's program comes as one message: this header, then its
// words and its environment, each string ending in a NUL, and with them the
// descriptors, in this order, then the files that join its control group.
struct HandOver
{
    std::uint32_t words;
    std::uint32_t environment;
};
enum HandedFd {
    handedExecutable,
    handedInput,
    handedOutput,
    handedErrors,
    handedFilterFailed,
    handedFds
};
// A line is at most 8191 bytes, its path at most PATH_MAX: this is room enough.
constexpr std::size_t handOverBytes = 64 * 1024;

} // namespace

bool handOver(int programSocket, const ProgramStart &program, const std::vector<int> &joinFiles)
{
    std::string text(sizeof(HandOver), '\0');
    HandOver header = { 0, 0 };
    for (char *const *word = program.argv; *word; ++word, ++header.words)
        text.append(*word, std::strlen(*word) + 1);
    for (char *const *variable = program.envp; *variable; ++variable, ++header.environment)
        text.append(*variable, std::strlen(*variable) + 1);
    std::memcpy(text.data(), &header, sizeof header);
    if (text.size() > handOverBytes) {
        errno = E2BIG;
        return false;
    }
    if (joinFiles.size() > std::size_t(maxJoinFiles)) {
        errno = E2BIG;
        return false;
    }
    std::vector<int> fds(handedFds);
    fds[handedExecutable] = program.executableFd;
    fds[handedInput] = program.fds[0];
    fds[handedOutput] = program.fds[1];
    fds[handedErrors] = program.fds[2];
    fds[handedFilterFailed] = program.filterFailedFd;
    fds.insert(fds.end(), joinFiles.begin(), joinFiles.end());
    for (const int fd : fds) {
        if (fd < 0) {
            errno = EBADF;
            return false;
        }
    }
    const std::size_t fdBytes = sizeof(int) * fds.size();
    iovec content = { text.data(), text.size() };
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * (handedFds + maxJoinFiles))] = {};
    msghdr message = {};
    message.msg_iov = &content;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = CMSG_SPACE(fdBytes);
    cmsghdr *rights = CMSG_FIRSTHDR(&message);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(fdBytes);
    std::memcpy(CMSG_DATA(rights), fds.data(), fdBytes);
    ssize_t sent;
    while ((sent = ::sendmsg(programSocket, &message, MSG_NOSIGNAL)) < 0 && errno == EINTR) { }
    return sent == static_cast<ssize_t>(text.size());
}

namespace sandboxinit {

// Waits for the program, which tarnwell-cmd hands over once its script
// names one. Without one, tarnwell-cmd has closed its end: nothing to run.
void Init::receiveProgram()
{
    // Filled before we join the run's group: none of it counts in the run's memory.
    m_handedText.reset(new char[handOverBytes]);
    iovec content = { m_handedText.get(), handOverBytes };
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * (handedFds + maxJoinFiles))];
    msghdr message = {};
    message.msg_iov = &content;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got;
    while ((got = ::recvmsg(m_programSocket, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) { }
    if (got == 0)
        ::_exit(0);
    const cmsghdr *rights = got > 0 ? CMSG_FIRSTHDR(&message) : nullptr;
    const bool sized = rights && rights->cmsg_len > CMSG_LEN(sizeof(int) * handedFds)
        && rights->cmsg_len <= CMSG_LEN(sizeof(int) * (handedFds + maxJoinFiles));
    const std::size_t count = sized ? (rights->cmsg_len - CMSG_LEN(0)) / sizeof(int) : 0;
    // Never without its group: we would run the program in tarnwell-cmd's own, unlimited.
    if (!sized || rights->cmsg_level != SOL_SOCKET || rights->cmsg_type != SCM_RIGHTS
        || rights->cmsg_len != CMSG_LEN(sizeof(int) * count)
        || (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC))) {
        if (got >= 0)
            errno = EPROTO;
        fail(stepReceive);
    }
    int fds[handedFds + maxJoinFiles];
    std::memcpy(fds, CMSG_DATA(rights), sizeof(int) * count);
    m_joinFiles.assign(fds + handedFds, fds + count);
    if (!takeHandedStrings(static_cast<std::size_t>(got))) {
        errno = EPROTO;
        fail(stepReceive);
    }
    m_program.executableFd = fds[handedExecutable];
    m_program.fds[0] = fds[handedInput];
    m_program.fds[1] = fds[handedOutput];
    m_program.fds[2] = fds[handedErrors];
    m_program.filterFailedFd = fds[handedFilterFailed];
    ::close(m_programSocket);
    m_programSocket = -1;
}

// Joined only now, and by ourselves: a thread moving itself is spared the
// grace period any other move into a cgroup v1 group waits for, and the
// group was still being made while we built the sandbox. What we fork
// from here on is born in it. A group we cannot join is our failure,
// not the namespaces': nothing runs, and tarnwell-cmd says why.
void Init::joinGroup()
{
    for (const int file : m_joinFiles) {
        if (::write(file, "0", 1) != 1)
            endSaying({ messageJoinFailed, 0, errno, -1, 0, -1 });
        ::close(file);
    }
    m_joinFiles.clear();
}

// The words and the environment, as pointers into the text received.
bool Init::takeHandedStrings(std::size_t size)
{
    HandOver header;
    if (size < sizeof header)
        return false;
    std::memcpy(&header, m_handedText.get(), sizeof header);
    char *next = m_handedText.get() + sizeof header;
    char *const end = m_handedText.get() + size;
    const auto take = [&](std::uint32_t count, std::vector<char *> &into) {
        into.clear();
        for (std::uint32_t i = 0; i < count; ++i) {
            char *const nul = static_cast<char *>(std::memchr(next, '\0', end - next));
            if (!nul)
                return false;
            into.push_back(next);
            next = nul + 1;
        }
        into.push_back(nullptr);
        return true;
    };
    if (header.words == 0 || !take(header.words, m_handedWords)
        || !take(header.environment, m_handedEnvironment) || next != end)
        return false;
    m_program.path = m_handedWords.front();
    m_program.argv = m_handedWords.data();
    m_program.envp = m_handedEnvironment.data();
    return true;
}

} // namespace sandboxinit

} // namespace tarnwell
