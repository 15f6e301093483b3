// Whom the fallback runs a program as when we are root, and the folder it is
// handed for the run: given to that id before the program starts, given
// back to its owner once the program, and all it started, has ended.

#include "executor.h"

#include "executorparts.h"
#include "io.h"

#include "common/contract.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwell {

// runas names the job's own id; otherwise "nobody", if the machine knows it.
void Executor::chooseRunAsId()
{
    if (m_sandbox.runAs) {
        m_unprivilegedUid = m_sandbox.runAs->uid;
        m_unprivilegedGid = m_sandbox.runAs->gid;
    } else if (const passwd *nobody = ::getpwnam(contract::unprivilegedUser)) {
        m_unprivilegedUid = nobody->pw_uid;
        m_unprivilegedGid = nobody->pw_gid;
    }
}

// Root's program would keep every capability and could read our descriptors
// through /proc: it runs as nobody (or the job's own id, runas) instead, in
// a folder handed to that id, and in an IPC namespace of its own, which only
// root can have without the others.
std::string Executor::dropPrivileges(ProgramStart &program)
{
    program.dropPrivileges = true;
    program.uid = m_unprivilegedUid;
    program.gid = m_unprivilegedGid;
    if (!program.workDir)
        return std::string();
    FileDescriptor folder(openFile(program.workDir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    struct stat owner;
    if (!folder.isValid() || ::fstat(folder.get(), &owner) != 0
        || ::fchown(folder.get(), program.uid, program.gid) != 0)
        return failure(std::string("cannot hand over ") + program.workDir, errno);
    // What the folder holds (the source a compile reads) becomes the program's too.
    DIR *entries = ::fdopendir(::fcntl(folder.get(), F_DUPFD_CLOEXEC, 3));
    if (!entries)
        return failure(std::string("cannot hand over ") + program.workDir, errno);
    while (const dirent *entry = ::readdir(entries)) {
        if (entry->d_name[0] == '.'
            && (entry->d_name[1] == '\0' || (entry->d_name[1] == '.' && entry->d_name[2] == '\0')))
            continue;
        ::fchownat(folder.get(), entry->d_name, program.uid, program.gid, AT_SYMLINK_NOFOLLOW);
    }
    ::closedir(entries);
    m_handedOver = HandedOver { std::move(folder), owner.st_uid, owner.st_gid };
    return std::string();
}

// The folder goes back to its owner once the program, and all it started,
// has ended: the next program, run as the same id, can then neither rename
// nor replace what the judge keeps beside the folder it is given.
void Executor::handBack()
{
    if (!m_handedOver)
        return;
    if (::fchown(m_handedOver->folder.get(), m_handedOver->uid, m_handedOver->gid) != 0)
        reportError(STDERR_FILENO, "cannot hand the working folder back", errno);
    m_handedOver.reset();
}

} // namespace tarnwell
