#include "sandbox.h"

#include "io.h"

#include "common/contract.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <dirent.h>
#include <sys/prctl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <memory>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tarnwell {

namespace {

// How deep a compile's folder is copied into its tmpfs.
constexpr int copyDepthLimit = 8;

enum Step {
    stepTie,
    stepSetgroups,
    stepUidMap,
    stepGidMap,
    stepPrivate,
    stepRoot,
    stepProc,
    stepTmp,
    stepDevices,
    stepPivot,
    stepHide,
    stepWorkDir,
    stepReadOnly,
    stepRootReadOnly,
    stepChdir,
    stepReceive,
    stepFork,
};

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

// Where the new root is built, before it becomes "/".
const char newRoot[] = "/tmp";

// Brought into the new root from the machine's, read-only.
const char *const systemFolders[] = { "usr", "bin", "sbin", "lib", "lib32", "lib64", "libx32" };
const char *const etcFiles[] = { "ld.so.cache", "ld.so.conf", "ld.so.conf.d", "alternatives",
    "passwd", "group", "nsswitch.conf", "localtime" };
// Writable, as they are on the machine.
const char *const devices[]
    = { "/dev/null", "/dev/zero", "/dev/full", "/dev/random", "/dev/urandom" };

enum MessageKind {
    messageEnded = 1,
    messageSetupFailed = 2,
    messageKeepFailed = 3,
    messageJoinFailed = 4,
};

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

// One write, well under PIPE_BUF, so it arrives whole or not at all.
struct Message
{
    int kind;
    int step;
    int error;
    int detail; // index of the hidden folder for stepHide and stepReadOnly, of the kept file
    int status;
    int countedPeakKib; // -1: not counted (a control group counts)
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

} // namespace

bool bringsItsInstallation(const SandboxPlan &settings, const char *path)
{
    if (settings.workDir.empty())
        return false;
    const std::string_view program(path);
    for (const char *system : systemFolders) {
        const std::string folder = std::string("/") + system + "/";
        if (program.compare(0, folder.size(), folder) == 0)
            return false;
    }
    // A validator staged in its folder is there already.
    const std::string inWorkDir = settings.workDir + "/";
    return program.compare(0, inWorkDir.size(), inWorkDir) != 0;
}

namespace {

class Init
{
public:
    // programSocket: set for a prepared init, whose program comes there once the sandbox stands.
    Init(const SandboxPlan &settings, ProgramStart &program, int workDirFd, int statusFd,
        unsigned uid, unsigned gid, int programSocket = -1)
        : m_settings(settings)
        , m_program(program)
        , m_outsideWorkDirFd(workDirFd)
        , m_statusFd(statusFd)
        , m_uid(uid)
        , m_gid(gid)
        , m_programSocket(programSocket)
    {
    }

    [[noreturn]] void run()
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

private:
    [[noreturn]] void fail(Step step, int detail = -1)
    {
        endSaying({ messageSetupFailed, step, errno, detail, 0, -1 });
    }

    [[noreturn]] void endSaying(const Message &message)
    {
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

    void makeMountsPrivate()
    {
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            fail(stepPrivate);
    }

    // A compiler outside the system's folders brings its installation along
    // (the folder above its bin/), opened before the new root covers it.
    void openCompilerPrefix()
    {
        if (m_outsideWorkDirFd < 0 || !m_program.path
            || !bringsItsInstallation(m_settings, m_program.path))
            return;
        std::string prefix = m_program.path;
        for (int level = 0; level < 2 && prefix.size() > 1; ++level)
            prefix = prefix.substr(0, std::max<std::size_t>(prefix.rfind('/'), 1));
        m_compilerPrefix = prefix;
        m_compilerPrefixFd = ::open(prefix.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (m_compilerPrefixFd < 0)
            fail(stepRoot);
    }

    // The program's whole world, built in a tmpfs as bubblewrap builds it:
    // the system's programs and libraries and the few files of /etc that gcc
    // and the C library read, all read-only (later); its own /proc, /tmp and
    // a minimal /dev. The machine's /home, /root, /run, /var, /mnt, the
    // desktop's sockets: none of it is there. Built under the old /tmp, while
    // the old /proc is still in sight (the kernel wants one to mount ours).
    void buildRoot()
    {
        if (::mount(
                "tmpfs", newRoot, "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755,size=1m,nr_inodes=4096")
            != 0)
            fail(stepRoot);
        for (const char *system : systemFolders)
            bringAlong(std::string("/") + system);
        if (!makeDirectories(inRoot("/etc")))
            fail(stepRoot);
        for (const char *file : etcFiles)
            bringAlong(std::string("/etc/") + file);
        if (m_compilerPrefixFd >= 0) {
            char source[64];
            std::snprintf(source, sizeof source, "/proc/self/fd/%d", m_compilerPrefixFd);
            if (!makeDirectories(inRoot(m_compilerPrefix))
                || ::mount(
                       source, inRoot(m_compilerPrefix).c_str(), nullptr, MS_BIND | MS_REC, nullptr)
                    != 0)
                fail(stepRoot);
        }
        if (!makeDirectories(inRoot("/proc"))
            || ::mount("proc", inRoot("/proc").c_str(), "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                   nullptr)
                != 0)
            fail(stepProc);
        mountEmptyTmp();
        mountDevices();
    }

    static std::string inRoot(const std::string &path) { return std::string(newRoot) + path; }

    // A folder or file of the machine, at the same place in the new root; a
    // symbolic link (/lib -> usr/lib) is made again; what is missing is skipped.
    void bringAlong(const std::string &path)
    {
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0)
            return;
        const std::string target = inRoot(path);
        if (S_ISLNK(info.st_mode)) {
            char link[4096];
            const ssize_t length = ::readlink(path.c_str(), link, sizeof link - 1);
            if (length <= 0)
                fail(stepRoot);
            link[length] = '\0';
            if (::symlink(link, target.c_str()) != 0)
                fail(stepRoot);
            return;
        }
        if (S_ISDIR(info.st_mode)) {
            if (::mkdir(target.c_str(), 0755) != 0)
                fail(stepRoot);
        } else {
            const int file = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (file < 0)
                fail(stepRoot);
            ::close(file);
        }
        if (::mount(path.c_str(), target.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
            fail(stepRoot);
    }

    void mountDevices()
    {
        const std::string dev = inRoot("/dev");
        if (::mkdir(dev.c_str(), 0755) != 0
            || ::mount("tmpfs", dev.c_str(), "tmpfs", MS_NOSUID | MS_NOEXEC,
                   "mode=0755,size=64k,nr_inodes=64")
                != 0)
            fail(stepDevices);
        for (const char *device : devices)
            bringAlong(device);
        const char *const links[][2] = {
            { "/proc/self/fd", "/dev/fd" },
            { "/proc/self/fd/0", "/dev/stdin" },
            { "/proc/self/fd/1", "/dev/stdout" },
            { "/proc/self/fd/2", "/dev/stderr" },
        };
        for (const auto &link : links) {
            if (::symlink(link[0], inRoot(link[1]).c_str()) != 0)
                fail(stepDevices);
        }
    }

    // pivot_root with the new root on top of the old one, which then goes.
    void enterRoot()
    {
        if (::chdir(newRoot) != 0 || ::syscall(SYS_pivot_root, ".", ".") != 0
            || ::umount2(".", MNT_DETACH) != 0 || ::chdir("/") != 0)
            fail(stepPivot);
    }

    // The work folder twice: as tarnwell-cmd opened it in its own mount
    // namespace, where what we remount read-only here does not reach (to
    // copy from and to), and here, before the new root covers it (a bind
    // mount takes its source only from the namespace it is made in).
    void openWorkDir()
    {
        if (m_outsideWorkDirFd < 0)
            return;
        m_workDirFd = ::openat(m_outsideWorkDirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        m_bindSourceFd = ::open(m_settings.workDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (m_workDirFd < 0 || m_bindSourceFd < 0)
            fail(stepWorkDir);
    }

    void mountEmptyTmp()
    {
        char options[96];
        std::snprintf(options, sizeof options, "mode=1777,size=%lld,nr_inodes=16384",
            static_cast<long long>(contract::outputLimitBytes));
        if (!makeDirectories(inRoot("/tmp"))
            || ::mount("tmpfs", inRoot("/tmp").c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options)
                != 0)
            fail(stepTmp);
    }

    void hideFolders()
    {
        m_covered.assign(m_settings.hidden.size(), false);
        for (std::size_t i = 0; i < m_settings.hidden.size(); ++i) {
            const std::string inNewRoot = inRoot(m_settings.hidden[i]);
            const char *folder = inNewRoot.c_str();
            struct stat info;
            if (::stat(folder, &info) != 0) {
                // Not in the new root, or under another cover: out of sight already.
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

    // The compile works in a size-capped tmpfs under the folder's own path,
    // holding a copy of what the folder holds (the source); whatever it
    // writes stays there, and only the kept files (the program) come out.
    // With nothing to keep, the folder itself is there, read-write (a
    // validator's feedback goes there). Either is laid over the covers.
    void bringBackWorkDir()
    {
        if (m_workDirFd < 0)
            return;
        const std::string folder = inRoot(m_settings.workDir);
        if (m_settings.kept.empty()) {
            char source[64];
            std::snprintf(source, sizeof source, "/proc/self/fd/%d", m_bindSourceFd);
            if (!makeDirectories(folder)
                || ::mount(source, folder.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
                fail(stepWorkDir);
            return;
        }
        char options[96];
        std::snprintf(options, sizeof options, "mode=0755,size=%lld,nr_inodes=65536",
            static_cast<long long>(contract::compileFolderBytes));
        if (!makeDirectories(folder)
            || ::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options) != 0)
            fail(stepWorkDir);
        m_compileFolderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // A prepared init's folder is not ready yet: it is copied once the program comes.
        if (m_compileFolderFd < 0 || (m_programSocket < 0 && !copyFilesIn()))
            fail(stepWorkDir);
    }

    bool copyFilesIn() { return copyFolder(m_workDirFd, m_compileFolderFd, copyDepthLimit); }

    // Copies a folder's regular files and, to a bounded depth, its
    // sub-folders (a validator may come as a package of modules); links
    // and anything else stay behind.
    static bool copyFolder(int fromFolder, int toFolder, int depthLeft)
    {
        DIR *entries = ::fdopendir(::fcntl(fromFolder, F_DUPFD_CLOEXEC, 3));
        if (!entries)
            return false;
        bool copied = true;
        while (const dirent *entry = ::readdir(entries)) {
            const char *name = entry->d_name;
            struct stat info;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0
                || ::fstatat(fromFolder, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISREG(info.st_mode))
                copied
                    = copied && copyFile(fromFolder, toFolder, name, contract::compileFolderBytes);
            else if (S_ISDIR(info.st_mode) && depthLeft > 0)
                copied = copied && copySubFolder(fromFolder, toFolder, name, depthLeft - 1);
        }
        ::closedir(entries);
        return copied;
    }

    static bool copySubFolder(int fromFolder, int toFolder, const char *name, int depthLeft)
    {
        const int from
            = ::openat(fromFolder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (from < 0)
            return false;
        int to = -1;
        if (::mkdirat(toFolder, name, 0755) == 0)
            to = ::openat(toFolder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const bool copied = to >= 0 && copyFolder(from, to, depthLeft);
        if (to >= 0)
            ::close(to);
        ::close(from);
        return copied;
    }

    // Returns the index of the kept file that could not be copied out (errno
    // set), or -1. A file the compile did not make is no failure.
    int keepFiles()
    {
        if (m_compileFolderFd < 0)
            return -1;
        for (std::size_t i = 0; i < m_settings.kept.size(); ++i) {
            const char *name = m_settings.kept[i].c_str();
            struct stat info;
            if (::fstatat(m_compileFolderFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (!S_ISREG(info.st_mode)) {
                errno = EINVAL;
                return static_cast<int>(i);
            }
            ::unlinkat(m_outsideWorkDirFd, name, 0);
            if (!copyFile(
                    m_compileFolderFd, m_outsideWorkDirFd, name, contract::compileFolderBytes))
                return static_cast<int>(i);
        }
        return -1;
    }

    // Copies a regular file between folders, its mode's permission bits kept;
    // neither side follows a symbolic link.
    static bool copyFile(int fromFolder, int toFolder, const char *name, std::int64_t cap)
    {
        const int from = ::openat(fromFolder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        struct stat info;
        if (from < 0 || ::fstat(from, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > cap) {
            if (from >= 0 && errno == 0)
                errno = EFBIG;
            if (from >= 0)
                ::close(from);
            return false;
        }
        const int to = ::openat(toFolder, name,
            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, info.st_mode & 0777);
        bool copied = to >= 0;
        off_t offset = 0;
        while (copied && offset < info.st_size) {
            const ssize_t sent
                = ::sendfile(to, from, &offset, static_cast<std::size_t>(info.st_size - offset));
            if (sent == 0)
                break;
            copied = sent > 0 || errno == EINTR;
        }
        const int error = errno;
        if (to >= 0 && ::close(to) != 0)
            copied = false;
        ::close(from);
        errno = copied ? 0 : error;
        return copied;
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
        for (const char *device : devices) {
            if (point == device)
                return true;
        }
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

    // Waits for the program, which tarnwell-cmd hands over once its script
    // names one. Without one, tarnwell-cmd has closed its end: nothing to run.
    void receiveProgram()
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
        while ((got = ::recvmsg(m_programSocket, &message, MSG_CMSG_CLOEXEC)) < 0
            && errno == EINTR) { }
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
    void joinGroup()
    {
        for (const int file : m_joinFiles) {
            if (::write(file, "0", 1) != 1)
                endSaying({ messageJoinFailed, 0, errno, -1, 0, -1 });
            ::close(file);
        }
        m_joinFiles.clear();
    }

    // The words and the environment, as pointers into the text received.
    bool takeHandedStrings(std::size_t size)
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

    static void endEverything(int)
    {
        // As the namespace's init, -1 is every process in it but us.
        const int error = errno;
        ::kill(-1, SIGKILL);
        errno = error;
    }

    // Without a control group we count the namespace's memory ourselves:
    // every 10 ms the proportional set size of each of its processes, the
    // memfd files they hold and the SysV segments of its IPC namespace. Over
    // the limit, everything in the namespace ends. Returns the program's
    // wait status, like reapUntil.
    int reapWhileCounting(pid_t program)
    {
        for (;;) {
            int status = 0;
            pid_t ended;
            while ((ended = ::waitpid(-1, &status, WNOHANG)) > 0) {
                if (ended == program)
                    return status;
            }
            if (ended < 0 && errno == ECHILD)
                return 0;
            const std::int64_t used = namespaceMemory();
            m_countedPeakBytes = std::max(m_countedPeakBytes, used);
            if (used > m_settings.countedMemoryBytes)
                endEverything(0);
            const struct timespec pause = { 0, 10000000 };
            ::nanosleep(&pause, nullptr);
        }
    }

    static std::int64_t namespaceMemory()
    {
        std::int64_t bytes = 0;
        std::vector<std::pair<dev_t, ino_t>> memfds;
        DIR *processes = ::opendir("/proc");
        while (const dirent *entry = processes ? ::readdir(processes) : nullptr) {
            if (entry->d_name[0] < '1' || entry->d_name[0] > '9'
                || std::strcmp(entry->d_name, "1") == 0)
                continue;
            const std::string folder = std::string("/proc/") + entry->d_name;
            bytes += fieldKib(folder + "/smaps_rollup", "Pss:") * 1024;
            bytes += memfdBytes(folder + "/fd", memfds);
        }
        if (processes)
            ::closedir(processes);
        // "key shmid perms size cpid lpid nattch uid gid cuid cgid atime dtime ctime rss swap"
        if (FILE *segments = ::fopen("/proc/sysvipc/shm", "re")) {
            char line[512];
            long long rss = 0;
            while (std::fgets(line, sizeof line, segments)) {
                if (std::sscanf(
                        line, "%*d %*d %*o %*u %*d %*d %*u %*u %*u %*u %*u %*u %*u %*u %lld", &rss)
                    == 1)
                    bytes += rss;
            }
            std::fclose(segments);
        }
        return bytes;
    }

    static std::int64_t fieldKib(const std::string &path, const char *field)
    {
        std::int64_t kib = 0;
        if (FILE *file = ::fopen(path.c_str(), "re")) {
            char line[256];
            const std::size_t length = std::strlen(field);
            while (std::fgets(line, sizeof line, file)) {
                if (std::strncmp(line, field, length) == 0) {
                    kib = std::strtoll(line + length, nullptr, 10);
                    break;
                }
            }
            std::fclose(file);
        }
        return kib;
    }

    // memfd files a process holds, each counted once however many hold it.
    static std::int64_t memfdBytes(
        const std::string &folder, std::vector<std::pair<dev_t, ino_t>> &seen)
    {
        std::int64_t bytes = 0;
        DIR *descriptors = ::opendir(folder.c_str());
        while (const dirent *entry = descriptors ? ::readdir(descriptors) : nullptr) {
            char target[256];
            const ssize_t length
                = ::readlinkat(::dirfd(descriptors), entry->d_name, target, sizeof target - 1);
            if (length <= 0)
                continue;
            // Ended here: a short target must not match with a longer one's leftovers.
            target[length] = '\0';
            if (std::strncmp(target, "/memfd:", 7) != 0)
                continue;
            struct stat info;
            if (::fstatat(::dirfd(descriptors), entry->d_name, &info, 0) != 0)
                continue;
            const std::pair<dev_t, ino_t> id(info.st_dev, info.st_ino);
            if (std::find(seen.begin(), seen.end(), id) != seen.end())
                continue;
            seen.push_back(id);
            bytes += static_cast<std::int64_t>(info.st_blocks) * 512;
        }
        if (descriptors)
            ::closedir(descriptors);
        return bytes;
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

    const SandboxPlan &m_settings;
    ProgramStart &m_program;
    int m_outsideWorkDirFd; // the compile's real folder, opened outside: where the program goes
    int m_workDirFd = -1;
    int m_bindSourceFd = -1;
    int m_compileFolderFd = -1;
    std::int64_t m_countedPeakBytes = 0;
    std::string m_compilerPrefix;
    int m_compilerPrefixFd = -1;
    int m_statusFd;
    unsigned m_uid;
    unsigned m_gid;
    int m_programSocket;
    std::unique_ptr<char[]> m_handedText;
    std::vector<int> m_joinFiles; // received with the program, written once
    std::vector<char *> m_handedWords;
    std::vector<char *> m_handedEnvironment;
    std::vector<bool> m_covered;
};

} // namespace

SandboxPlan planSandbox(std::string_view text)
{
    ParsedSandbox parsed = parseSandboxSettings(text);
    SandboxPlan plan;
    static_cast<SandboxSettings &>(plan) = std::move(parsed.settings);
    plan.enabled = true;
    plan.complaints = std::move(parsed.complaints);
    plan.refusal = std::move(parsed.refusal);
    return plan;
}

namespace {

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
