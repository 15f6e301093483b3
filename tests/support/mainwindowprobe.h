#pragma once

#include "app/mainwindow.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QWidget>

// Reads and sets the window's state where a test needs more than its widgets show.
class MainWindowProbe
{
public:
    explicit MainWindowProbe(MainWindow &window)
        : w(window)
    {
    }

#define TARNWELL_PROBE(type, name)                                                                 \
    type &name()                                                                                   \
    {                                                                                              \
        return w.name;                                                                             \
    }
    TARNWELL_PROBE(QString, databaseDir)
    TARNWELL_PROBE(QString, studentId)
    TARNWELL_PROBE(int, problemCount)
    TARNWELL_PROBE(double, timeLimit)
    TARNWELL_PROBE(int, problemIndex)
    TARNWELL_PROBE(QString, problemCode)
    TARNWELL_PROBE(QString, exeName)
    TARNWELL_PROBE(QString, problemTitle)
    TARNWELL_PROBE(QString, sourceDir)
    TARNWELL_PROBE(QString, sourceName)
    TARNWELL_PROBE(QString, compiler)
    TARNWELL_PROBE(QString, compilerPath)
    TARNWELL_PROBE(QString, compilerFlags)
    TARNWELL_PROBE(QString, problemKey)
    TARNWELL_PROBE(QString, machineTag)
    TARNWELL_PROBE(QString, workDir)
    TARNWELL_PROBE(QStringList, resultTexts)
    TARNWELL_PROBE(QStringList, resultStyles)
    TARNWELL_PROBE(QStringList, inputDigests)
    TARNWELL_PROBE(QStringList, outputDigests)
    TARNWELL_PROBE(QStringList, resultFiles)
    TARNWELL_PROBE(int, leftView)
    TARNWELL_PROBE(int, rightView)
    TARNWELL_PROBE(int, studentIdEntered)
    TARNWELL_PROBE(QStringList, problemTitles)
    TARNWELL_PROBE(QStringList, problemKeys)
    TARNWELL_PROBE(int, processTimeout)
#undef TARNWELL_PROBE

    QString fileMd5(const QString &path)
    {
        return w.fileMd5(path);
    }
    int compileSource()
    {
        return w.compileSource();
    }
    void setCompiler(const QString &path)
    {
        w.setCompiler(path);
    }
    void loadFileToPane(const QString &path, int pane)
    {
        w.loadFileToPane(path, pane);
    }

    // Points the current problem at other test data in the database
    // directory, as test_input_<key>.txt and test_output_<key>.txt.
    void useTestData(const QString &key)
    {
        TestCase &test = w.problems[w.problemIndex].tests[0];
        test.inputPath
            = w.databaseDir + QStringLiteral("/test_input_") + key + QStringLiteral(".txt");
        test.expectedPath
            = w.databaseDir + QStringLiteral("/test_output_") + key + QStringLiteral(".txt");
        w.problems[w.problemIndex].statementPath
            = w.databaseDir + QLatin1Char('/') + key + QStringLiteral(".md");
        w.problemKey = key;
    }

    // Presses Proceed and waits for the judging it started, if any, to end.
    void proceed()
    {
        QSignalSpy finished(&w, &MainWindow::judgingFinished);
        widget<QPushButton>("pushButton_proceed")->click();
        if (finished.isEmpty())
            finished.wait(60000);
    }

    template <typename T> T *widget(const char *name)
    {
        return w.findChild<T *>(QLatin1String(name));
    }

private:
    MainWindow &w;
};
