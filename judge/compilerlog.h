#pragma once

#include <QStringList>

// What gcc said, read once for the window's count and tarnwell-judge's list
// alike.
namespace CompilerLog {

// The lines that start a warning: "file:line:column: warning: …", or
// "cc1: warning: …" for one of the command line. The lines that quote the
// code and point at it belong to the warning above them and always start
// with a blank, so a warning's words quoted from the source never count.
QStringList warnings(const QStringList &log);

} // namespace CompilerLog
