#include "app/mainwindow.h"

#include "common/datadir.h"
#include "common/fileops.h"
#include "common/hostdefaults.h"
#include "common/settings.h"
#include "judge/judging.h"
#include "judge/workdir.h"
#include "judge/workfiles.h"
#include "problems/catalogue.h"
#include "problems/problemset.h"
#include "signin/logindialog.h"
#include "ui/messages.h"
#include "ui_mainwindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QMessageBox>
#include <QNetworkInterface>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

const char tarnwellTitle[] = "Tarnwell v1.00";

} // namespace

const QString MainWindow::idleStyle
    = QStringLiteral("QLabel { background-color : lightGray; color : black; }");
const QString MainWindow::acceptedStyle
    = QStringLiteral("QLabel { background-color : lightGray; color : green; }");
const QString MainWindow::failureStyle
    = QStringLiteral("QLabel { background-color : lightGray; color : red; }");

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
{
    processTimeout = 5000;
    const QString signedInId = signIn();

    move(0, 0);
    ui->setupUi(this);
    setWindowTitle(QLatin1String(tarnwellTitle));
    installDefaults();
    installCatalogue();
    problemCode = ui->comboBox->itemText(0);
    exeName = WorkFiles::executable(problemCode);

    ui->myLineEdit->setText(signedInId);
    ui->myLineEdit->setReadOnly(true);
    ui->pushButton->setText(QStringLiteral("Select File"));

    prepareWorkDir();
    installProblemMemory();
    installJudging();

    for (QTextBrowser *browser : { ui->textBrowser, ui->textBrowser_2, ui->textBrowser_debug })
        browser->setTextInteractionFlags(Qt::NoTextInteraction);

    takeOverStudentId();
    ui->myLineEdit->setForegroundRole(QPalette::Shadow);
    setUpKeyboard();
    fitToScreen();
}

MainWindow::~MainWindow()
{
    if (judging)
        judging->cancel();
    removeLeftovers();
    delete ui;
}

// Runs the sign-in dialog and returns the ID it was given. Anything but an
// accepted password ends the process here, before a window is shown.
QString MainWindow::signIn()
{
    auto *dialog = new LoginDialog(this);
    dialog->exec();
    if (!dialog->loggedIn)
        std::exit(1);
    return dialog->usernameEdit->text();
}

// The problems are values; the lists beside them are what the selector,
// the title label and the integrity check read by index. A teacher's
// problem set replaces the built-in problems; what is wrong with it is told
// now, right after sign-in, and again at Proceed.
void MainWindow::installCatalogue()
{
    problemSetDir = Settings::problemSet();
    problems
        = problemSetDir.isEmpty() ? builtInCatalogue(databaseDir) : problemsOfSet(problemSetDir);
    if (!problemSetDir.isEmpty()) {
        ui->comboBox->clear();
        for (const Problem &problem : qAsConst(problems))
            ui->comboBox->addItem(problem.code);
    }
    for (const Problem &problem : qAsConst(problems)) {
        problemTitles << problem.title;
        problemKeys << problem.key;
        inputDigests << (problem.tests.isEmpty() ? QString()
                                                 : problem.tests.constFirst().inputDigest);
        outputDigests << (problem.tests.isEmpty() ? QString()
                                                  : problem.tests.constFirst().expectedDigest);
        shownTests << 0;
    }

    problemCount = problems.size();
    problemTitle = problemTitles.at(0);
    problemKey = problemKeys.at(0);
    timeLimit = problems.at(0).timeLimitSeconds;
    showProblemTitle();
    for (const Problem &problem : qAsConst(problems)) {
        if (!problem.refusal.isEmpty())
            showErrorMessage(problem.refusal);
    }
}

// A set that cannot be used at all still gives the window one entry, which
// says why whenever it is chosen: nothing falls back to the built-in problems.
QVector<Problem> MainWindow::problemsOfSet(const QString &folder) const
{
    const ProblemSet set = loadProblemSet(folder);
    QVector<Problem> loaded;
    if (set.refusal.refused()) {
        Problem refused;
        refused.code = QStringLiteral("-");
        refused.title = QStringLiteral("Problem set refused");
        refused.refusal = set.refusal.message;
        loaded << refused;
        return loaded;
    }
    for (const SetProblem &entry : set.problems) {
        Problem problem = entry.problem;
        if (entry.refusal.refused())
            problem.refusal = entry.refusal.message;
        loaded << problem;
    }
    return loaded;
}

// A long title is cut to the label, and told whole by its tool tip.
void MainWindow::showProblemTitle()
{
    const QLabel *label = ui->label_pName;
    ui->label_pName->setText(
        label->fontMetrics().elidedText(problemTitle, Qt::ElideRight, label->width()));
    ui->label_pName->setToolTip(problemTitle);
}

void MainWindow::installDefaults()
{
    sourceDir = QDir::homePath();
    sourceName = QString();
    setCompiler(HostDefaults::defaultCompilerPath());
    compilerFlags = QStringLiteral("-std=c11 -Wall");
    ui->myLineEdit_flags->setPlaceholderText(compilerFlags);

    problemIndex = 0;
    timeLimit = 5;
    exeName = WorkFiles::executable(problemCode);
    studentId = QString();

    startDir = QDir::currentPath();
    databaseDir = DataDir::locate(startDir, QCoreApplication::applicationDirPath());
    machineTag = localMacAddress().replace(QLatin1Char(':'), QLatin1Char('_'));
}

// The work directory holds copies of the student's work and the judged
// program: it must be this user's own, and one window's alone. What is
// wrong with it is said before anything is judged, and the program ends.
void MainWindow::prepareWorkDir()
{
    const WorkDir prepared = ::prepareWorkDir(Settings::workDir());
    workDir = prepared.path;
    if (!prepared.problem.isEmpty()) {
        showErrorMessage(QStringLiteral("Tarnwell cannot start: %1.").arg(prepared.problem));
        std::exit(1);
    }
    workDirLock = std::make_unique<QLockFile>(workPath(QStringLiteral(".tarnwell.lock")));
    const QString lockProblem = lockWorkDir(*workDirLock, workDir);
    if (!lockProblem.isEmpty()) {
        showErrorMessage(lockProblem);
        std::exit(1);
    }
}

void MainWindow::installProblemMemory()
{
    ui->label_R->setStyleSheet(idleStyle);
    ui->label_R->setText(QStringLiteral("Proceed to get result"));
    for (int i = 0; i < problemCount; ++i) {
        resultStyles << idleStyle;
        resultTexts << QStringLiteral("Proceed to get result ");
        resultFiles << QStringLiteral(" ");
    }
    leftView = 0;
    rightView = 0;
    studentIdEntered = 0;
}

void MainWindow::installJudging()
{
    judging = new Judging(this);
    connect(judging, &Judging::compiled, this, &MainWindow::compileFinished);
    connect(judging, &Judging::judged, this, &MainWindow::judgeFinished);
    progressTicker.setInterval(100);
    connect(&progressTicker, &QTimer::timeout, this, &MainWindow::showProgress);
}

void MainWindow::on_myLineEdit_editingFinished()
{
    takeOverStudentId();
}

void MainWindow::on_myLineEdit_returnPressed()
{
    takeOverStudentId();
}

// Only a changed ID counts; the field is read-only after start-up, so the
// hand-over the constructor makes is the one that opens the window's actions.
void MainWindow::takeOverStudentId()
{
    previousStudentId = studentId;
    studentId = ui->myLineEdit->text();
    if (studentId == previousStudentId)
        return;

    studentIdEntered = 1;
    QMessageBox::information(nullptr, QStringLiteral("Welcome Message"),
        QStringLiteral("Hello there!"), QMessageBox::Ok, QMessageBox::NoButton);
    setWindowTitle(QLatin1String(tarnwellTitle));
}

// The refusals check the compiler by its file name; the compile step starts
// it by its absolute path, so nothing in the work directory can stand in
// for it. Anything that is not there is kept as given, for the refusals.
void MainWindow::setCompiler(const QString &path)
{
    compiler = path;
    compilerPath.clear();
    if (compiler.isEmpty() || !QFile::exists(compiler))
        return;
    compilerPath = QFileInfo(compiler).absoluteFilePath();
    compiler = QFileInfo(compiler).fileName();
    ui->pushButton_selectCompiler->setText(QDir::toNativeSeparators(compilerPath));
}

QString MainWindow::localMacAddress()
{
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        if (!(interface.flags() & QNetworkInterface::IsLoopBack))
            return interface.hardwareAddress();
    }
    return QString();
}

// A judging still running when the window closes ends with it.
void MainWindow::closeEvent(QCloseEvent *event)
{
    if (isJudging()) {
        judging->cancel();
        endJudging();
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::removeLeftovers()
{
    for (const QString &resultFile : qAsConst(resultFiles)) {
        if (!resultFile.trimmed().isEmpty())
            removeIfPresent(workPath(resultFile));
    }
    removeIfPresent(workPath(WorkFiles::machineMark(machineTag, studentId)));
}

QString MainWindow::workPath(const QString &name) const
{
    return workDir + QLatin1Char('/') + name;
}
