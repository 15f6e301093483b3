// The report line: what tarnwell-cmd writes and the window reads.

#include "common/report.h"

#include <QtTest>

using tarnwell::Report;
using tarnwell::SandboxMode;

// Declares SandboxMode to Qt's meta-type system, which QTest::addColumn and QFETCH need before the
// enum can be a data column.
Q_DECLARE_METATYPE(SandboxMode)

class TestReport : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs a raw line with the fields parseReport must produce from it.
    void readsReports_data()
    {
        // The line is kept as bytes, not a QString, because parseReport is handed a byte view of
        // exactly line.size() bytes.
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("level");
        QTest::addColumn<double>("wallMs");
        QTest::addColumn<double>("cpuMs");
        QTest::addColumn<qint64>("peakKib");
        QTest::addColumn<bool>("timedOut");
        QTest::addColumn<SandboxMode>("sandbox");

        // This line ends in one line break, and it must still read; the next row has none, so both
        // forms are accepted.
        QTest::newRow("plain") << QByteArray(
            "report level=0 wall_ms=12.500 cpu_ms=3.250 peak_kib=1400 timed_out=0 sandbox=none\n")
                               << 0 << 12.5 << 3.25 << qint64(1400) << false << SandboxMode::None;
        // Zero CPU time and zero peak are valid values, and timed_out=1 reads as true.
        QTest::newRow("timed out in namespaces") << QByteArray(
            "report level=137 wall_ms=2000.1 cpu_ms=0 peak_kib=0 timed_out=1 sandbox=namespaces")
                                                 << 137 << 2000.1 << 0.0 << qint64(0) << true
                                                 << SandboxMode::Namespaces;
        // The order of the fields does not matter, and an unknown key such as later=x is skipped
        // rather than refused.
        QTest::newRow("fields in another order, one unknown") << QByteArray(
            "report sandbox=fallback timed_out=0 later=x peak_kib=7 cpu_ms=1 wall_ms=2 level=139")
                                                              << 139 << 2.0 << 1.0 << qint64(7)
                                                              << false << SandboxMode::Fallback;
    }

    void readsReports()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, level);
        QFETCH(double, wallMs);
        QFETCH(double, cpuMs);
        QFETCH(qint64, peakKib);
        QFETCH(bool, timedOut);
        QFETCH(SandboxMode, sandbox);

        // The view is built from the data pointer and size, so the parser sees exactly the bytes
        // of the row.
        const std::optional<Report> report
            = tarnwell::parseReport(std::string_view(line.constData(), line.size()));
        QVERIFY(report.has_value());
        QCOMPARE(report->level, level);
        // For doubles QCOMPARE uses Qt's fuzzy comparison, so "12.500" read back compares equal to
        // 12.5.
        QCOMPARE(report->wallMs, wallMs);
        QCOMPARE(report->cpuMs, cpuMs);
        // QCOMPARE needs both sides of one type; peakKib is std::int64_t in Report, so the qint64
        // column is cast.
        QCOMPARE(report->peakKib, static_cast<std::int64_t>(peakKib));
        QCOMPARE(report->timedOut, timedOut);
        QCOMPARE(report->sandbox, sandbox);
    }

    // Every row here must make parseReport return no value at all, never a half-read report.
    void refusesOtherLines_data()
    {
        QTest::addColumn<QByteArray>("line");

        // Five valid fields without a level, so each row can vary only the tag and the level.
        const QByteArray fields = "wall_ms=1 cpu_ms=1 peak_kib=1 timed_out=0 sandbox=none";
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("another tag") << "result level=0 " + fields;
        QTest::newRow("level missing") << "report " + fields;
        // A key given twice is refused, not resolved by first or last.
        QTest::newRow("level twice") << "report level=0 level=1 " + fields;
        QTest::newRow("level not a number") << "report level=x " + fields;
        QTest::newRow("negative time")
            << QByteArray("report level=0 wall_ms=-1 cpu_ms=1 peak_kib=1 timed_out=0 sandbox=none");
        // Non-finite times are refused, just as negative ones are.
        QTest::newRow("time not finite") << QByteArray(
            "report level=0 wall_ms=inf cpu_ms=1 peak_kib=1 timed_out=0 sandbox=none");
        // Times use a decimal point only, so a locale's comma cannot slip through.
        QTest::newRow("decimal comma") << QByteArray(
            "report level=0 wall_ms=1,5 cpu_ms=1 peak_kib=1 timed_out=0 sandbox=none");
        // timed_out accepts only 0 or 1.
        QTest::newRow("timed_out 2")
            << QByteArray("report level=0 wall_ms=1 cpu_ms=1 peak_kib=1 timed_out=2 sandbox=none");
        QTest::newRow("unknown sandbox")
            << QByteArray("report level=0 wall_ms=1 cpu_ms=1 peak_kib=1 timed_out=0 sandbox=jail");
        // Every word after the tag must be key=value; a bare word fails the whole line.
        QTest::newRow("word without =") << "report level=0 " + fields + " junk";
        // Words are separated by exactly one blank; an empty word between two blanks is refused.
        QTest::newRow("two blanks") << "report  level=0 " + fields;
        // Exactly one report per call: a second line makes the call fail, even when both lines are
        // valid.
        QTest::newRow("a second line") << "report level=0 " + fields + "\nreport level=1 " + fields;
        // internal_error takes the rest of its line but not what follows a line break, so a report
        // line after it still fails.
        QTest::newRow("a second line after an internal error")
            << "report level=1 " + fields + " internal_error=fork\nreport level=0 " + fields;
        // When internal_error is present it must carry text.
        QTest::newRow("an empty internal error") << "report level=1 " + fields + " internal_error=";
        // The optional fields runnable_ms, disk_full_kib and waited_ms follow the same rules: at
        // most once, never negative.
        QTest::newRow("runnable time twice")
            << "report level=137 " + fields + " runnable_ms=1 runnable_ms=2";
        QTest::newRow("negative runnable time") << "report level=137 " + fields + " runnable_ms=-1";
        QTest::newRow("disk found full twice")
            << "report level=0 " + fields + " disk_full_kib=1 disk_full_kib=2";
        QTest::newRow("negative room on a full disk")
            << "report level=0 " + fields + " disk_full_kib=-4";
        QTest::newRow("waited time twice")
            << "report level=137 " + fields + " waited_ms=1 waited_ms=2";
        QTest::newRow("negative waited time") << "report level=137 " + fields + " waited_ms=-1";
        // ended_by accepts only the names of known limits, and only one of them.
        QTest::newRow("an unknown limit") << "report level=137 " + fields + " ended_by=moon";
        QTest::newRow("ended by two limits")
            << "report level=137 " + fields + " ended_by=cpu ended_by=wall";
    }

    void refusesOtherLines()
    {
        QFETCH(QByteArray, line);
        QVERIFY(
            !tarnwell::parseReport(std::string_view(line.constData(), line.size())).has_value());
    }

    // A round trip: what formatReport writes, parseReport must read back field for field.
    void readsWhatItWrites()
    {
        Report written;
        written.level = 134;
        written.wallMs = 1234.567;
        // A very small time must survive formatting with enough digits to compare equal
        // afterwards.
        written.cpuMs = 0.001;
        written.peakKib = 65536;
        written.timedOut = true;
        written.sandbox = SandboxMode::Fallback;
        // stderrDropped has no column in the rows above; only this round trip covers it.
        written.stderrDropped = 42;
        const std::string line = tarnwell::formatReport(written);
        // formatReport ends its line with a break and puts no other break in it.
        QVERIFY(line.back() == '\n');
        QCOMPARE(std::count(line.begin(), line.end(), '\n'), std::ptrdiff_t(1));
        const std::optional<Report> read = tarnwell::parseReport(line);
        QVERIFY(read.has_value());
        QCOMPARE(read->level, 134);
        QCOMPARE(read->wallMs, 1234.567);
        QCOMPARE(read->cpuMs, 0.001);
        QCOMPARE(read->peakKib, std::int64_t(65536));
        QVERIFY(read->timedOut);
        QCOMPARE(read->sandbox, SandboxMode::Fallback);
        QCOMPARE(read->stderrDropped, std::int64_t(42));
        // An internal error left unset comes back empty, so the formatted line carries no stray
        // internal_error word.
        QVERIFY(read->internalError.empty());
    }

    // The scheduler's figure comes only with a program cut off at the
    // deadline; a report without it reads as not known.
    void readsTheRunnableTime()
    {
        // A timed-out report with the scheduler's figure set, formatted and read back.
        Report written;
        written.level = 137;
        written.timedOut = true;
        written.runnableMs = 4987.25;
        std::optional<Report> read = tarnwell::parseReport(tarnwell::formatReport(written));
        QVERIFY(read.has_value());
        QVERIFY(read->runnableMs.has_value());
        QCOMPARE(*read->runnableMs, 4987.25);

        // With the figure reset the key must be left out entirely, not written as a zero.
        written.runnableMs.reset();
        const std::string line = tarnwell::formatReport(written);
        QVERIFY(line.find("runnable_ms") == std::string::npos);
        read = tarnwell::parseReport(line);
        QVERIFY(read.has_value());
        QVERIFY(!read->runnableMs.has_value());
    }

    // A disk found full stands beside the program's figures, and beside the
    // tool's own failure (a compiled program that could not be copied out);
    // a report without it reads as room enough.
    void readsTheFullDisk()
    {
        Report written;
        written.level = 1;
        // The disk figure and the internal error are set together to show that each one survives
        // beside the other.
        written.diskFullKib = 40;
        // The message contains blanks and a colon, and it must come back unchanged.
        written.internalError = "cannot copy main.exe out: No space left on device";
        std::optional<Report> read = tarnwell::parseReport(tarnwell::formatReport(written));
        QVERIFY(read.has_value());
        QCOMPARE(read->diskFullKib, std::optional<std::int64_t>(40));
        QCOMPARE(read->internalError, written.internalError);

        // With both cleared, the line must hold no disk_full word, and reading it back leaves
        // diskFullKib without a value.
        written.diskFullKib.reset();
        written.internalError.clear();
        const std::string line = tarnwell::formatReport(written);
        QVERIFY(line.find("disk_full") == std::string::npos);
        read = tarnwell::parseReport(line);
        QVERIFY(read.has_value());
        QVERIFY(!read->diskFullKib.has_value());
    }

    // Which limit ended the run, and the time it waited for a processor,
    // come back as written; a report without them reads as not said.
    void readsWhichLimitEndedTheRun_data()
    {
        // EndedBy is carried as an int because it is not declared as a meta-type here.
        QTest::addColumn<int>("endedBy");
        QTest::addColumn<double>("waitedMs"); // below 0: not said

        QTest::newRow("CPU time") << int(tarnwell::EndedBy::CpuTime) << 12.5;
        QTest::newRow("elapsed time less waits") << int(tarnwell::EndedBy::ActiveTime) << 0.0;
        QTest::newRow("wall-clock backstop") << int(tarnwell::EndedBy::WallClock) << 3500.0;
        // The "not said" row uses EndedBy::None and a negative wait, so neither waitedMs nor a
        // limit is written.
        QTest::newRow("not said") << int(tarnwell::EndedBy::None) << -1.0;
    }

    void readsWhichLimitEndedTheRun()
    {
        QFETCH(int, endedBy);
        QFETCH(double, waitedMs);
        Report written;
        written.level = 137;
        written.timedOut = true;
        written.endedBy = tarnwell::EndedBy(endedBy);
        // waitedMs is set only for rows with a wait of zero or more; a wait of 0.0 must still come
        // back as a known value.
        if (waitedMs >= 0)
            written.waitedMs = waitedMs;
        const std::optional<Report> read = tarnwell::parseReport(tarnwell::formatReport(written));
        QVERIFY(read.has_value());
        QCOMPARE(int(read->endedBy), endedBy);
        // Whether the wait is known after reading must match whether it was written.
        QCOMPARE(read->waitedMs.has_value(), waitedMs >= 0);
        if (waitedMs >= 0)
            QCOMPARE(*read->waitedMs, waitedMs);
    }

    // The tool's own failure comes last and keeps its blanks; a line break
    // in it cannot start a report of its own.
    void readsTheInternalErrorWhole()
    {
        Report written;
        written.level = 1;
        // The error embeds a line break followed by text that looks like a report of its own.
        written.internalError = "cannot hide /srv/lab data: Permission denied\nreport level=0";
        const std::string line = tarnwell::formatReport(written);
        // formatReport still writes a single line break, the one at the end.
        QCOMPARE(std::count(line.begin(), line.end(), '\n'), std::ptrdiff_t(1));
        const std::optional<Report> read = tarnwell::parseReport(line);
        QVERIFY(read.has_value());
        QCOMPARE(read->level, 1);
        // The embedded break comes back as a blank, and the text after it stays part of the
        // message.
        QCOMPARE(QString::fromStdString(read->internalError),
            QStringLiteral("cannot hide /srv/lab data: Permission denied report level=0"));
    }
};

// Runs the tests without a GUI application object; the .moc include is needed because a Q_OBJECT
// class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestReport)
#include "tst_report.moc"
