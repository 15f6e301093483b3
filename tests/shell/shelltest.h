#pragma once

// Helpers for the tests that drive the real tarnwell-cmd the way Tarnwell does:
// a QProcess, script lines on its standard input, "exit" last.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTest>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace shelltest {

struct ScriptResult
{
    bool finished = false;
    int exitCode = -1;
    QByteArray standardError;
};

inline QByteArray scriptText(const QList<QByteArray> &lines)
{
    QByteArray text;
    for (const QByteArray &line : lines)
        text += line + '\n';
    // What Tarnwell sends last, stray CR included.
    return text + "exit\n\r";
}

// Starts the interpreter in workDir and types the script; the caller owns the process.
inline QProcess *startScript(const QString &workDir, const QList<QByteArray> &lines,
    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
    const QString &program = QStringLiteral(TARNWELL_CMD), const QStringList &arguments = {})
{
    auto *process = new QProcess;
    process->setWorkingDirectory(workDir);
    process->setProcessEnvironment(environment);
    process->start(program, arguments);
    if (process->waitForStarted())
        process->write(scriptText(lines));
    return process;
}

inline ScriptResult runScript(const QString &workDir, const QList<QByteArray> &lines,
    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QScopedPointer<QProcess> process(startScript(workDir, lines, environment));
    ScriptResult result;
    result.finished = process->waitForFinished(120000);
    if (!result.finished) {
        process->kill();
        process->waitForFinished();
    }
    result.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    result.standardError = process->readAllStandardError();
    return result;
}

// Runs a script with the report channel on a file; returns the report lines.
inline QList<QByteArray> runReported(const QString &workDir, const QList<QByteArray> &lines,
    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
    ScriptResult *result = nullptr)
{
    QFile reports(QDir(workDir).filePath(QStringLiteral("reports.bin")));
    if (!reports.open(QIODevice::ReadWrite | QIODevice::Truncate))
        return {};
    // QProcess hands the descriptor on, as it is not close-on-exec; tarnwell-cmd makes it so.
    const int fd = ::dup(reports.handle());
    QScopedPointer<QProcess> process(startScript(workDir, lines, environment,
        QStringLiteral(TARNWELL_CMD), { QStringLiteral("--report-fd=%1").arg(fd) }));
    ::close(fd);
    const bool finished = process->waitForFinished(120000);
    if (!finished) {
        process->kill();
        process->waitForFinished();
    }
    if (result) {
        result->finished = finished;
        result->exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
        result->standardError = process->readAllStandardError();
    }
    reports.seek(0);
    QList<QByteArray> found = reports.readAll().split('\n');
    found.removeAll(QByteArray());
    reports.remove();
    return found;
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Puts the fixture program into dir under the given name, executable.
inline bool installFixture(const QString &dir, const QString &name)
{
    const QString target = QDir(dir).filePath(name);
    QFile::remove(target);
    return QFile::copy(QStringLiteral(TARNWELL_FIXTURE), target)
        && QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Gone, or a zombie nobody has reaped yet: either way no longer running.
inline bool isGone(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    if (close < 0 || close + 2 >= text.size())
        return true;
    const char state = text.at(close + 2);
    return state == 'Z' || state == 'X';
}

// Process ids a fixture wrote ("PID" or "PID CHILD"), once the line is complete.
inline QList<pid_t> pidsIn(const QString &path)
{
    QList<pid_t> pids;
    const QByteArray text = readFile(path);
    if (!text.endsWith('\n'))
        return pids;
    for (const QByteArray &word : text.simplified().split(' '))
        pids.append(static_cast<pid_t>(word.toInt()));
    return pids;
}

// Orphaned fixtures become our children, so that we can reap them: the
// machine's init may not, and a test must leave not even a zombie behind.
inline bool adoptOrphans()
{
    return ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
}

// Kills what is left of the given processes and reaps those that became ours.
inline void killAll(const QList<pid_t> &pids)
{
    for (pid_t pid : pids) {
        if (pid > 1 && !isGone(pid))
            ::kill(pid, SIGKILL);
    }
    for (pid_t pid : pids) {
        const bool reaped = QTest::qWaitFor(
            [pid] {
                return ::waitpid(pid, nullptr, WNOHANG) == pid
                    || !QFile::exists(QStringLiteral("/proc/%1").arg(pid));
            },
            5000);
        if (!reaped)
            qWarning("process %d outlived its test", static_cast<int>(pid));
    }
}

// Ends the interpreters a test started, then the programs they ran.
inline void endAll(QList<QProcess *> &interpreters, QList<pid_t> &started)
{
    for (QProcess *process : qAsConst(interpreters)) {
        process->kill();
        process->waitForFinished();
        delete process;
    }
    interpreters.clear();
    killAll(started);
    started.clear();
}

} // namespace shelltest
