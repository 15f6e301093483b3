#include "session/keptprogram.h"

#include "judge/folders.h"

#include <QTemporaryDir>

KeptProgram::KeptProgram() = default;

KeptProgram::~KeptProgram()
{
    drop();
}

void KeptProgram::compileStarts(const ProgramOf &of)
{
    drop();
    compiling = of;
}

void KeptProgram::keep(std::unique_ptr<QTemporaryDir> made)
{
    dropTree(folder);
    folder = std::move(made);
    madeOf = folder ? compiling : ProgramOf();
}

bool KeptProgram::isOf(const ProgramOf &of) const
{
    return folder && madeOf == of;
}

QString KeptProgram::path(const QString &exeName) const
{
    return folder ? folder->filePath(exeName) : QString();
}

// Never by QTemporaryDir, which would follow a link put in the folder's place.
void KeptProgram::drop()
{
    dropTree(folder);
    madeOf = ProgramOf();
}
