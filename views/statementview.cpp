#include "app/mainwindow.h"

#include "problems/statement.h"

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

// The statement's document is built outside the widgets (math made
// readable, TeX through pandoc, samples appended); the view only shows it.
void MainWindow::showStatement(int pane)
{
    if (!studentIdEntered)
        return;

    QTextBrowser *browser = paneBrowser(pane);
    Problem problem = currentProblem();
    problem.statementPath = statementPath();
    const Statement::Document statement = Statement::build(problem);
    switch (statement.format) {
    case Statement::Format::Markdown:
        browser->document()->setMarkdown(statement.text);
        break;
    case Statement::Format::Html:
        browser->setHtml(statement.text);
        break;
    case Statement::Format::PlainText:
        browser->setPlainText(statement.text);
        break;
    }
}
