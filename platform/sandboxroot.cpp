// The root the init builds, as bubblewrap builds one: a fresh tmpfs under
// the old /tmp holding read-only binds of the system's folders and a few
// files of /etc, its own /proc, a capped /tmp, a /dev of five devices, the
// covers of the hidden folders and the work folder; then pivot_root into
// it, the old root detached, and every mount not ours made read-only.

#include "sandboxinit.h"

#include "common/contract.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace tarnwell::sandboxinit {

namespace {

// Where the new root is built, before it becomes "/".
const char newRoot[] = "/tmp";

const char *const etcFiles[] = { "ld.so.cache", "ld.so.conf", "ld.so.conf.d", "alternatives",
    "passwd", "group", "nsswitch.conf", "localtime" };
// Writable, as they are on the machine.
const char *const devices[]
    = { "/dev/null", "/dev/zero", "/dev/full", "/dev/random", "/dev/urandom" };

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

std::string inRoot(const std::string &path)
{
    return std::string(newRoot) + path;
}

// Blanks and the like stand as octal escapes ("\040") in mountinfo.
std::string unescapedPath(const char *text)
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

unsigned long mountFlags(const char *options)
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

} // namespace

// A compiler outside the system's folders brings its installation along
// (the folder above its bin/), opened before the new root covers it.
void Init::openCompilerPrefix()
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
void Init::buildRoot()
{
    if (::mount("tmpfs", newRoot, "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755,size=1m,nr_inodes=4096")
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
            || ::mount(source, inRoot(m_compilerPrefix).c_str(), nullptr, MS_BIND | MS_REC, nullptr)
                != 0)
            fail(stepRoot);
    }
    if (!makeDirectories(inRoot("/proc"))
        || ::mount(
               "proc", inRoot("/proc").c_str(), "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr)
            != 0)
        fail(stepProc);
    mountEmptyTmp();
    mountDevices();
}

// A folder or file of the machine, at the same place in the new root; a
// symbolic link (/lib -> usr/lib) is made again; what is missing is skipped.
void Init::bringAlong(const std::string &path)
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

void Init::mountDevices()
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
void Init::enterRoot()
{
    if (::chdir(newRoot) != 0 || ::syscall(SYS_pivot_root, ".", ".") != 0
        || ::umount2(".", MNT_DETACH) != 0 || ::chdir("/") != 0)
        fail(stepPivot);
}

// The work folder twice: as tarnwell-cmd opened it in its own mount
// namespace, where what we remount read-only here does not reach (to
// copy from and to), and here, before the new root covers it (a bind
// mount takes its source only from the namespace it is made in).
void Init::openWorkDir()
{
    if (m_outsideWorkDirFd < 0)
        return;
    m_workDirFd = ::openat(m_outsideWorkDirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    m_bindSourceFd = ::open(m_settings.workDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_workDirFd < 0 || m_bindSourceFd < 0)
        fail(stepWorkDir);
}

void Init::mountEmptyTmp()
{
    char options[96];
    std::snprintf(options, sizeof options, "mode=1777,size=%lld,nr_inodes=16384",
        static_cast<long long>(contract::outputLimitBytes));
    if (!makeDirectories(inRoot("/tmp"))
        || ::mount("tmpfs", inRoot("/tmp").c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options) != 0)
        fail(stepTmp);
}

void Init::hideFolders()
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
void Init::bringBackWorkDir()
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

// Nothing outside its own folders is the program's to change: every
// other mount becomes read-only, with the flags the kernel keeps locked
// for mounts from outside the namespace. /proc, /tmp, the covers and the
// work folder are ours, and what lies below them is out of reach anyway.
void Init::makeRestReadOnly()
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

bool Init::isOurs(const std::string &point) const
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

void Init::makeCoversReadOnly()
{
    for (std::size_t i = 0; i < m_covered.size(); ++i) {
        if (m_covered[i]
            && ::mount(nullptr, m_settings.hidden[i].c_str(), nullptr,
                   MS_REMOUNT | MS_BIND | MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr)
                != 0)
            fail(stepReadOnly, static_cast<int>(i));
    }
}

void Init::enterWorkingFolder()
{
    const char *folder = m_workDirFd >= 0 ? m_settings.workDir.c_str() : "/tmp";
    if (::chdir(folder) != 0)
        fail(stepChdir);
    m_program.workDir = nullptr;
}

} // namespace tarnwell::sandboxinit
