#pragma once

// The init of a namespace sandbox (see sandbox.h for what it builds), and
// what it tells tarnwell-cmd through its status pipe. One class across
// files named for their part: sandboxinit.cpp its life from clone to exit,
// sandboxroot.cpp the root it builds, sandboxcopy.cpp a compile's folder
// copied in and its kept files out, sandboxreap.cpp the reaping and the
// counting of memory, sandboxhandover.cpp a prepared init's program.

#include "sandbox.h"

#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tarnwell::sandboxinit {

// The set-up steps, in order; readInitOutcome words each.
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

// Brought into the new root from the machine's, read-only.
inline const char *const systemFolders[]
    = { "usr", "bin", "sbin", "lib", "lib32", "lib64", "libx32" };

enum MessageKind {
    messageEnded = 1,
    messageSetupFailed = 2,
    messageKeepFailed = 3,
    messageJoinFailed = 4,
};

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

// Reaps orphans as they come until the program itself ends; returns its wait status.
int reapUntil(pid_t program);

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

    [[noreturn]] void run();

private:
    [[noreturn]] void fail(Step step, int detail = -1);
    [[noreturn]] void endSaying(const Message &message);
    static void endEverything(int);

    // sandboxinit.cpp
    void tieToParent();
    void mapIds();
    void makeMountsPrivate();

    // sandboxroot.cpp
    void openCompilerPrefix();
    void buildRoot();
    void bringAlong(const std::string &path);
    void mountDevices();
    void enterRoot();
    void openWorkDir();
    void mountEmptyTmp();
    void hideFolders();
    void bringBackWorkDir();
    void makeRestReadOnly();
    bool isOurs(const std::string &point) const;
    void makeCoversReadOnly();
    void enterWorkingFolder();

    // sandboxcopy.cpp
    bool copyFilesIn();
    int keepFiles();

    // sandboxhandover.cpp
    void receiveProgram();
    void joinGroup();
    bool takeHandedStrings(std::size_t size);

    // sandboxreap.cpp
    int reapWhileCounting(pid_t program);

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

} // namespace tarnwell::sandboxinit
