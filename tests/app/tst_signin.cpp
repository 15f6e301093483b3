#include "modalanswerer.h"
#include "signin/logindialog.h"
#include "workspace.h"

#include <QLineEdit>
#include <QProcess>
#include <QtTest>

// The ways out of the sign-in dialog. Those that end the process run in a
// child, started from a workspace so they write nothing of ours.
class tst_SignIn : public QObject
{
    Q_OBJECT

private slots:
    void endingPaths_data();
    void endingPaths();
    void passwordFromSettings_data();
    void passwordFromSettings();
    void studentIdRules_data();
    void studentIdRules();
    void unsafeIdKeepsDialogOpen();
};

struct ChildRun
{
    int exitCode = -1;
    QByteArray output;
};

static ChildRun runChild(const QStringList &arguments)
{
    QProcess child;
    child.start(QStringLiteral(SIGNIN_CHILD), arguments);
    ChildRun run;
    if (!child.waitForFinished(30000)) {
        child.kill();
        child.waitForFinished();
        return run;
    }
    run.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    run.output = child.readAllStandardOutput();
    return run;
}

void tst_SignIn::endingPaths_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("windowBuilt");

    QTest::newRow("right password") << QStringList { "signin", "EXAM07_IN_LABS" } << 0 << true;
    QTest::newRow("wrong password") << QStringList { "signin", "exam07" } << 1 << false;
    QTest::newRow("right letters, other case")
        << QStringList { "signin", "exam07_in_labs" } << 1 << false;
    QTest::newRow("trailing blank") << QStringList { "signin", "EXAM07_IN_LABS " } << 1 << false;
    QTest::newRow("empty password") << QStringList { "signin", "" } << 1 << false;
    QTest::newRow("abort") << QStringList { "abort" } << 1 << false;
    QTest::newRow("close button") << QStringList { "close" } << 1 << false;
    QTest::newRow("escape") << QStringList { "escape" } << 1 << false;
}

void tst_SignIn::endingPaths()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(bool, windowBuilt);

    Workspace workspace;
    const ChildRun run = runChild(arguments);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.output.contains("window built"), windowBuilt);
}

void tst_SignIn::passwordFromSettings_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("exitCode");

    QTest::newRow("the lab's new password") << "Lab-2026" << 0;
    QTest::newRow("the old default") << "EXAM07_IN_LABS" << 1;
}

void tst_SignIn::passwordFromSettings()
{
    QFETCH(QString, password);
    QFETCH(int, exitCode);

    Workspace workspace;
    workspace.setSetting(QStringLiteral("passwordSha256"),
        QString::fromLatin1(
            QCryptographicHash::hash("Lab-2026", QCryptographicHash::Sha256).toHex()));
    QCOMPARE(runChild({ QStringLiteral("signin"), password }).exitCode, exitCode);
}

void tst_SignIn::studentIdRules_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("digits") << "20260001" << true;
    QTest::newRow("empty") << "" << true;
    QTest::newRow("letters and dash") << "ab-12_x" << true;
    QTest::newRow("not latin") << QString::fromUtf8("学生07") << true;
    QTest::newRow("blank inside") << "ann lee" << true;
    QTest::newRow("slash") << "../evil" << false;
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("tab") << "a\tb" << false;
    QTest::newRow("line break") << "a\nb" << false;
    QTest::newRow("colon") << "c:x" << false;
}

void tst_SignIn::studentIdRules()
{
    QFETCH(QString, id);
    QFETCH(bool, accepted);
    QCOMPARE(LoginDialog::studentIdProblem(id).isEmpty(), accepted);
}

void tst_SignIn::unsafeIdKeepsDialogOpen()
{
    ModalAnswerer answerer;
    QWidget parent;
    LoginDialog dialog(&parent);
    dialog.show();
    dialog.usernameEdit->setText(QStringLiteral("../../etc"));
    dialog.passwordEdit->setText(QStringLiteral("EXAM07_IN_LABS"));
    dialog.slotAcceptLogin();

    QCOMPARE(answerer.boxes.size(), 1);
    QCOMPARE(answerer.boxes.at(0).title, QStringLiteral("Error Message"));
    QVERIFY(answerer.boxes.at(0).text.contains(QStringLiteral("student ID")));
    QVERIFY(!dialog.loggedIn);
    QVERIFY(dialog.isVisible());
}

QTEST_MAIN(tst_SignIn)
#include "tst_signin.moc"
