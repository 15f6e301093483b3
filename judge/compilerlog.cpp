#include "judge/compilerlog.h"

namespace CompilerLog {

QStringList warnings(const QStringList &log)
{
    QStringList found;
    for (const QString &text : log) {
        for (const QString &line : text.split(QLatin1Char('\n'))) {
            if (!line.isEmpty() && !line.at(0).isSpace()
                && line.contains(QLatin1String(": warning: ")))
                found << line;
        }
    }
    return found;
}

} // namespace CompilerLog
