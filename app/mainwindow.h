#pragma once

#include "problems/problem.h"

#include <QHash>
#include <QMainWindow>
#include <QMargins>
#include <QRect>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <memory>

namespace Ui {
class MainWindow;
}
class QTextBrowser;
class QComboBox;
class Judging;
class QLockFile;
class QTemporaryDir;
struct Confinement;
struct CompileResult;
struct Outcome;
class QScrollArea;
namespace NumberedText {
struct Marks;
}

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    QString localMacAddress();
    bool isJudging() const;

signals:
    // A Proceed has come to its end: a verdict, a refusal or no judging.
    void judgingFinished();

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void on_pushButton_clicked();
    void on_myLineEdit_editingFinished();
    void on_comboBox_activated(int index);
    void on_myLineEdit_returnPressed();
    void on_pushButton_selectCompiler_clicked();
    void on_pushButton_proceed_clicked();
    void on_pushButton_clear_clicked();
    void on_myLineEdit_flags_editingFinished();
    void on_myLineEdit_flags_returnPressed();
    void on_comboBox_2_activated(int index);
    void on_comboBox_3_activated(int index);

private:
    // Style sheets of the result label.
    static const QString idleStyle;
    static const QString acceptedStyle;
    static const QString failureStyle;

    // Start-up, in the order the constructor runs them, and the exit clean-up.
    QString signIn();
    void installCatalogue();
    QVector<Problem> problemsOfSet(const QString &folder) const;
    void showProblemTitle();
    void installDefaults();
    void prepareWorkDir();
    void installProblemMemory();
    void installJudging();
    void takeOverStudentId();
    void setCompiler(const QString &path);
    void removeLeftovers();

    // Files of the work directory, by bare name.
    QString workPath(const QString &name) const;

    // Test data of the current problem.
    const Problem &currentProblem() const { return problems.at(problemIndex); }
    QString testInputName() const;
    QString expectedOutputName() const;
    QString testInputPath() const;
    QString expectedOutputPath() const;
    void storeVerdict(const QString &text, const QString &style);
    void recordResult(const Outcome &outcome);
    QString fileMd5(QString fileName);

    // Compiling and judging: Proceed starts the compile step, whose end
    // starts the judge step, whose end shows the verdict.
    int compileSource();
    Confinement confinement() const;
    QString compileRefusal() const;
    bool isInWorkDir(const QString &path) const;
    void compileFinished(const CompileResult &result);
    void reportCompilationError(const CompileResult &result);
    void judgeProgram();
    void judgeFinished(const Outcome &outcome);
    void showVerdict(const QString &text, const QString &style);
    void endJudging();
    void setInputsEnabled(bool enabled);
    void showProgress();
    QString uniqueResultName();
    void appendToLog(const QString &line);

    // The view panes. The loads for Compare carry its marks (see
    // NumberedText::Marks): the first differing line, or that none differs.
    enum View {
        NoView,
        SourceCodeView,
        TestInputView,
        CorrectOutputView,
        YourResultView,
        StatementView
    };
    void loadFileToPane(const QString &path, int pane);
    void loadFileToPane(const QString &path, int pane, const NumberedText::Marks &marks);
    void showView(int pane, int index);
    void showView(int pane, int index, const NumberedText::Marks &marks);
    QString statementPath() const;
    void showStatement(int pane);
    void showSecretNotice(int pane);
    QString viewPath(int index) const;
    QString resultFilePath() const;
    QTextBrowser *paneBrowser(int pane) const;
    QComboBox *paneSelector(int pane) const;
    int &paneView(int pane);

    QString databaseDir;
    QString studentId;
    int problemCount = 0;
    double timeLimit = 0;
    int problemIndex = 0;
    QString problemCode;
    QString archiveName;
    QString exeName;
    QString problemTitle;
    QString sourceDir;
    QString sourceName;
    QString compiler; // the compiler's file name, as the refusals check it
    QString compilerPath; // the compiler the compile step starts, absolute
    QString compilerFlags;
    QString problemKey;
    QString startDir;
    QString previousStudentId;
    QString machineTag;
    QString workDir;
    QString scriptLine;
    QStringList resultTexts;
    QStringList resultStyles;
    QStringList inputDigests;
    QStringList outputDigests;
    QStringList resultFiles;
    int leftView = 0;
    int rightView = 0;
    int studentIdEntered = 0;
    QStringList problemTitles;
    QStringList problemKeys;
    QVector<Problem> problems;
    QString problemSetDir; // empty for the built-in problems
    QVector<int> shownTests; // per problem, the test the views show (from 0)
    bool shownTestIsSecret() const;
    Ui::MainWindow *ui = nullptr;
    int processTimeout = 0;
    Judging *judging = nullptr;
    std::unique_ptr<QTemporaryDir> buildDir;
    std::unique_ptr<QLockFile> workDirLock;
    QTimer progressTicker;

    // The window on any screen and from the keyboard (app/screenfit.cpp,
    // app/keyboard.cpp), and an honest result label after a refused judging.
    void fitToScreen();
    void refitWithRealFrame();
    void fitForm();
    void unfitForm();
    void layoutFittedForm();
    void restoreFocus(QWidget *focused);
    void setUpKeyboard();
    void focusAfterVerdict();
    void restoreResultLabel();
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

    QScrollArea *formScroller = nullptr;
    QHash<QWidget *, QRect> formGeometry;
    QMargins frameInUse;
    bool verdictStored = false;
    QString labelTextBeforeJudging;
    QString labelStyleBeforeJudging;

    friend class MainWindowProbe;
};
