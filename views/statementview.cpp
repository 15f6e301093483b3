#include "views/fileview.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextDocument>

namespace {

// The statement in Markdown, or else in TeX beside it.
QString statementFile(const QString &markdown)
{
    if (!markdown.endsWith(QLatin1String(".md")))
        return markdown;
    const QString tex = markdown.chopped(3) + QStringLiteral(".tex");
    return !QFileInfo::exists(markdown) && QFileInfo::exists(tex) ? tex : markdown;
}

} // namespace

// Markdown is rendered; a statement in any other form (TeX, plain text) is
// shown as written, since rendering it here would only guess.
void FileView::showStatement(const QString &statementPath)
{
    showAsProse();
    const QString path = statementFile(statementPath);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setPlainText(QStringLiteral("There is no statement for this problem (%1: %2).")
                         .arg(QDir::toNativeSeparators(path), file.errorString()));
        return;
    }
    const QString text = QString::fromUtf8(file.readAll());
    if (QFileInfo(path).suffix().compare(QLatin1String("md"), Qt::CaseInsensitive) == 0)
        document()->setMarkdown(text);
    else
        setPlainText(text);
}
