#include "app/mainwindow.h"

#include "app/hostdefaults.h"
#include "app/settings.h"
#include "app/workfiles.h"
#include "signin/logindialog.h"
#include "ui_mainwindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkInterface>

#include <cstdlib>

namespace {

const char tarnwellTitle[] = "Tarnwell v1.00";

// The catalogue: one row a problem, its index the problem's index everywhere.
// The codes ("A", "B") are the items of the problem selector.
struct Problem {
    const char *title;
    const char *key;
    const char *inputDigest;
    const char *outputDigest;
};

const Problem catalogue[] = {
    {"Scan Set", "ScanSet", "5510ab5aa105b40e21100170477688b6", "da01e688334966dc02a56e3b064882ba"},
    {"Scoring", "Scoring", "cc2391b4f989a6ab966acce2b419b6d0", "3e35c55e2e67aaca2fe6d03ed233c046"},
};

} // namespace

const QString MainWindow::idleStyle =
    QStringLiteral("QLabel { background-color : lightGray; color : black; }");
const QString MainWindow::acceptedStyle =
    QStringLiteral("QLabel { background-color : lightGray; color : green; }");
const QString MainWindow::failureStyle =
    QStringLiteral("QLabel { background-color : lightGray; color : red; }");

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
{
    processTimeout = 5000;
    const QString signedInId = signIn();

    move(0, 0);
    ui->setupUi(this);
    setWindowTitle(QLatin1String(tarnwellTitle));
    installCatalogue();

    ui->myLineEdit->setText(signedInId);
    ui->myLineEdit->setReadOnly(true);
    ui->pushButton->setText(QStringLiteral("Select File"));

    installDefaults();
    prepareWorkDir();
    installProblemMemory();

    for (QTextBrowser *browser : {ui->textBrowser, ui->textBrowser_2, ui->textBrowser_debug})
        browser->setTextInteractionFlags(Qt::NoTextInteraction);

    takeOverStudentId();
    ui->myLineEdit->setForegroundRole(QPalette::Shadow);
    setUpKeyboard();
    fitToScreen();
}

MainWindow::~MainWindow()
{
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

void MainWindow::installCatalogue()
{
    for (const Problem &problem : catalogue)
        problemTitles << QLatin1String(problem.title);
    for (const Problem &problem : catalogue)
        problemKeys << QLatin1String(problem.key);
    for (const Problem &problem : catalogue)
        inputDigests << QLatin1String(problem.inputDigest);
    for (const Problem &problem : catalogue)
        outputDigests << QLatin1String(problem.outputDigest);

    problemCount = problemTitles.size();
    problemTitle = problemTitles.at(0);
    problemKey = problemKeys.at(0);
    ui->label_pName->setText(problemTitle);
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
    problemCode = ui->comboBox->itemText(0);
    exeName = problemCode + QStringLiteral(".exe");
    studentId = QString();

    startDir = QDir::currentPath();
    databaseDir = startDir + QStringLiteral("/database");
    machineTag = localMacAddress().replace(QLatin1Char(':'), QLatin1Char('_'));
}

// The work directory holds copies of the student's work and the judged
// program, so a missing one is made for this user alone.
void MainWindow::prepareWorkDir()
{
    workDir = Settings::workDir();
    if (QDir(workDir).exists())
        return;
    if (!QDir().mkpath(workDir))
        return;
    QFile::setPermissions(workDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                       | QFileDevice::ExeOwner);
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
                             QStringLiteral("Hello there!"), QMessageBox::Ok,
                             QMessageBox::NoButton);
    setWindowTitle(QLatin1String(tarnwellTitle));
}

// An existing compiler is kept by its bare file name: the interpreter finds
// it on its own search path. Anything else is kept as given, for the compile
// step to refuse.
void MainWindow::setCompiler(const QString &path)
{
    compiler = path;
    if (compiler.isEmpty() || !QFile::exists(compiler))
        return;
    compiler = QFileInfo(compiler).fileName();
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

void MainWindow::removeLeftovers()
{
    for (const QString &resultFile : qAsConst(resultFiles)) {
        if (!resultFile.trimmed().isEmpty())
            removeIfPresent(workPath(resultFile));
    }
    removeIfPresent(workPath(machineTag + QLatin1Char('_') + studentId));
}

QString MainWindow::workPath(const QString &name) const
{
    return workDir + QLatin1Char('/') + name;
}

void MainWindow::removeWorkFiles(const QStringList &names)
{
    for (const QString &name : names)
        removeIfPresent(workPath(name));
}
