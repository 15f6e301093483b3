#include "ui_mainwindow.h"

#include <QtTest>

// The main window's widget tree: what each widget is, where it stands and
// what it says. Slots connect by object name, so a wrong name is a lost slot.
class tst_Form : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void widgets_data();
    void widgets();
    void comboItems_data();
    void comboItems();
    void window();
    void idFieldCoversTheHiddenList();
    void retranslateReplacesItems();
    void shownOnAScreenThatHoldsIt();

private:
    QMainWindow *host = nullptr;
    Ui::MainWindow form;
};

void tst_Form::init()
{
    host = new QMainWindow;
    form.setupUi(host);
}

void tst_Form::cleanup()
{
    delete host;
    host = nullptr;
}

void tst_Form::widgets_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pointSize");
    QTest::addColumn<QString>("text");

    const QString times = QStringLiteral("Times New Roman");
    const QString anyFamily;
    const QString noText;
    auto row = [](const char *name, const char *cls, QRect rect, QString family, int size,
                   QString text) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(cls) << rect
                            << family << size << text;
    };
    row("label", "QLabel", { 20, 20, 220, 40 }, times, 14, "Student ID");
    row("myLineEdit", "QLineEdit", { 270, 20, 300, 40 }, anyFamily, 14, noText);
    row("comboBox_test", "QComboBox", { 470, 20, 100, 40 }, times, 14, noText);
    row("label_4", "QLabel", { 20, 90, 220, 40 }, times, 14, "Select Prolem");
    row("comboBox", "QComboBox", { 270, 90, 45, 40 }, times, 14, noText);
    row("label_pName", "QLabel", { 345, 90, 220, 40 }, times, 14, "Select Prolem");
    row("label_selectFile", "QLabel", { 20, 170, 220, 40 }, times, 14, "Select File to Judge");
    row("pushButton", "QPushButton", { 270, 170, 300, 40 }, times, 14, "Select File");
    row("label_selectCompiler", "QLabel", { 20, 250, 220, 40 }, times, 14, "Select Compiler");
    row("pushButton_selectCompiler", "QPushButton", { 270, 250, 300, 40 }, times, 14,
        "C:\\MinGW\\bin\\gcc.exe");
    row("label_2", "QLabel", { 20, 330, 220, 40 }, times, 14, "Compiler Flags");
    row("myLineEdit_flags", "QLineEdit", { 270, 330, 300, 40 }, anyFamily, 14, noText);
    row("label_judge", "QLabel", { 20, 400, 220, 40 }, times, 14, "Judge Your Answer");
    row("pushButton_proceed", "QPushButton", { 270, 400, 130, 40 }, times, 14, "Proceed");
    row("pushButton_clear", "QPushButton", { 440, 400, 130, 40 }, times, 14, "Compare");
    row("label_3", "QLabel", { 20, 470, 220, 40 }, times, 14, "Result");
    row("label_R", "QLabel", { 270, 470, 301, 40 }, times, 14, "");
    row("textBrowser_debug", "QTextBrowser", { 20, 540, 551, 461 }, times, 14, noText);
    row("comboBox_2", "QComboBox", { 630, 20, 601, 40 }, times, 14, noText);
    row("textBrowser", "FileView", { 630, 60, 601, 941 }, times, 10, noText);
    row("comboBox_3", "QComboBox", { 1280, 20, 601, 40 }, times, 14, noText);
    row("textBrowser_2", "FileView", { 1280, 60, 601, 941 }, times, 10, noText);
    row("label_5", "QLabel", { 1690, 1009, 281, 41 }, times, 8, noText);
}

void tst_Form::widgets()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QRect, geometry);
    QFETCH(QString, family);
    QFETCH(int, pointSize);
    QFETCH(QString, text);

    auto *widget = host->findChild<QWidget *>(name);
    QVERIFY2(widget, qPrintable(name));
    QCOMPARE(widget->parentWidget(), form.centralwidget);
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    QCOMPARE(widget->geometry(), geometry);
    QCOMPARE(widget->font().pointSize(), pointSize);
    if (!family.isNull())
        QCOMPARE(widget->font().family(), family);
    if (!text.isNull())
        QCOMPARE(widget->property("text").toString(), text);
}

void tst_Form::comboItems_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("items");

    const QStringList views { "Source Code", "Test Input", "Correct Output", "Your Result",
        "Problem Statement", "Judging Log" };
    QTest::newRow("problems") << "comboBox" << QStringList { "A", "B" };
    QTest::newRow("left views") << "comboBox_2" << QStringList { "Selec a view to show" } + views;
    QTest::newRow("right views") << "comboBox_3" << QStringList { "Select a view to show" } + views;
    QTest::newRow("unused numbers")
        << "comboBox_test"
        << QStringList { "100", "113", "350", "471", "474", "637", "725", "729", "10035", "10055",
               "10071", "10276", "10302", "10346", "10370", "10424", "10783", "10931", "11069",
               "11172", "11384", "11547", "11565", "11614", "11636", "11764", "11777", "11799",
               "11805", "11854", "11970", "12578" };
}

static QStringList itemsOf(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

void tst_Form::comboItems()
{
    QFETCH(QString, name);
    QFETCH(QStringList, items);

    auto *box = host->findChild<QComboBox *>(name);
    QVERIFY(box);
    QCOMPARE(itemsOf(box), items);
    QCOMPARE(box->currentIndex(), 0);
}

void tst_Form::window()
{
    QCOMPARE(host->objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(host->size(), QSize(1920, 1080));
    QCOMPARE(host->maximumSize(), QSize(1920, 1080));
    QCOMPARE(host->sizePolicy().horizontalPolicy(), QSizePolicy::Maximum);
    QCOMPARE(host->sizePolicy().verticalPolicy(), QSizePolicy::Maximum);
    QCOMPARE(host->windowTitle(), QStringLiteral("Judge System"));
    QCOMPARE(host->centralWidget(), form.centralwidget);
    QCOMPARE(host->menuBar()->geometry(), QRect(0, 0, 1920, 21));
    QVERIFY(host->menuBar()->actions().isEmpty());
    QCOMPARE(host->statusBar(), form.statusbar);
    QCOMPARE(form.textBrowser->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(form.textBrowser_2->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    for (QWidget *edit :
        { static_cast<QWidget *>(form.myLineEdit), static_cast<QWidget *>(form.myLineEdit_flags),
            static_cast<QWidget *>(form.textBrowser), static_cast<QWidget *>(form.textBrowser_2) })
        QCOMPARE(edit->locale(), QLocale(QLocale::English, QLocale::UnitedStates));
}

void tst_Form::idFieldCoversTheHiddenList()
{
    const QObjectList stack = form.centralwidget->children();
    QVERIFY(stack.indexOf(form.myLineEdit) > stack.indexOf(form.comboBox_test));
    QCOMPARE(stack.last(), form.comboBox_3);
}

void tst_Form::retranslateReplacesItems()
{
    form.retranslateUi(host);
    form.retranslateUi(host);
    QCOMPARE(form.comboBox->count(), 2);
    QCOMPARE(form.comboBox_2->count(), 7);
    QCOMPARE(form.comboBox_test->count(), 32);
    QCOMPARE(form.pushButton_clear->text(), QStringLiteral("Compare"));
}

// On a real screen of the form's size (this test runs on one) the shown
// window keeps the form's size and every widget its place.
void tst_Form::shownOnAScreenThatHoldsIt()
{
    host->show();
    QVERIFY(QTest::qWaitForWindowExposed(host));
    QCOMPARE(host->size(), QSize(1920, 1080));
    QCOMPARE(form.textBrowser_2->geometry(), QRect(1280, 60, 601, 941));
    QCOMPARE(form.label_5->geometry(), QRect(1690, 1009, 281, 41));
    QVERIFY(form.textBrowser_2->isVisible());
}

QTEST_MAIN(tst_Form)
#include "tst_form.moc"
