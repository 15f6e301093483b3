#include "sandbox.h"

#include "io.h"

#include "common/contract.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tarnwell {

namespace {

enum Step {
    stepTie,
    stepSetgroups,
    stepUidMap,
    stepGidMap,
    stepPrivate,
    stepProc,
    stepTmp,
    stepHide,
    stepWorkDir,
    stepReadOnly,
    stepRootReadOnly,
    stepChdir,
    stepFork,
};

const char *const stepNames[] = {
    "tie the init to tarnwell-cmd",
    "deny setgroups",
    "map the user id",
    "map the group id",
    "make the mounts private",
    "mount a fresh /proc",
    "mount an empty /tmp",
    "hide",
    "bring back the work folder",
    "make read-only the cover of",
    "make the rest of the file system read-only",
    "enter the working folder",
    "fork",
};

enum MessageKind { messageEnded = 1, messageSetupFailed = 2 };

// One write, well under PIPE_BUF, so it arrives whole or not at all.
struct Message
{
    int kind;
    int step;
    int error;
    int detail; // index of the hidden folder for stepHide and stepReadOnly
    int status;
};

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

// mkdir -p inside our fresh covers; what exists already is fine.
bool makeDirectories(const std::string &path)
{
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

class Init
{
public:
    Init(const SandboxSettings &settings, ProgramStart &program, bool hasWorkDir, int statusFd,
        unsigned uid, unsigned gid)
        : m_settings(settings)
        , m_program(program)
        , m_hasWorkDir(hasWorkDir)
        , m_statusFd(statusFd)
        , m_uid(uid)
        , m_gid(gid)
    {
    }

    [[noreturn]] void run()
    {
        tieToParent();
        mapIds();
        mountFreshFileSystems();
        openWorkDir();
        mountEmptyTmp();
        hideFolders();
        bringBackWorkDir();
        makeRestReadOnly();
        makeCoversReadOnly();
        enterWorkingFolder();
        const pid_t program = ::fork();
        if (program < 0)
            fail(stepFork);
        if (program == 0)
            execProgram(m_program);
        const Message message = { messageEnded, 0, 0, 0, reapUntil(program) };
        if (::write(m_statusFd, &message, sizeof message) < 0) {
            // tarnwell-cmd is gone: nobody to tell.
        }
        // Our exit ends every process left in the namespace.
        ::_exit(0);
    }

private:
    [[noreturn]] void fail(Step step, int detail = -1)
    {
        const Message message = { messageSetupFailed, step, errno, detail, 0 };
        if (::write(m_statusFd, &message, sizeof message) < 0) {
            // Nobody to tell.
        }
        ::_exit(1);
    }

    void tieToParent()
    {
        // Our own session, without the terminal of whoever started the window.
        if (::setsid() < 0 || ::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
            fail(stepTie);
        // tarnwell-cmd's handlers are no use here; as PID 1 we must not die of a stray signal
        // either.
        for (int signalNumber : { SIGTERM, SIGHUP, SIGINT })
            ::signal(signalNumber, SIG_DFL);
    }

    // tarnwell-cmd is not dumpable, and so neither are we: /proc/self would be
    // root's, and the maps could not be written. We are dumpable just as long
    // as it takes: undumpable, no program of the namespace can write to our
    // status pipe through /proc/1/fd and tell tarnwell-cmd a status of its own.
    void mapIds()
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

    void mountFreshFileSystems()
    {
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            fail(stepPrivate);
        if (::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
            fail(stepProc);
    }

    // Opened here, in our own mount namespace, before anything covers it: a
    // bind mount takes its source only from the namespace it is made in.
    void openWorkDir()
    {
        if (!m_hasWorkDir)
            return;
        m_workDirFd = ::open(m_settings.workDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (m_workDirFd < 0)
            fail(stepWorkDir);
    }

    void mountEmptyTmp()
    {
        char options[96];
        std::snprintf(options, sizeof options, "mode=1777,size=%lld,nr_inodes=16384",
            static_cast<long long>(contract::outputLimitBytes));
        if (::mount("tmpfs", "/tmp", "tmpfs", MS_NOSUID | MS_NODEV, options) != 0)
            fail(stepTmp);
    }

    void hideFolders()
    {
        m_covered.assign(m_settings.hidden.size(), false);
        for (std::size_t i = 0; i < m_settings.hidden.size(); ++i) {
            const char *folder = m_settings.hidden[i].c_str();
            struct stat info;
            if (::stat(folder, &info) != 0) {
                // Gone from sight already (under /tmp, say, or under another cover).
                if (errno == ENOENT)
                    continue;
                fail(stepHide, static_cast<int>(i));
            }
            if (!S_ISDIR(info.st_mode)) {
                errno = ENOTDIR;
                fail(stepHide, static_cast<int>(i));
            }
            if (::mount("tmpfs", folder, "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                    "mode=0755,size=64k,nr_inodes=256")
                != 0)
                fail(stepHide, static_cast<int>(i));
            m_covered[i] = true;
        }
    }

    void bringBackWorkDir()
    {
        if (m_workDirFd < 0)
            return;
        char source[64];
        std::snprintf(source, sizeof source, "/proc/self/fd/%d", m_workDirFd);
        if (!makeDirectories(m_settings.workDir)
            || ::mount(source, m_settings.workDir.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
            fail(stepWorkDir);
    }

    // Nothing outside its own folders is the program's to change: every
    // other mount becomes read-only, with the flags the kernel keeps locked
    // for mounts from outside the namespace. /proc, /tmp, the covers and the
    // work folder are ours, and what lies below them is out of reach anyway.
    void makeRestReadOnly()
    {
        FILE *mounts = ::fopen("/proc/self/mountinfo", "re");
        if (!mounts)
            fail(stepRootReadOnly);
        std::vector<std::pair<std::string, unsigned long>> points;
        char *line = nullptr;
        std::size_t size = 0;
        while (::getline(&line, &size, mounts) > 0) {
            // "36 35 98:0 /root /mount/point rw,nosuid,relatime shared:1 - ext4 /dev/sda1 rw"
            char point[4096];
            char options[512];
            if (std::sscanf(line, "%*s %*s %*s %*s %4095s %511s", point, options) == 2)
                points.emplace_back(unescapedPath(point), mountFlags(options));
        }
        std::free(line);
        std::fclose(mounts);

        for (const auto &[point, flags] : points) {
            if ((flags & MS_RDONLY) || isOurs(point))
                continue;
            const unsigned long remount = MS_REMOUNT | MS_BIND | MS_RDONLY | flags;
            if (::mount(nullptr, point.c_str(), nullptr, remount, nullptr) != 0 && point == "/")
                fail(stepRootReadOnly);
        }
    }

    bool isOurs(const std::string &point) const
    {
        const auto within = [&point](const std::string &folder) {
            return point == folder
                || (point.size() > folder.size() && point.compare(0, folder.size(), folder) == 0
                    && point[folder.size()] == '/');
        };
        if (within("/proc") || within("/tmp"))
            return true;
        if (m_workDirFd >= 0 && within(m_settings.workDir))
            return true;
        for (std::size_t i = 0; i < m_covered.size(); ++i) {
            if (m_covered[i] && within(m_settings.hidden[i]))
                return true;
        }
        return false;
    }

    // Blanks and the like stand as octal escapes ("\040") in mountinfo.
    static std::string unescapedPath(const char *text)
    {
        std::string path;
        for (const char *c = text; *c; ++c) {
            if (c[0] == '\\' && c[1] >= '0' && c[1] <= '7' && c[2] && c[3]) {
                path += static_cast<char>((c[1] - '0') * 64 + (c[2] - '0') * 8 + (c[3] - '0'));
                c += 3;
            } else {
                path += *c;
            }
        }
        return path;
    }

    static unsigned long mountFlags(const char *options)
    {
        static const struct
        {
            const char *name;
            unsigned long flag;
        } known[] = {
            { "ro", MS_RDONLY },
            { "nosuid", MS_NOSUID },
            { "nodev", MS_NODEV },
            { "noexec", MS_NOEXEC },
            { "noatime", MS_NOATIME },
            { "nodiratime", MS_NODIRATIME },
            { "relatime", MS_RELATIME },
            { "strictatime", MS_STRICTATIME },
        };
        unsigned long flags = 0;
        std::string_view rest(options);
        while (!rest.empty()) {
            const std::size_t comma = rest.find(',');
            const std::string_view option = rest.substr(0, comma);
            for (const auto &entry : known) {
                if (option == entry.name)
                    flags |= entry.flag;
            }
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        }
        return flags;
    }

    void makeCoversReadOnly()
    {
        for (std::size_t i = 0; i < m_covered.size(); ++i) {
            if (m_covered[i]
                && ::mount(nullptr, m_settings.hidden[i].c_str(), nullptr,
                       MS_REMOUNT | MS_BIND | MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr)
                    != 0)
                fail(stepReadOnly, static_cast<int>(i));
        }
    }

    void enterWorkingFolder()
    {
        const char *folder = m_workDirFd >= 0 ? m_settings.workDir.c_str() : "/tmp";
        if (::chdir(folder) != 0)
            fail(stepChdir);
        m_program.workDir = nullptr;
    }

    // Reaps orphans as they come until the program itself ends; returns its wait status.
    static int reapUntil(pid_t program)
    {
        for (;;) {
            int status = 0;
            const pid_t ended = ::wait(&status);
            if (ended == program)
                return status;
            if (ended < 0 && errno != EINTR)
                return 0;
        }
    }

    const SandboxSettings &m_settings;
    ProgramStart &m_program;
    bool m_hasWorkDir;
    int m_workDirFd = -1;
    int m_statusFd;
    unsigned m_uid;
    unsigned m_gid;
    std::vector<bool> m_covered;
};

std::string trimmed(std::string_view text)
{
    const std::size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string_view::npos)
        return {};
    const std::size_t end = text.find_last_not_of(" \t\r");
    return std::string(text.substr(start, end - start + 1));
}

} // namespace

SandboxSettings parseSandboxSettings(std::string_view text)
{
    SandboxSettings settings;
    settings.enabled = true;
    auto complain = [&settings](const std::string &line, const char *why) {
        settings.complaints.push_back(
            std::string(contract::sandboxVariable) + ": ignoring '" + line + "': " + why);
    };
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        const std::string line = trimmed(text.substr(0, newline));
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        if (line.empty())
            continue;
        const std::size_t equals = line.find('=');
        const std::string key = equals == std::string::npos ? line : line.substr(0, equals);
        const std::string value
            = equals == std::string::npos ? std::string() : line.substr(equals + 1);
        const bool absolute = !value.empty() && value.front() == '/';
        if (key == contract::sandboxMode) {
            settings.forceFallback = value == contract::sandboxModeFallback;
            settings.requireNamespaces = value == contract::sandboxModeNamespaces;
            if (!settings.forceFallback && !settings.requireNamespaces
                && value != contract::sandboxModeAuto)
                complain(line, "the mode is auto, namespaces or fallback");
        } else if (key == contract::sandboxHide && absolute) {
            settings.hidden.push_back(value);
        } else if (key == contract::sandboxWorkDir && value == contract::sandboxWorkDirNone) {
            settings.workDir.clear();
        } else if (key == contract::sandboxWorkDir && absolute) {
            settings.workDir = value;
        } else if (key == contract::sandboxRunDir && absolute) {
            settings.runDir = value;
        } else if (key == contract::sandboxHide || key == contract::sandboxWorkDir
            || key == contract::sandboxRunDir) {
            complain(line, "not an absolute path");
        } else {
            complain(line, "unknown key");
        }
    }
    return settings;
}

NamespaceStart startInNamespaces(
    const SandboxSettings &settings, ProgramStart &program, bool hasWorkDir)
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
        Init(settings, program, hasWorkDir, status[1], uid, gid).run();
    }
    closeFile(status[1]);
    started.init = static_cast<pid_t>(pid);
    started.statusFd = status[0];
    return started;
}

InitOutcome readInitOutcome(int statusFd, const SandboxSettings &settings)
{
    InitOutcome outcome;
    Message message = {};
    if (readFull(statusFd, reinterpret_cast<char *>(&message), sizeof message) != sizeof message)
        return outcome;
    if (message.kind == messageEnded) {
        outcome.kind = InitOutcome::Ended;
        outcome.status = message.status;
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
