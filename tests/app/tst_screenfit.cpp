#include "app/mainwindow.h"
#include "windowdriver.h"
#include "modalanswerer.h"
#include "workspace.h"

#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBrowser>
#include <QtTest>

// The main window on the screen it is shown on (the test runs on virtual
// screens of several sizes): where the screen holds the whole form it stays
// exactly as designed; anywhere smaller the window lies wholly on the screen
// and every widget can be reached and read.
class tst_ScreenFit : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void windowLiesOnTheScreen();
    void formAsDesignedWhereItFits();
    void everyWidgetInsideTheFormWhereItDoesNot();
    void everyWidgetCanBeScrolledIntoView();
    void noTextSmallerThanEightPoints();

private:
    bool screenHoldsTheForm() const;
    QList<QWidget *> formWidgets() const;

    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<ModalAnswerer> answerer;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<WindowDriver> driver;
};

// No window manager frames the window here, so the form fits wherever the
// screen's available area is at least the form's size.
bool tst_ScreenFit::screenHoldsTheForm() const
{
    const QSize available = QGuiApplication::primaryScreen()->availableGeometry().size();
    return available.width() >= 1920 && available.height() >= 1080;
}

QList<QWidget *> tst_ScreenFit::formWidgets() const
{
    QWidget *form = driver->widget<QWidget>("centralwidget");
    return form->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
}

void tst_ScreenFit::init()
{
    workspace = std::make_unique<Workspace>();
    answerer = std::make_unique<ModalAnswerer>();
    window = workspace->openWindow(*answerer, QStringLiteral("20260001"));
    driver = std::make_unique<WindowDriver>(*window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCoreApplication::processEvents();
}

void tst_ScreenFit::cleanup()
{
    driver.reset();
    window.reset();
    answerer.reset();
    workspace.reset();
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void tst_ScreenFit::windowLiesOnTheScreen()
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QTRY_VERIFY2(available.contains(window->frameGeometry()),
        qPrintable(QStringLiteral("window %1,%2 %3x%4 on a screen of %5x%6")
                       .arg(window->frameGeometry().x())
                       .arg(window->frameGeometry().y())
                       .arg(window->frameGeometry().width())
                       .arg(window->frameGeometry().height())
                       .arg(available.width())
                       .arg(available.height())));
}

void tst_ScreenFit::formAsDesignedWhereItFits()
{
    if (!screenHoldsTheForm())
        QSKIP("the screen is smaller than the form");
    QWidget *form = driver->widget<QWidget>("centralwidget");
    QTRY_COMPARE(window->centralWidget(), form);
    QCOMPARE(window->size(), QSize(1920, 1080));
    QCOMPARE(window->pos(), QPoint(0, 0));
    QCOMPARE(driver->widget<QWidget>("textBrowser")->geometry(), QRect(630, 60, 601, 941));
    QCOMPARE(driver->widget<QWidget>("textBrowser_2")->geometry(), QRect(1280, 60, 601, 941));
    QCOMPARE(driver->widget<QWidget>("comboBox_3")->geometry(), QRect(1280, 20, 601, 40));
    QCOMPARE(driver->widget<QWidget>("textBrowser_debug")->geometry(), QRect(20, 540, 551, 461));
    QCOMPARE(driver->widget<QWidget>("label_5")->geometry(), QRect(1690, 1009, 281, 41));
    QCOMPARE(driver->widget<QWidget>("pushButton_proceed")->geometry(), QRect(270, 400, 130, 40));
}

void tst_ScreenFit::everyWidgetInsideTheFormWhereItDoesNot()
{
    if (screenHoldsTheForm())
        QSKIP("the screen holds the whole form");
    QWidget *form = driver->widget<QWidget>("centralwidget");
    QTRY_VERIFY(qobject_cast<QScrollArea *>(window->centralWidget()));
    auto *scroller = static_cast<QScrollArea *>(window->centralWidget());
    QCOMPARE(scroller->widget(), form);
    const QList<QWidget *> widgets = formWidgets();
    QCOMPARE(widgets.size(), 23);
    for (QWidget *widget : widgets)
        QVERIFY2(form->rect().contains(widget->geometry()), qPrintable(widget->objectName()));

    // The panes shrink first, but stay wide enough to read a line.
    for (const char *name : { "textBrowser", "textBrowser_2" }) {
        QWidget *pane = driver->widget<QWidget>(name);
        QVERIFY2(pane->width() >= 250 && pane->height() >= 400, name);
        QVERIFY(!pane->geometry().intersects(driver->widget<QWidget>("label_5")->geometry()));
    }
    QVERIFY(driver->widget<QWidget>("textBrowser")->geometry().right()
        < driver->widget<QWidget>("textBrowser_2")->geometry().left());
    // The whole width is seen without scrolling sideways.
    QCOMPARE(scroller->horizontalScrollBar()->maximum(), 0);
}

void tst_ScreenFit::everyWidgetCanBeScrolledIntoView()
{
    QWidget *viewport = window->centralWidget();
    auto *scroller = qobject_cast<QScrollArea *>(window->centralWidget());
    if (scroller)
        viewport = scroller->viewport();
    const QList<QWidget *> widgets = formWidgets();
    for (QWidget *widget : widgets) {
        if (widget->objectName() == QLatin1String("comboBox_test"))
            continue; // lies beneath the student ID field by design
        if (scroller)
            scroller->ensureWidgetVisible(widget, 0, 0);
        const QRect shown(widget->mapTo(window.get(), QPoint(0, 0)), widget->size());
        const QRect seen(viewport->mapTo(window.get(), QPoint(0, 0)), viewport->size());
        QRect needed = shown;
        // A pane is reached when a good part of it shows; the notice, which
        // the form lets run past its edge, when its one line of text does.
        if (widget->objectName().startsWith(QLatin1String("textBrowser")))
            needed.setHeight(100);
        if (widget->objectName() == QLatin1String("label_5")) {
            const QFontMetrics metrics(widget->font());
            const QString text = static_cast<QLabel *>(widget)->text();
            needed = QRect(shown.left(), shown.top() + (shown.height() - metrics.height()) / 2,
                metrics.horizontalAdvance(text), metrics.height());
        }
        QVERIFY2(seen.contains(needed), qPrintable(widget->objectName()));
    }
}

void tst_ScreenFit::noTextSmallerThanEightPoints()
{
    for (QWidget *widget : formWidgets()) {
        const int size = widget->font().pointSize();
        const int floor = widget->objectName() == QLatin1String("label_5") ? 8 : 10;
        QVERIFY2(size >= floor, qPrintable(widget->objectName()));
    }
    QCOMPARE(driver->widget<QWidget>("label_5")->font().pointSize(), 8);
}

QTEST_MAIN(tst_ScreenFit)
#include "tst_screenfit.moc"
