#pragma once

#include <QString>

namespace Csv {

// A field of a CSV a teacher opens in a spreadsheet: quoted, on its record's
// one line, its control characters spelled out as a terminal shows them,
// with a leading = + - @ (which the spreadsheet would take for a formula)
// made plain text.
QString field(const QString &value);

} // namespace Csv
