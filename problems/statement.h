#pragma once

#include "problems/problem.h"

#include <QString>

// What the "Problem Statement" view shows, built without widgets: the
// statement in the form the view renders (Markdown, HTML or plain text),
// its math made readable, its images resolved to sealed files, and the
// sample tests appended where the statement does not hold them already.
namespace Statement {

enum class Format { Markdown, Html, PlainText };

struct Document
{
    Format format = Format::PlainText;
    QString text;
};

// pandoc where it is installed (on PATH), else empty.
QString findPandoc();

Document build(const Problem &problem, const QString &pandoc = findPandoc());

// TeX math ("10^9", "a_i \le 2^{31}", "\frac{n}{2}") as readable text with
// Unicode symbols, super- and subscripts where Unicode has them.
QString mathToText(const QString &tex);

} // namespace Statement
