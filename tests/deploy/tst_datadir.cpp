#include "common/datadir.h"
#include "app/mainwindow.h"
#include "windowdriver.h"
#include "modalanswerer.h"
#include "workspace.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// The test data is found below the start folder first, as a checkout has
// it, else where the install rules put it beside the program's bin/; when
// neither is there the student is told so, with both places.
class tst_DataDir : public QObject
{
    Q_OBJECT

private slots:
    void locate_data();
    void locate();
    void missingDataNamesBothPlaces();
};

void tst_DataDir::locate_data()
{
    QTest::addColumn<bool>("inStartDir");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("expected");

    QTest::newRow("start folder only") << true << false << "start/database";
    QTest::newRow("installed only") << false << true << "usr/share/tarnwell/database";
    QTest::newRow("both: the start folder first") << true << true << "start/database";
    QTest::newRow("neither: the start folder's name") << false << false << "start/database";
}

void tst_DataDir::locate()
{
    QFETCH(bool, inStartDir);
    QFETCH(bool, installed);
    QFETCH(QString, expected);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QDir top(root.path());
    top.mkpath(QStringLiteral("start"));
    top.mkpath(QStringLiteral("usr/bin"));
    if (inStartDir)
        top.mkpath(QStringLiteral("start/database"));
    if (installed)
        top.mkpath(QStringLiteral("usr/share/tarnwell/database"));

    QCOMPARE(DataDir::locate(
                 top.filePath(QStringLiteral("start")), top.filePath(QStringLiteral("usr/bin"))),
        top.filePath(expected));
}

// Started from a folder without database/, the program in the build tree
// finds no installed data either.
void tst_DataDir::missingDataNamesBothPlaces()
{
    Workspace workspace;
    QVERIFY(QDir(workspace.database()).removeRecursively());
    ModalAnswerer answerer;
    const auto window = workspace.openWindow(answerer, QStringLiteral("20260001"));
    WindowDriver driver(*window);
    answerer.clear();

    const QString source = workspace.writeFile(QStringLiteral("student/main.c"),
        workspace.readFile(Workspace::sourceTree() + QStringLiteral("/tests/reference/scanset.c")));
    driver.session().chooseSource(source);
    driver.proceed();

    const QStringList places
        = DataDir::candidates(workspace.root(), QCoreApplication::applicationDirPath());
    QCOMPARE(answerer.texts(),
        QStringList(
            DataDir::notFoundMessage(workspace.root(), QCoreApplication::applicationDirPath())));
    const QString message = answerer.texts().value(0);
    QVERIFY(message.startsWith(QStringLiteral("The test data folder was not found")));
    for (const QString &place : places)
        QVERIFY2(
            message.contains(QLatin1Char('"') + place + QLatin1Char('"')), qPrintable(message));
    QVERIFY(!driver.widget<QLabel>("label_R")->text().startsWith(QStringLiteral("Accepted")));
}

QTEST_MAIN(tst_DataDir)
#include "tst_datadir.moc"
