/*
 * Tests a main window's two view panes and their selectors by emitting each selector's activated
 * signal, as a user's pick would. Each test gets a fresh Workspace and ModalAnswerer from init.
 * openWindow builds the window on them and wraps it in a WindowDriver. cleanup tears these down in
 * reverse order and checks that no top-level widget survives. The cases check which file each view
 * code shows, the numbered rendering of odd bytes, the "File Not Found!" box and later refresh,
 * the empty-ID gate, statement rendering, and the capped display of very large output.
 */
#include "app/mainwindow.h"
#include "windowdriver.h"
#include "modalanswerer.h"
#include "panetext.h"
#include "workspace.h"

#include <QComboBox>
#include <QDir>
#include <QScrollBar>
#include <QTextBrowser>
#include <QtTest>

// The two view panes: what each view code shows, the numbered display of
// ordinary and odd files, the "File Not Found!" road, and the gate.
class tst_Panes : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void numberedDisplay_data();
    void numberedDisplay();
    void viewCodes_data();
    void viewCodes();
    void emptyingAndUnknownCodes_data();
    void emptyingAndUnknownCodes();
    void fileNotFound_data();
    void fileNotFound();
    void yourResultAfterItsFileIsGoneAndAfterANewJudging();
    void viewsFollowTheCurrentProblem();
    void bothPanesCanShowTheSameView();
    void resultIsFoundWhicheverDirectoryIsCurrent();
    void longFileShowsEveryLine();
    void gate_data();
    void gate();
    void statement_data();
    void statement();
    void statementFollowsTheProblem();
    void outputAtTheCap_data();
    void outputAtTheCap();

private:
    void openWindow(const QString &id = QStringLiteral("20260001"));
    void chooseSource(const QByteArray &content);
    void choose(int pane, int code);
    QTextBrowser *pane(int pane);
    QComboBox *selector(int pane);

    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<ModalAnswerer> answerer;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<WindowDriver> driver;
};

void tst_Panes::init()
{
    workspace = std::make_unique<Workspace>();
    answerer = std::make_unique<ModalAnswerer>();
}

// The driver was built on *window and the window on *answerer, so each is reset before what it was
// built on; the final check keeps a leaked window from leaking into the next test.
void tst_Panes::cleanup()
{
    driver.reset();
    window.reset();
    answerer.reset();
    workspace.reset();
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void tst_Panes::openWindow(const QString &id)
{
    // Boxes raised while the window opens are cleared, so each test counts only the boxes its own
    // actions cause.
    window = workspace->openWindow(*answerer, id);
    driver = std::make_unique<WindowDriver>(*window);
    answerer->clear();
}

void tst_Panes::chooseSource(const QByteArray &content)
{
    // The source always lands at student/main.c under the workspace, and the full path returned by
    // writeFile is what the session is given.
    const QString path = workspace->writeFile(QStringLiteral("student/main.c"), content);
    driver->session().chooseSource(path);
}

// As the user picks an item: through the selector's own signal.
void tst_Panes::choose(int paneNumber, int code)
{
    // Emitting activated does not itself change the combo box's currentIndex, so any index the
    // tests later read back was set by the window's own handler.
    emit selector(paneNumber)->activated(code);
}

QTextBrowser *tst_Panes::pane(int paneNumber)
{
    // Pane 0 maps to "textBrowser" and every other number to "textBrowser_2"; selector below
    // follows the same rule.
    return driver->widget<QTextBrowser>(paneNumber == 0 ? "textBrowser" : "textBrowser_2");
}

QComboBox *tst_Panes::selector(int paneNumber)
{
    return driver->widget<QComboBox>(paneNumber == 0 ? "comboBox_2" : "comboBox_3");
}

void tst_Panes::numberedDisplay_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("shown");

    // These are the characters the rows below expect in place of a NUL byte, a lone carriage
    // return and undecodable bytes.
    const QString nul(QChar(0x2400));
    const QString cr(QChar(0x240d));
    const QString bad(QChar::ReplacementCharacter);

    // Every non-empty file ends with one extra " " paragraph, whether or not its last line has a
    // line break. So "alpha\nbeta" and "alpha\nbeta\n" both give three paragraphs, while an empty
    // file gives only "(empty)".
    QTest::newRow("two lines without a last line break")
        << QByteArray("alpha\nbeta") << QStringList { "1:\talpha", "2:\tbeta", " " };
    QTest::newRow("two lines with a last line break")
        << QByteArray("alpha\nbeta\n") << QStringList { "1:\talpha", "2:\tbeta", " " };
    QTest::newRow("empty file") << QByteArray() << QStringList { "(empty)" };
    QTest::newRow("one line break only") << QByteArray("\n") << QStringList { "1:\t", " " };
    QTest::newRow("tabs and leading blanks kept") << QByteArray(
        "\tint x;\n    return 0; \n") << QStringList { "1:\t\tint x;", "2:\t    return 0; ", " " };
    QTest::newRow("blank line keeps its number")
        << QByteArray("a\n\nb\n") << QStringList { "1:\ta", "2:\t", "3:\tb", " " };
    QTest::newRow("crlf line ends")
        << QByteArray("a\r\nb\r\n") << QStringList { "1:\ta", "2:\tb", " " };
    QTest::newRow("utf-8 text") << QByteArray("Gr\xc3\xbc\xc3\x9f"
                                              "e\n")
                                << QStringList { QString::fromUtf8("1:\tGr\xc3\xbc\xc3\x9f"
                                                                   "e"),
                                       " " };
    QTest::newRow("markup shown as written")
        << QByteArray(
               "<b>bold</b>\n<img src=\"x.png\">\n<a href=\"http://example.invalid/\">link</a>\n")
        << QStringList { "1:\t<b>bold</b>", "2:\t<img src=\"x.png\">",
               "3:\t<a href=\"http://example.invalid/\">link</a>", " " };
    QTest::newRow("html document shown as written")
        << QByteArray("<html><body><h1>T</h1><p>x</p></body></html>")
        << QStringList { "1:\t<html><body><h1>T</h1><p>x</p></body></html>", " " };
    // The length 6 is passed explicitly because the literal holds a NUL, at which the plain char*
    // constructor would stop: a, NUL, b, newline, c, newline.
    QTest::newRow("nul bytes do not end the line")
        << QByteArray("a\0b\nc\n", 6) << QStringList { "1:\ta" + nul + "b", "2:\tc", " " };
    QTest::newRow("invalid utf-8 keeps the lines after it")
        << QByteArray("\xff\xfe"
                      "ok\n\xe2\x82"
                      "x\nlast")
        << QStringList { "1:\t" + bad + bad + "ok", "2:\t" + bad + bad + "x", "3:\tlast", " " };
    QTest::newRow("lone carriage return is no line end")
        << QByteArray("a\rb\nc\r\r\n") << QStringList { "1:\ta" + cr + "b", "2:\tc" + cr, " " };
    // The three-byte sequence appears as a single replacement character and does not split the
    // line; only \n ends a line here.
    QTest::newRow("paragraph separator is no line end") << QByteArray(
        "a\xe2\x80\xa9"
        "b\nc\n") << QStringList { "1:\ta" + bad + "b", "2:\tc", " " };
}

void tst_Panes::numberedDisplay()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, shown);

    openWindow();
    chooseSource(content);
    for (int paneNumber : { 0, 1 }) {
        choose(paneNumber, SourceCodeView);
        QCOMPARE(paragraphs(pane(paneNumber)), shown);
        // Checking every character format shows that markup in the file was not interpreted: no
        // images, no links, no bold.
        for (const QTextCharFormat &format : formatsOf(pane(paneNumber))) {
            QVERIFY(!format.isImageFormat());
            QVERIFY(!format.isAnchor());
            QCOMPARE(format.fontWeight(), int(QFont::Normal));
        }
    }
    QVERIFY(answerer->boxes.isEmpty());
}

void tst_Panes::viewCodes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("file");

    // Paths are relative to the workspace root. The test data name "Views" selects the database
    // files, and the result name given to setResultFile is looked up under work/.
    QTest::newRow("source code") << int(SourceCodeView) << "student/main.c";
    QTest::newRow("test input") << int(TestInputView) << "database/test_input_Views.txt";
    QTest::newRow("correct output") << int(CorrectOutputView) << "database/test_output_Views.txt";
    QTest::newRow("your result") << int(YourResultView) << "work/result_views.txt";
}

void tst_Panes::viewCodes()
{
    QFETCH(int, code);
    QFETCH(QString, file);

    openWindow();
    workspace->writeFile(QStringLiteral("database/test_input_Views.txt"), "3 4\n");
    workspace->writeFile(QStringLiteral("database/test_output_Views.txt"), "7\n");
    workspace->writeFile(QStringLiteral("work/result_views.txt"), "8\n");
    // The test data is selected before the source is chosen and the result file is set, so all
    // four view files exist before any pane is chosen.
    driver->useTestData(QStringLiteral("Views"));
    chooseSource("int main(void) { return 0; }\n");
    driver->session().setResultFile(QStringLiteral("result_views.txt"));

    const QByteArray content = workspace->readFile(workspace->root() + QLatin1Char('/') + file);
    // The expected text is built from the file as read back, up to its first line break, e.g. "3
    // 4\n" gives "1:\t3 4".
    const QString firstLine
        = QStringLiteral("1:\t") + QString::fromUtf8(content).section(QLatin1Char('\n'), 0, 0);
    for (int paneNumber : { 0, 1 }) {
        choose(paneNumber, code);
        QCOMPARE(paragraphs(pane(paneNumber)), (QStringList { firstLine, " " }));
        // The selector index ends up equal to the view code, so the window sets it after handling
        // the pick.
        QCOMPARE(selector(paneNumber)->currentIndex(), code);
    }
    QVERIFY(answerer->boxes.isEmpty());
}

void tst_Panes::emptyingAndUnknownCodes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("shown");

    // Code 0 leaves one empty paragraph; 7 and -1 lie outside the codes the window handles and
    // leave the source shown by the first pick.
    QTest::newRow("code 0 empties the pane") << 0 << QStringList { QString() };
    QTest::newRow("code 7 changes nothing") << 7 << QStringList { "1:\tkept", " " };
    QTest::newRow("code -1 changes nothing") << -1 << QStringList { "1:\tkept", " " };
}

void tst_Panes::emptyingAndUnknownCodes()
{
    QFETCH(int, code);
    QFETCH(QStringList, shown);

    openWindow();
    chooseSource("kept\n");
    for (int paneNumber : { 0, 1 }) {
        choose(paneNumber, SourceCodeView);
        choose(paneNumber, code);
        QCOMPARE(paragraphs(pane(paneNumber)), shown);
    }
    QVERIFY(answerer->boxes.isEmpty());
}

void tst_Panes::fileNotFound_data()
{
    QTest::addColumn<int>("code");

    QTest::newRow("source code before a file was chosen") << int(SourceCodeView);
    QTest::newRow("test input missing") << int(TestInputView);
    QTest::newRow("correct output missing") << int(CorrectOutputView);
    QTest::newRow("your result before any judging") << int(YourResultView);
}

// The pane is emptied and its selector goes back to item 0, but the view
// code stays, so the next refresh (a problem switch) tries the same view
// again, and says in the pane what is missing.
void tst_Panes::fileNotFound()
{
    QFETCH(int, code);

    openWindow();
    // Under "Missing" the test input and correct output files are absent, no source has been
    // chosen and nothing has been judged, so each of the four codes fails.
    driver->useTestData(QStringLiteral("Missing"));
    for (int paneNumber : { 0, 1 }) {
        // The pane is filled first so that the emptying on failure can be seen.
        pane(paneNumber)->setPlainText(QStringLiteral("old"));
        choose(paneNumber, code);
        QCOMPARE(pane(paneNumber)->toPlainText(), QString());
        QCOMPARE(selector(paneNumber)->currentIndex(), 0);
    }
    // One box per pane, both with the same title and text.
    QCOMPARE(answerer->boxes.size(), 2);
    for (const ModalAnswerer::Box &box : answerer->boxes) {
        QCOMPARE(box.title, QStringLiteral("Error Message"));
        QCOMPARE(box.text, QStringLiteral("File Not Found!"));
    }

    // Activating item 0 of the problem selector refreshes both panes with their stored codes.
    emit driver->widget<QComboBox>("comboBox")->activated(0);
    for (int paneNumber : { 0, 1 }) {
        QCOMPARE(selector(paneNumber)->currentIndex(), code);
        QVERIFY(!pane(paneNumber)->toPlainText().isEmpty());
    }
    // The refresh adds no box; its message goes into the pane only.
    QCOMPARE(answerer->boxes.size(), 2);
}

void tst_Panes::yourResultAfterItsFileIsGoneAndAfterANewJudging()
{
    openWindow();
    const QString first = workspace->writeFile(QStringLiteral("work/result_first.txt"), "first\n");
    driver->session().setResultFile(QStringLiteral("result_first.txt"));
    choose(1, YourResultView);
    QCOMPARE(paragraphs(pane(1)), (QStringList { "1:\tfirst", " " }));

    // Removing the file makes the same pick fail as if nothing had been judged: one box, an empty
    // pane and the selector back at 0.
    QVERIFY(QFile::remove(first));
    choose(1, YourResultView);
    QCOMPARE(answerer->texts(), QStringList { "File Not Found!" });
    QCOMPARE(pane(1)->toPlainText(), QString());
    QCOMPARE(selector(1)->currentIndex(), 0);

    // What a judging leaves: a new result file, then a refresh with the stored code.
    workspace->writeFile(QStringLiteral("work/result_second.txt"), "second\n");
    driver->session().setResultFile(QStringLiteral("result_second.txt"));
    choose(1, YourResultView);
    QCOMPARE(paragraphs(pane(1)), (QStringList { "1:\tsecond", " " }));
    // After the failure the stored code is still YourResultView, and the box count stays at 1
    // because only the removal raised one.
    QCOMPARE(selector(1)->currentIndex(), int(YourResultView));
    QCOMPARE(answerer->boxes.size(), 1);
}

void tst_Panes::viewsFollowTheCurrentProblem()
{
    openWindow();
    choose(0, TestInputView);
    choose(1, CorrectOutputView);
    // Item 1 of the problem selector changes the current problem; both panes must then show that
    // problem's files rather than the first problem's.
    emit driver->widget<QComboBox>("comboBox")->activated(1);

    const auto firstLineOf = [this](const char *name) {
        const QByteArray content
            = workspace->readFile(workspace->database() + QLatin1Char('/') + QLatin1String(name));
        // If the file has no line break, indexOf returns -1 and left(-1) returns the whole
        // content.
        return QStringLiteral("1:\t") + QString::fromUtf8(content.left(content.indexOf('\n')));
    };
    QCOMPARE(paragraphs(pane(0)).first(), firstLineOf("test_input_Scoring.txt"));
    QCOMPARE(paragraphs(pane(1)).first(), firstLineOf("test_output_Scoring.txt"));
    QCOMPARE(paragraphs(pane(0)).size(), 14);
}

void tst_Panes::bothPanesCanShowTheSameView()
{
    openWindow();
    choose(0, CorrectOutputView);
    choose(1, CorrectOutputView);
    QCOMPARE(paragraphs(pane(0)), paragraphs(pane(1)));
    QCOMPARE(paragraphs(pane(0)).size(), 14);
}

void tst_Panes::resultIsFoundWhicheverDirectoryIsCurrent()
{
    openWindow();
    workspace->writeFile(QStringLiteral("work/result_here.txt"), "here\n");
    driver->session().setResultFile(QStringLiteral("result_here.txt"));
    // Moving the current directory away from the workspace shows that the result file is not found
    // through a relative path.
    QVERIFY(QDir::setCurrent(QDir::tempPath()));
    choose(0, YourResultView);
    QCOMPARE(paragraphs(pane(0)), (QStringList { "1:\there", " " }));
}

void tst_Panes::longFileShowsEveryLine()
{
    openWindow();
    QByteArray content;
    for (int i = 1; i <= 50000; ++i)
        content += "line " + QByteArray::number(i) + '\n';
    chooseSource(content);
    choose(0, SourceCodeView);

    const QStringList shown = paragraphs(pane(0));
    // 50000 numbered lines plus the trailing " " paragraph give 50001; index 49999 holds the
    // 50000th line.
    QCOMPARE(shown.size(), 50001);
    QCOMPARE(shown.at(0), QStringLiteral("1:\tline 1"));
    QCOMPARE(shown.at(49999), QStringLiteral("50000:\tline 50000"));
    QCOMPARE(shown.last(), QStringLiteral(" "));
}

void tst_Panes::gate_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("shown");

    QTest::newRow("source code") << int(SourceCodeView) << "kept";
    QTest::newRow("test input") << int(TestInputView) << "kept";
    QTest::newRow("correct output") << int(CorrectOutputView) << "kept";
    QTest::newRow("your result") << int(YourResultView) << "kept";
    QTest::newRow("problem statement") << int(StatementView) << "kept";
    // Even with the gate closed, code 0 still empties the pane.
    QTest::newRow("code 0 still empties") << int(NoView) << "";
}

// Signed in with an empty ID, no file reaches a pane; the selector still shows the choice.
void tst_Panes::gate()
{
    QFETCH(int, code);
    QFETCH(QString, shown);

    // The empty ID closes the gate, so the "kept" text set below must survive every view code
    // except 0.
    openWindow(QString());
    chooseSource("int main(void) { return 0; }\n");
    for (int paneNumber : { 0, 1 }) {
        pane(paneNumber)->setPlainText(QStringLiteral("kept"));
        choose(paneNumber, code);
        QCOMPARE(pane(paneNumber)->toPlainText(), shown);
        QCOMPARE(selector(paneNumber)->currentIndex(), code);
    }
    QVERIFY(answerer->boxes.isEmpty());
}

void tst_Panes::statement_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("headingLevel");

    // A level-1 markdown heading keeps heading level 1 in the first block, and emphasis marks are
    // removed from the text.
    QTest::newRow("markdown rendered")
        << "database/Views.md" << QByteArray("# Problem V: Views\n\nPrint *each* view.\n")
        << "Problem V: Views\nPrint each view." << 1;
    QTest::newRow("tex shown as written")
        << "database/Views.tex" << QByteArray("\\section{Views}\nPrint $x$.\n")
        << "\\section{Views}\nPrint $x$.\n"
        << 0;
    // Both files are written with the same content, and the markdown rendering wins, so the
    // asterisks are stripped.
    QTest::newRow("markdown before tex") << "database/Views.md|database/Views.tex"
                                         << QByteArray("Plain *words*\n") << "Plain words" << 0;
    // With no file, the message names the expected .md path; %1 is filled in with the workspace's
    // database directory in native separators.
    QTest::newRow("none") << QString() << QByteArray()
                          << "There is no statement for this problem (%1/Views.md: No such "
                             "file or directory)."
                          << 0;
}

// The sixth item of both selectors shows the current problem's statement.
void tst_Panes::statement()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QString, shown);
    QFETCH(int, headingLevel);

    openWindow();
    // arg is only applied when the placeholder exists, since QString::arg warns about a missing
    // argument otherwise.
    if (shown.contains(QLatin1String("%1")))
        shown = shown.arg(QDir::toNativeSeparators(workspace->database()));
    driver->useTestData(QStringLiteral("Views"));
    // Splitting on '|' with SkipEmptyParts writes two files for the combined row and none for the
    // "none" row.
    for (const QString &name : file.split(QLatin1Char('|'), Qt::SkipEmptyParts))
        workspace->writeFile(name, content);
    for (int paneNumber : { 0, 1 }) {
        choose(paneNumber, StatementView);
        QCOMPARE(pane(paneNumber)->toPlainText(), shown);
        QCOMPARE(pane(paneNumber)->document()->begin().blockFormat().headingLevel(), headingLevel);
        QCOMPARE(selector(paneNumber)->currentIndex(), int(StatementView));
        QCOMPARE(selector(paneNumber)->currentText(), QStringLiteral("Problem Statement"));
    }
    QVERIFY(answerer->boxes.isEmpty());
}

void tst_Panes::statementFollowsTheProblem()
{
    // Real statement files are copied from the source tree into the workspace database before the
    // window opens, so both problems have a statement from the start.
    for (const char *name : { "ScanSet.md", "Scoring.md" })
        workspace->writeFile(QStringLiteral("database/") + QLatin1String(name),
            workspace->readFile(
                Workspace::sourceTree() + QStringLiteral("/database/") + QLatin1String(name)));
    openWindow();
    choose(0, StatementView);
    QVERIFY(pane(0)->toPlainText().startsWith(QStringLiteral("Problem A: Scan Set")));
    // Switching the problem redraws the statement view while the selector stays on StatementView.
    emit driver->widget<QComboBox>("comboBox")->activated(1);
    QVERIFY(pane(0)->toPlainText().startsWith(QStringLiteral("Problem B: Scoring")));
    QCOMPARE(selector(0)->currentIndex(), int(StatementView));
}

void tst_Panes::outputAtTheCap_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");

    QTest::newRow("1.2 million short lines")
        << manyShortLines(1200000) << QString::fromLatin1(manyShortLines(1).trimmed())
        << "1200000:\tvalue 1200000 of the run";
    QTest::newRow("one line of 64 MiB") << oneLongLine() << "1:\tbegin"
                                        << "end";
}

// A pane shows an output at the cap: its beginning, where the rest is, and
// its end, every line under its own number, and it scrolls to the end.
void tst_Panes::outputAtTheCap()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, first);
    QFETCH(QString, last);

    openWindow();
    // The window is shown so that layout gives the pane's scroll bars a real range to test.
    window->show();
    const QString path = workspace->writeFile(QStringLiteral("work/result_big.txt"), content);
    // The test's own copy of the large output is released once it is on disk.
    content.clear();
    driver->session().setResultFile(QStringLiteral("result_big.txt"));
    choose(1, YourResultView);

    const QStringList shown = paragraphs(pane(1));
    QVERIFY2(
        shown.first().startsWith(first.startsWith(QLatin1String("1:")) ? first : "1:\t" + first),
        qPrintable(shown.first().left(80)));
    QCOMPARE(shown.last(), QStringLiteral(" "));
    QVERIFY2(shown.at(shown.size() - 2).contains(last),
        qPrintable(shown.at(shown.size() - 2).right(80)));
    // Fewer than 20000 paragraphs for 1.2 million lines shows that the display is capped rather
    // than complete.
    QVERIFY(shown.size() < 20000);
    const QStringList leftOut = shown.filter(QStringLiteral("left out"));
    QVERIFY(!leftOut.isEmpty());
    if (shown.size() > 3) {
        QCOMPARE(leftOut.size(), 1);
        QVERIFY2(leftOut.first().contains(path), qPrintable(leftOut.first()));
        const int gap = shown.indexOf(leftOut.first());
        QVERIFY(shown.at(gap - 1).startsWith(QStringLiteral("2000:\t")));
        QVERIFY(shown.at(gap + 1).startsWith(QStringLiteral("1198001:\t")));
    }
    QVERIFY(answerer->boxes.isEmpty());

    // Lines are not wrapped: one long line scrolls sideways, many lines down.
    QScrollBar *bar
        = shown.size() > 3 ? pane(1)->verticalScrollBar() : pane(1)->horizontalScrollBar();
    // QTRY_VERIFY waits for layout to give the bar a range before scrolling.
    QTRY_VERIFY(bar->maximum() > 0);
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    QCOMPARE(bar->value(), bar->maximum());
    if (shown.size() > 3) {
        // A point just above the viewport's bottom must fall within the last lines, proving the
        // pane scrolled to the end.
        const QPoint bottom(10, pane(1)->viewport()->height() - 5);
        QVERIFY(pane(1)->cursorForPosition(bottom).block().blockNumber() >= shown.size() - 3);
    }
}

QTEST_MAIN(tst_Panes)
#include "tst_panes.moc"
