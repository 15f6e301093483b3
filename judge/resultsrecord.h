#pragma once

#include <QDateTime>
#include <QString>

// What a teacher collects from a lab: one CSV line a judging, appended to
// results-<host name>.csv in the results folder (one file a machine, so no
// two machines ever append to one file on a shared folder), and a copy of
// the judged source. This is what the student's own machine reports, not
// proof: the student controls that machine.
struct ResultsEntry
{
    QDateTime time;
    QString studentId;
    QString hostName;
    QString problemCode;
    QString verdict; // as the window shows it
    QString wallTime; // seconds; empty when nothing ran
    QString sourcePath;
};

namespace ResultsRecord {

QString fileName(const QString &hostName);
QString sourceCopyName(const ResultsEntry &entry);

// Quoted, with a leading = + - @ (which a spreadsheet would take for a
// formula) made plain text.
QString csvField(const QString &value);
QString header();
QString csvLine(const ResultsEntry &entry, const QString &sourceMd5);

// Appends the entry's line and keeps its source copy in folder. Returns
// what went wrong, naming the file and the system's reason; empty when
// everything was written.
QString append(const QString &folder, const ResultsEntry &entry);

} // namespace ResultsRecord
