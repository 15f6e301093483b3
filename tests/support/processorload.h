#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <memory>
#include <vector>

// Busy loops that keep every processor of the machine busy, each in a cpu
// control group of its own where cgroup v1's cpu controller lets us make
// one (as a desktop's services each have one), else in a session of its own.
// Each ends itself after two minutes should the test never get to end it.
class ProcessorLoad
{
public:
    ProcessorLoad()
    {
        const int count = std::max(1, QThread::idealThreadCount()) + 1;
        for (int i = 0; i < count; ++i) {
            const QString group = QStringLiteral("/sys/fs/cgroup/cpu/tarnwell-load-%1-%2")
                                      .arg(QCoreApplication::applicationPid())
                                      .arg(i);
            QString join;
            if (QDir().mkdir(group)) {
                m_groups << group;
                join = QStringLiteral("echo $$ > %1/cgroup.procs && ").arg(group);
            }
            auto process = std::make_unique<QProcess>();
            process->setWorkingDirectory(QStringLiteral("/"));
            process->start(QStringLiteral("sh"),
                { QStringLiteral("-c"),
                    join
                        + QStringLiteral(
                            "exec timeout -s KILL 120 setsid sh -c 'while :; do :; done'") });
            m_busy.push_back(std::move(process));
        }
    }
    ~ProcessorLoad()
    {
        // timeout passes SIGTERM on to the loop it runs.
        for (const auto &process : m_busy)
            process->terminate();
        for (const auto &process : m_busy) {
            if (!process->waitForFinished(30000))
                process->kill();
        }
        for (const QString &group : qAsConst(m_groups))
            QDir().rmdir(group);
    }
    bool started() const
    {
        return std::all_of(m_busy.cbegin(), m_busy.cend(),
            [](const auto &process) { return process->waitForStarted(30000); });
    }

private:
    std::vector<std::unique_ptr<QProcess>> m_busy;
    QStringList m_groups;
};
