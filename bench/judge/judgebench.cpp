// Times Proceed on the "Scan Set" reference solution, headless: the compile
// step, the judge step and the whole action, beside a plain shell doing the
// same work (gcc, run the program on the input, cmp) in the same run. Then
// judges a program that is busy for one second and prints how far the
// reported time is from that second.
//
// Usage: judgebench [RUNS]    (QT_QPA_PLATFORM=offscreen is set if unset)

#include "app/mainwindow.h"
#include "mainwindowprobe.h"
#include "modalanswerer.h"
#include "workspace.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double millisecondsOf(const std::function<void()> &work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    return clock.nsecsElapsed() / 1e6;
}

bool shellBaseline(const QString &dir)
{
    QProcess shell;
    shell.setWorkingDirectory(dir);
    shell.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("gcc -std=c11 -Wall main.c -o A.exe && ./A.exe < test_input_ScanSet.txt"
                                " > out.txt && cmp -s out.txt test_output_ScanSet.txt")});
    return shell.waitForFinished(60000) && shell.exitCode() == 0;
}

QByteArray cStringLiteral(const QByteArray &text)
{
    QByteArray literal = "\"";
    for (const char c : text) {
        if (c == '\n')
            literal += "\\n";
        else if (c == '"' || c == '\\')
            literal += QByteArray("\\") + c;
        else
            literal += c;
    }
    return literal + '"';
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(3, atoi(argv[1])) : 21;

    Workspace workspace;
    ModalAnswerer answerer;
    auto window = workspace.openWindow(answerer, QStringLiteral("bench"));
    MainWindowProbe probe(*window);
    auto *result = probe.widget<QLabel>("label_R");
    auto *proceed = probe.widget<QPushButton>("pushButton_proceed");

    const QString student = workspace.writeFile(
        QStringLiteral("student/main.c"),
        workspace.readFile(Workspace::sourceTree() + QStringLiteral("/tests/reference/scanset.c")));
    probe.sourceDir() = QFileInfo(student).absolutePath();
    probe.sourceName() = QStringLiteral("main.c");

    const QString baselineDir = workspace.root() + QStringLiteral("/baseline");
    QDir().mkpath(baselineDir);
    for (const QString &name : {QStringLiteral("test_input_ScanSet.txt"), QStringLiteral("test_output_ScanSet.txt")})
        QFile::copy(workspace.database() + QLatin1Char('/') + name, baselineDir + QLatin1Char('/') + name);
    QFile::copy(student, baselineDir + QStringLiteral("/main.c"));

    std::vector<double> compile, judge, whole, baseline;
    bool allAccepted = true;
    for (int i = 0; i < runs; ++i) {
        compile.push_back(millisecondsOf([&] { probe.compileSource(); }));
        judge.push_back(millisecondsOf([&] { probe.judgeProgram(); }));
        allAccepted = allAccepted && result->text().startsWith(QLatin1String("Accepted"));
        whole.push_back(millisecondsOf([&] { proceed->click(); }));
        allAccepted = allAccepted && result->text().startsWith(QLatin1String("Accepted"));
        baseline.push_back(millisecondsOf([&] { allAccepted = shellBaseline(baselineDir) && allAccepted; }));
    }

    std::printf("Proceed on the Scan Set reference, median of %d runs\n", runs);
    std::printf("  compile step        %8.1f ms\n", median(compile));
    std::printf("  judge step          %8.1f ms\n", median(judge));
    std::printf("  whole Proceed       %8.1f ms\n", median(whole));
    std::printf("  shell baseline      %8.1f ms   (gcc, run, cmp)\n", median(baseline));
    std::printf("  Proceed / baseline  %8.2f x    (target 1.10)\n", median(whole) / median(baseline));

    QByteArray busy = workspace.readFile(QStringLiteral(BUSY_SECOND_SOURCE));
    busy.replace("EXPECTED", cStringLiteral(workspace.readFile(
                                 workspace.database() + QStringLiteral("/test_output_ScanSet.txt"))));
    const QString busySource = workspace.writeFile(QStringLiteral("student/busy.c"), busy);
    probe.sourceName() = QFileInfo(busySource).fileName();
    const int busyRuns = std::max(3, runs / 4);
    std::vector<double> error;
    for (int i = 0; i < busyRuns; ++i) {
        proceed->click();
        const QString text = result->text();
        allAccepted = allAccepted && text.startsWith(QLatin1String("Accepted"));
        error.push_back(text.section(QLatin1Char(' '), 2, 2).toDouble() * 1000.0 - 1000.0);
    }
    std::printf("Program busy for one second, median of %d runs\n", busyRuns);
    std::printf("  reported - 1 s      %8.1f ms   (target 15)\n", median(error));

    if (!allAccepted) {
        std::printf("error: a run was not accepted: %s\n", qPrintable(result->text()));
        return 1;
    }
    return 0;
}
