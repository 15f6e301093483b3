#include "app/mainwindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBrowser>
#include <QTextDocument>

// The current problem's statement, in Markdown or else in TeX beside it.
// Every path to it goes through here, so where statements live is decided
// in one place.
QString MainWindow::statementPath() const
{
    const QString markdown = currentProblem().statementPath;
    if (!markdown.endsWith(QLatin1String(".md")))
        return markdown;
    const QString tex = markdown.chopped(3) + QStringLiteral(".tex");
    return !QFileInfo::exists(markdown) && QFileInfo::exists(tex) ? tex : markdown;
}

// Markdown is rendered; a statement in any other form (TeX, plain text) is
// shown as written, since rendering it here would only guess.
void MainWindow::showStatement(int pane)
{
    if (!studentIdEntered)
        return;

    QTextBrowser *browser = paneBrowser(pane);
    const QString path = statementPath();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        browser->setPlainText(QStringLiteral("There is no statement for this problem (%1: %2).")
                                  .arg(QDir::toNativeSeparators(path), file.errorString()));
        return;
    }
    const QString text = QString::fromUtf8(file.readAll());
    if (QFileInfo(path).suffix().compare(QLatin1String("md"), Qt::CaseInsensitive) == 0)
        browser->document()->setMarkdown(text);
    else
        browser->setPlainText(text);
}
