#pragma once

#include <QString>

// The lines that frame a judging log, written alike by the window and by
// tarnwell-judge: the compile, its end, the tests, and the note that a
// failed compile left no log to show.
namespace LogFrame {

inline QString compiling()
{
    return QStringLiteral("Compiling...");
}

inline QString compiled()
{
    return QStringLiteral("Compilation success");
}

inline QString judging()
{
    return QStringLiteral("Judging...");
}

inline QString noErrorLog()
{
    return QStringLiteral("No Error Log.");
}

} // namespace LogFrame
