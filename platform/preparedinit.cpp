// The prepared init, on tarnwell-cmd's side. As root on cgroup v1 the
// first program's init is cloned as we start and builds the sandbox while
// the script is on its way and the launcher makes its group (prepareInit);
// startLaunch then hands it the program, with the files through which it
// joins the group, instead of cloning. A script typed a line at a time gets
// the next program's init, and group, built the same way after each program
// (prepareNextProgram). An init whose sandbox no longer fits the program
// (its work folder changed, a folder to hide appeared) is discarded.

#include "executorparts.h"

#include "io.h"
#include "syscallfilter.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <utility>

namespace tarnwell {

void Executor::prepareInit()
{
    // The init hides what is there now; a folder made later is the first
    // program's reason to have one built for it instead.
    for (const std::string &folder : m_sandbox.hidden) {
        struct stat info;
        if (::stat(folder.c_str(), &info) != 0)
            m_preparedWithout.push_back(folder);
    }
    if (!m_sandbox.workDir.empty()) {
        m_preparedWorkDir = FileDescriptor(openFile(m_sandbox.workDir, O_PATH | O_DIRECTORY));
        // The first program says why, as it would have anyway.
        if (!m_preparedWorkDir.isValid())
            return;
    }
    m_preparedLimits = limitsInGroup();
    ProgramStart shared;
    shared.limits = &m_preparedLimits;
    shared.ignoreSigpipe = m_sandbox.ignoreSigpipe;
    shared.syscallFilter = syscallFilter();
    m_prepared = prepareInNamespaces(m_sandbox, shared, m_preparedWorkDir.get());
    if (m_prepared.init < 0)
        m_preparedWorkDir = FileDescriptor();
}

void Executor::prepareNextProgram()
{
    // The clone copies no lock the launcher's thread holds only while it is
    // idle; one still busy (removing what earlier starts left) is not waited
    // for, as the next line may be on its way.
    if (!m_preparesAhead || m_prepared.init >= 0 || !m_namespaceFailure.empty() || !m_launcher
        || !m_launcher->settled())
        return;
    prepareInit();
    m_launcher->renew();
}

// Whether the prepared init's sandbox is still the one the program would
// get: its work folder the same folder, and nothing to hide made since; and
// whether it has a group to join, which may wait for the launcher to make it.
bool Executor::preparedStillFits(const ProgramStart &program, int workDirFd) const
{
    if (bringsItsInstallation(m_sandbox, program.path) || !m_launcher->ready())
        return false;
    for (const std::string &folder : m_preparedWithout) {
        struct stat info;
        if (::stat(folder.c_str(), &info) == 0)
            return false;
    }
    if (!m_preparedWorkDir.isValid())
        return true;
    struct stat prepared;
    struct stat now;
    return ::fstat(m_preparedWorkDir.get(), &prepared) == 0 && ::fstat(workDirFd, &now) == 0
        && prepared.st_dev == now.st_dev && prepared.st_ino == now.st_ino;
}

// Unused, it ends as soon as its socket closes; killed, it ends at once.
void Executor::discardPreparedInit()
{
    m_preparedWorkDir = FileDescriptor();
    if (m_prepared.init < 0)
        return;
    closeFile(m_prepared.programSocket);
    closeFile(m_prepared.statusFd);
    ::kill(m_prepared.init, SIGKILL);
    while (::waitpid(m_prepared.init, nullptr, __WALL) < 0 && errno == EINTR) { }
    m_prepared = PreparedInit();
}

// The program goes to the init that waits for it; if it cannot, the init
// has ended already, and its status tells why once we watch it end.
void Executor::handOverToPrepared(ProgramStart &program, Launch &launch, Report &report)
{
    report.sandbox = SandboxMode::Namespaces;
    setEnvironment(program, SandboxMode::Namespaces);
    launch.child = std::exchange(m_prepared.init, -1);
    launch.initStatus = FileDescriptor(std::exchange(m_prepared.statusFd, -1));
    const FileDescriptor socket(std::exchange(m_prepared.programSocket, -1));
    m_preparedWorkDir = FileDescriptor();
    std::vector<int> joinFiles;
    for (const FileDescriptor &file : launch.joinFiles)
        joinFiles.push_back(file.get());
    if (!handOver(socket.get(), program, joinFiles))
        launch.handOverError = errno;
    launch.joinFiles.clear();
}

} // namespace tarnwell
