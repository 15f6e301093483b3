#include "app/mainwindow.h"

#include "common/settings.h"
#include "judge/resultsrecord.h"
#include "judge/session.h"

#include <QDateTime>
#include <QSysInfo>

// With a results folder set, every verdict shown is recorded there with a
// copy of the judged source; a folder that cannot be written is told in
// the log and judging goes on.
void MainWindow::recordResult(const QString &verdict, const QString &wallTime)
{
    const QString folder = Settings::resultsDir();
    if (folder.isEmpty())
        return;

    ResultsEntry entry;
    entry.time = QDateTime::currentDateTime();
    entry.studentId = session().studentId();
    entry.hostName = QSysInfo::machineHostName();
    entry.problemCode = session().problemCode();
    entry.verdict = verdict;
    entry.wallTime = wallTime;
    entry.sourcePath = session().archivePath();
    const QString problem = ResultsRecord::append(folder, entry);
    if (!problem.isEmpty())
        session().addToLog(problem);
}
