// Times the view panes of the real window, shown (offscreen when there is no
// display), on files of short lines:
//   load     loadFileToPane, as the selectors and Compare use it;
//   (a)      the same file added a paragraph at a time with append, and for
//            Compare the cursor walked down line by line and the markers
//            inserted into the loaded panes afterwards;
//   (b)      the widget's floor: QTextDocument::setPlainText of the same
//            numbered text (markers included for Compare), built beforehand.
// Each figure is the wall time until the call returns and the window has
// handled its pending events once, i.e. how long the window is frozen.
//
// Usage: viewsbench [--full]   (--full also times (a) on a million lines,
// which takes minutes)

#include "app/mainwindow.h"
#include "mainwindowprobe.h"
#include "modalanswerer.h"
#include "views/numberedtext.h"
#include "workspace.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextStream>

#include <cstdio>
#include <cstring>
#include <functional>

namespace {

double secondsOf(const std::function<void()> &work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    QCoreApplication::processEvents();
    return clock.nsecsElapsed() / 1e9;
}

QByteArray shortLines(int count, int changedLine = 0)
{
    QByteArray content;
    content.reserve(count * 12);
    for (int i = 1; i <= count; ++i) {
        content
            += i == changedLine ? QByteArray("changed") : "v " + QByteArray::number(i * 7 % 1000);
        content += '\n';
    }
    return content;
}

class Bench
{
public:
    Bench()
        : window(workspace.openWindow(answerer, QStringLiteral("20260001")))
        , probe(*window)
    {
        window->show();
        QCoreApplication::processEvents();
        probe.problemKey() = QStringLiteral("Bench");
    }

    void loads(const QList<int> &sizes, int lineAtATimeLimit);
    void compares(const QList<int> &sizes, int lineAtATimeLimit);

private:
    QTextBrowser *pane(int number)
    {
        return probe.widget<QTextBrowser>(number == 0 ? "textBrowser" : "textBrowser_2");
    }

    void emptyPanes()
    {
        pane(0)->setText(QString());
        pane(1)->setText(QString());
        QCoreApplication::processEvents();
    }

    // The way a pane was first filled: one append a line, in automatic format.
    void appendLineByLine(const QString &path, int number)
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        QTextStream stream(&file);
        pane(number)->setText(QString());
        qint64 line = 1;
        QString label;
        while (!stream.atEnd()) {
            pane(number)->append(label.setNum(line) + QStringLiteral(":\t") + stream.readLine());
            ++line;
        }
        pane(number)->append(QStringLiteral(" "));
    }

    void walkAndInsertMarkers(const QByteArray &expected, const QByteArray &result)
    {
        const FileLines expectedLines(expected);
        const FileLines resultLines(result);
        const int line = NumberedText::firstDifference(expectedLines, resultLines);
        for (int number : { 0, 1 }) {
            QTextCursor start = pane(number)->textCursor();
            start.movePosition(QTextCursor::Start);
            pane(number)->setTextCursor(start);
        }
        for (int i = 1; i < line; ++i) {
            pane(0)->moveCursor(QTextCursor::Down);
            pane(1)->moveCursor(QTextCursor::Down);
        }
        const QString marker = NumberedText::differenceMarker(line) + QLatin1Char('\n');
        for (int number : { 0, 1 }) {
            QTextCursor copy = pane(number)->textCursor();
            copy.insertText(marker);
            copy.movePosition(QTextCursor::Down);
            copy.insertText(marker);
            pane(number)->moveCursor(QTextCursor::Down);
        }
    }

    Workspace workspace;
    ModalAnswerer answerer;
    std::unique_ptr<MainWindow> window;
    MainWindowProbe probe;
};

void printRow(const char *what, int lines, double ours, double lineAtATime, double floor)
{
    const QByteArray a = lineAtATime < 0
        ? QByteArray("      skipped")
        : QByteArray::number(lineAtATime, 'f', 3).rightJustified(9) + " s  ";
    std::printf("%-22s %9d  %8.3f s  %s %8.3f s   %5.2fx (b)  %s\n", what, lines, ours,
        a.constData(), floor, ours / floor,
        lineAtATime < 0
            ? ""
            : qPrintable(QStringLiteral("%1x faster than (a)").arg(lineAtATime / ours, 0, 'f', 1)));
    std::fflush(stdout);
}

void Bench::loads(const QList<int> &sizes, int lineAtATimeLimit)
{
    for (int lines : sizes) {
        const QByteArray content = shortLines(lines);
        const QString path = workspace.writeFile(QStringLiteral("bench/lines.txt"), content);
        const QString text = NumberedText::displayText(FileLines(content), NumberedText::Unmarked);

        emptyPanes();
        const double ours = secondsOf([&] { probe.loadFileToPane(path, 0); });
        emptyPanes();
        const double floor = secondsOf([&] { pane(0)->document()->setPlainText(text); });
        emptyPanes();
        const double lineAtATime
            = lines <= lineAtATimeLimit ? secondsOf([&] { appendLineByLine(path, 0); }) : -1;
        printRow("load one pane", lines, ours, lineAtATime, floor);
    }
}

void Bench::compares(const QList<int> &sizes, int lineAtATimeLimit)
{
    for (int lines : sizes) {
        const QByteArray expected = shortLines(lines);
        const QByteArray result = shortLines(lines, lines - 10);
        const QString expectedPath
            = workspace.writeFile(QStringLiteral("database/test_output_Bench.txt"), expected);
        const QString resultPath
            = workspace.writeFile(QStringLiteral("work/result_bench.txt"), result);
        probe.resultFiles()[0] = QStringLiteral("result_bench.txt");
        const int line = NumberedText::firstDifference(FileLines(expected), FileLines(result));
        const QString expectedText = NumberedText::displayText(FileLines(expected), line);
        const QString resultText = NumberedText::displayText(FileLines(result), line);

        emptyPanes();
        const double bothPanes = secondsOf([&] {
            probe.loadFileToPane(expectedPath, 0);
            probe.loadFileToPane(resultPath, 1);
        });
        emptyPanes();
        const double ours
            = secondsOf([&] { probe.widget<QPushButton>("pushButton_clear")->click(); });
        emptyPanes();
        const double floor = secondsOf([&] {
            pane(0)->document()->setPlainText(expectedText);
            pane(1)->document()->setPlainText(resultText);
        });
        emptyPanes();
        const double lineAtATime = lines <= lineAtATimeLimit ? secondsOf([&] {
            appendLineByLine(expectedPath, 0);
            appendLineByLine(resultPath, 1);
            walkAndInsertMarkers(expected, result);
        })
                                                             : -1;
        printRow("Compare", lines, ours, lineAtATime, floor);
        std::printf("%-22s %9d  %8.3f s   -> Compare is %.2fx loading both panes\n",
            "  load both panes", lines, bothPanes, ours / bothPanes);
        std::fflush(stdout);
    }
    emptyPanes();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool full = argc > 1 && std::strcmp(argv[1], "--full") == 0;
    const int lineAtATimeLimit = full ? 1000000 : 100000;

    Bench bench;
    std::printf("%-22s %9s  %10s  %13s %10s\n", "", "lines", "ours", "(a) append", "(b) floor");
    bench.loads({ 10000, 100000, 1000000 }, lineAtATimeLimit);
    bench.compares({ 100000, 1000000 }, lineAtATimeLimit);
    return 0;
}
