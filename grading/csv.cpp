#include "grading/csv.h"

#include "common/plaintext.h"

namespace Csv {

QString field(const QString &value)
{
    // Spelled out first, so the formula guard sees what the cell starts with.
    QString field = PlainText::line(value);
    if (!field.isEmpty() && QStringLiteral("=+-@").contains(field.at(0)))
        field.prepend(QLatin1Char('\''));
    field.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + field + QLatin1Char('"');
}

} // namespace Csv
