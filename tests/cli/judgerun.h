#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// tarnwell-judge run to its end as a teacher runs it: its exit status (-1
// when it crashed or never ended) and what it printed.
struct Run
{
    int status = -1;
    QString out;
    QString err;
};

inline Run tarnwellJudge(const QStringList &arguments, const QProcessEnvironment &environment,
    const QString &workingDirectory = QString())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(workingDirectory);
    process.start(QStringLiteral(TARNWELL_JUDGE), arguments);
    Run run;
    if (!process.waitForFinished(300000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

inline Run tarnwellJudge(const QStringList &arguments)
{
    return tarnwellJudge(arguments, QProcessEnvironment::systemEnvironment());
}
