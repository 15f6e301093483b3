#pragma once

#include <QDateTime>
#include <QString>

#include <memory>

class QTemporaryDir;

// What a compiled program was made from; a change to any of it needs a new
// compile.
struct ProgramOf
{
    int problem = -1;
    QString source;
    QDateTime modified;
    QString flags;
    QString compiler;

    bool operator==(const ProgramOf &other) const
    {
        return problem == other.problem && source == other.source && modified == other.modified
            && flags == other.flags && compiler == other.compiler;
    }
};

// The last program the window compiled, kept for runs on the student's own
// input until the next compile.
class KeptProgram
{
public:
    KeptProgram();
    ~KeptProgram();
    KeptProgram(const KeptProgram &) = delete;
    KeptProgram &operator=(const KeptProgram &) = delete;

    // A compile of what of describes starts: the program before it goes.
    void compileStarts(const ProgramOf &of);
    // The compile's folder, handed over by the judging; none when it made
    // no program.
    void keep(std::unique_ptr<QTemporaryDir> folder);
    bool isOf(const ProgramOf &of) const;
    // The program, by its name in the folder.
    QString path(const QString &exeName) const;
    void drop();

private:
    std::unique_ptr<QTemporaryDir> folder;
    ProgramOf compiling;
    ProgramOf madeOf;
};
