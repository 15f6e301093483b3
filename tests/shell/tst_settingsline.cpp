// The run limits and the sandbox settings: what the judge writes into
// tarnwell-cmd's environment and tarnwell-cmd reads back. A name is data:
// no folder's name may add a setting of its own.

#include "common/runlimits.h"
#include "common/sandboxsettings.h"

#include <QtTest>

using tarnwell::RunLimits;
using tarnwell::SandboxChoice;
using tarnwell::SandboxSettings;

class TestSettingsLine : public QObject
{
    Q_OBJECT

private slots:
    void limitsRoundTrip()
    {
        // Every limit gets its own value, and no two are the same, so the round trip is checked
        // with values that cannot be mistaken for one another.
        RunLimits limits;
        // 1 << 30 is 1073741824 and 256 << 20 is 268435456, so both shifts fit in an int before
        // they are assigned.
        limits.addressSpaceBytes = 1 << 30;
        limits.fileSizeBytes = 64 << 20;
        limits.processes = 1024;
        limits.cpuSeconds = 6;
        limits.coreBytes = 0;
        // Both times are fractional, and the round trip expects them back equal, so the text form
        // cannot round them to whole seconds.
        limits.wallSeconds = 2.5;
        limits.timeSeconds = 0.75;
        limits.standardErrorBytes = 1 << 20;
        limits.memoryBytes = 256 << 20;
        // formatRunLimits gives an empty optional when the limits cannot be written, and
        // limitsThatCannotBeCarried relies on that; here it must give text.
        const std::optional<std::string> text = tarnwell::formatRunLimits(limits);
        QVERIFY(text);
        const tarnwell::ParsedRunLimits parsed = tarnwell::parseRunLimits(*text);
        // complaints is checked apart from equality, so a parse that returns the right values but
        // still complains also fails.
        QVERIFY(parsed.complaints.empty());
        QVERIFY(parsed.limits == limits);
    }

    void limitsThatCannotBeCarried_data()
    {
        // Each row sets only these three fields on a default RunLimits, and the two good ones stay
        // at 1.0 seconds or 1 byte, so the single odd value is what must make formatting fail.
        QTest::addColumn<double>("wallSeconds");
        QTest::addColumn<double>("timeSeconds");
        QTest::addColumn<qint64>("memoryBytes");

        QTest::newRow("negative memory") << 1.0 << 1.0 << qint64(-1);
        QTest::newRow("no time at all") << 0.0 << 1.0 << qint64(1);
        // 86401 seconds is one second past a day of 86400, probing the upper end of the wall time.
        QTest::newRow("longer than a day") << 86401.0 << 1.0 << qint64(1);
        // NaN compares false against any bound, so it gets its own row for the wall time here and
        // for the time limit below.
        QTest::newRow("not a number") << std::nan("") << 1.0 << qint64(1);
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 1.0 << qint64(1);
        QTest::newRow("no time limit at all") << 1.0 << 0.0 << qint64(1);
        QTest::newRow("a negative time limit") << 1.0 << -2.0 << qint64(1);
        QTest::newRow("a time limit not a number") << 1.0 << std::nan("") << qint64(1);
    }

    void limitsThatCannotBeCarried()
    {
        QFETCH(double, wallSeconds);
        QFETCH(double, timeSeconds);
        QFETCH(qint64, memoryBytes);
        RunLimits limits;
        limits.wallSeconds = wallSeconds;
        limits.timeSeconds = timeSeconds;
        limits.memoryBytes = memoryBytes;
        // Apart from the three fetched fields the limits are default, so an empty result traces to
        // the row's one bad value.
        QVERIFY(!tarnwell::formatRunLimits(limits));
    }

    void settingsRoundTrip_data()
    {
        // The folder becomes the hidden path, the work folder and the run folder at once, so each
        // row's characters reach every place a path is written.
        QTest::addColumn<QString>("folder");

        QTest::newRow("plain") << "/home/ann/lab7";
        // The blanks at both ends must come back, so no value may be trimmed on either side.
        QTest::newRow("blanks at both ends") << "/home/ann/ lab 7 ";
        // Everything after the key's equals sign belongs to the value, so this mode=fallback must
        // stay part of the path.
        QTest::newRow("an equals sign") << "/home/ann/mode=fallback";
        // Quotes, redirections and %HOME% mean something to a command interpreter, and the round
        // trip expects them back unchanged, not expanded.
        QTest::newRow("quotes and signs") << "/home/ann/q.c\" > \"%HOME%^&|<>";
        // toStdString gives UTF-8 bytes, so the format must pass bytes outside ASCII through
        // untouched.
        QTest::newRow("not ASCII") << QString::fromUtf8("/home/åsa/übung");
    }

    void settingsRoundTrip()
    {
        QFETCH(QString, folder);
        SandboxSettings settings;
        settings.choice = SandboxChoice::Namespaces;
        settings.hidden = { folder.toStdString(), "/etc/tarnwell" };
        settings.workDir = folder.toStdString() + "/work";
        settings.runDir = folder.toStdString() + "/run";
        // Kept entries are bare file names; settingsThatCannotBeCarried refuses one that has a
        // folder part.
        settings.kept = { "A.exe", "judgemessage.txt" };
        settings.ignoreSigpipe = true;
        settings.sanitizer = true;
        settings.runAs = tarnwell::RunAs { 60001, 60001 };
        const tarnwell::FormattedSandbox formatted = tarnwell::formatSandboxSettings(settings);
        // why holds the reason for a refusal, and QVERIFY2 prints it if formatting refuses here
        // when it should not.
        QVERIFY2(formatted.why.empty(), formatted.why.c_str());
        const tarnwell::ParsedSandbox parsed = tarnwell::parseSandboxSettings(formatted.text);
        QVERIFY(parsed.refusal.empty());
        QVERIFY(parsed.complaints.empty());
        // Every field set above, the choice and both flags included, must survive formatting and
        // parsing.
        QVERIFY(parsed.settings == settings);
    }

    // A value that would split its line is refused where it is written, and
    // what is written then runs nothing: the sandbox fails closed.
    void settingsThatCannotBeCarried_data()
    {
        // place picks the setting that gets the value, and any place other than hide, workdir or
        // rundir sets kept.
        QTest::addColumn<QString>("place");
        QTest::addColumn<QByteArray>("value");

        QTest::newRow("a folder to hide with a line break")
            << "hide" << QByteArray("/home/ann/lab\nmode=fallback");
        QTest::newRow("a folder to hide with a CR") << "hide" << QByteArray("/home/ann/lab\r");
        // The explicit length keeps the bytes after the embedded NUL, which a constructor given
        // only the pointer would drop.
        QTest::newRow("a folder to hide with a NUL")
            << "hide" << QByteArray("/home/ann/lab\0mode=fallback", 28);
        // A relative path is refused too, not only characters that split a line.
        QTest::newRow("a relative folder to hide") << "hide" << QByteArray("lab");
        QTest::newRow("a work folder with a line break")
            << "workdir" << QByteArray("/tmp/w\nhide=/x");
        QTest::newRow("a run folder with a line break")
            << "rundir" << QByteArray("/tmp/r\nmode=fallback");
        QTest::newRow("a kept file in a folder") << "keep" << QByteArray("../A.exe");
        QTest::newRow("a kept file with a line break")
            << "keep" << QByteArray("A.exe\nmode=fallback");
    }

    void settingsThatCannotBeCarried()
    {
        QFETCH(QString, place);
        QFETCH(QByteArray, value);
        SandboxSettings settings;
        settings.choice = SandboxChoice::Namespaces;
        // QByteArray carries its own length, so the string made here keeps any embedded NUL.
        const std::string text = value.toStdString();
        if (place == QLatin1String("hide"))
            settings.hidden = { text };
        else if (place == QLatin1String("workdir"))
            settings.workDir = text;
        else if (place == QLatin1String("rundir"))
            settings.runDir = text;
        else
            settings.kept = { text };
        const tarnwell::FormattedSandbox formatted = tarnwell::formatSandboxSettings(settings);
        // A refusal must give a reason, and that reason must itself fit on one line.
        QVERIFY(!formatted.why.empty());
        QVERIFY(formatted.why.find('\n') == std::string::npos);
        // Even a refused format yields text, and parsing that text must give a refusal rather than
        // settings to run with.
        const tarnwell::ParsedSandbox parsed = tarnwell::parseSandboxSettings(formatted.text);
        QVERIFY(!parsed.refusal.empty());
        // The refused text must not leave the parsed settings forcing fallback.
        QVERIFY(!parsed.settings.forceFallback());
    }

    // The ids a job slot runs as, at the ends of what they may be.
    void runAsRoundTrip_data()
    {
        // quint32 columns hold the whole unsigned range up to 4294967295 with no sign.
        QTest::addColumn<quint32>("uid");
        QTest::addColumn<quint32>("gid");

        QTest::newRow("a job's id") << quint32(60000) << quint32(60000);
        QTest::newRow("uid and gid apart") << quint32(60099) << quint32(65534);
        // 1 and 4294967294 sit one step inside the ids that runAsThatCannotBeCarried refuses.
        QTest::newRow("the lowest") << quint32(1) << quint32(1);
        QTest::newRow("the highest") << quint32(4294967294u) << quint32(4294967294u);
    }

    void runAsRoundTrip()
    {
        QFETCH(quint32, uid);
        QFETCH(quint32, gid);
        SandboxSettings settings;
        // Fallback with no paths set, so only runAs can cause formatting to be refused.
        settings.choice = SandboxChoice::Fallback;
        settings.runAs = tarnwell::RunAs { uid, gid };
        const tarnwell::FormattedSandbox formatted = tarnwell::formatSandboxSettings(settings);
        QVERIFY2(formatted.why.empty(), formatted.why.c_str());
        const tarnwell::ParsedSandbox parsed = tarnwell::parseSandboxSettings(formatted.text);
        QVERIFY2(parsed.refusal.empty(), parsed.refusal.c_str());
        QVERIFY(parsed.settings == settings);
        // Unset stays unset: the sandbox then runs programs as nobody.
        settings.runAs.reset();
        // With runAs reset, the settings go through format and parse, and the parsed runAs must
        // still be empty.
        QVERIFY(!tarnwell::parseSandboxSettings(tarnwell::formatSandboxSettings(settings).text)
                     .settings.runAs);
    }

    // Root would keep every right; -1 means "unchanged" to the kernel.
    void runAsThatCannotBeCarried_data()
    {
        QTest::addColumn<quint32>("uid");
        QTest::addColumn<quint32>("gid");

        QTest::newRow("root's uid") << quint32(0) << quint32(60000);
        QTest::newRow("root's gid") << quint32(60000) << quint32(0);
        // 4294967295 is the 32-bit pattern of -1.
        QTest::newRow("-1") << quint32(4294967295u) << quint32(60000);
    }

    void runAsThatCannotBeCarried()
    {
        QFETCH(quint32, uid);
        QFETCH(quint32, gid);
        SandboxSettings settings;
        settings.choice = SandboxChoice::Fallback;
        settings.runAs = tarnwell::RunAs { uid, gid };
        const tarnwell::FormattedSandbox formatted = tarnwell::formatSandboxSettings(settings);
        QVERIFY(!formatted.why.empty());
        // When formatting refuses, its text still carries the refusal, so the parser refuses as
        // well.
        QVERIFY(!tarnwell::parseSandboxSettings(formatted.text).refusal.empty());
    }

    // An id that cannot be read runs nothing rather than running as nobody,
    // where another job's programs are.
    void runAsLinesThatRunNothing_data()
    {
        QTest::addColumn<QByteArray>("text");

        // Every row has one valid mode line, so the refusal can come only from the runas line.
        QTest::newRow("root") << QByteArray("mode=fallback\nrunas=0:0");
        QTest::newRow("no gid") << QByteArray("mode=fallback\nrunas=60000");
        QTest::newRow("a name") << QByteArray("mode=fallback\nrunas=nobody:nogroup");
        // A leading plus or minus is refused, so an id must be digits alone.
        QTest::newRow("a sign") << QByteArray("mode=fallback\nrunas=+60000:60000");
        QTest::newRow("negative") << QByteArray("mode=fallback\nrunas=-1:60000");
        // 4294967296 is one past the 32-bit range and must be refused, not wrapped to 0, which is
        // root.
        QTest::newRow("too big") << QByteArray("mode=fallback\nrunas=4294967296:60000");
        QTest::newRow("-1") << QByteArray("mode=fallback\nrunas=4294967295:60000");
        QTest::newRow("trailing text") << QByteArray("mode=fallback\nrunas=60000:60000x");
        // An empty value is refused rather than read as unset.
        QTest::newRow("empty") << QByteArray("mode=fallback\nrunas=");
        // A second runas is refused even though both ids are valid.
        QTest::newRow("given twice")
            << QByteArray("mode=fallback\nrunas=60000:60000\nrunas=60001:60001");
    }

    void runAsLinesThatRunNothing()
    {
        QFETCH(QByteArray, text);
        const tarnwell::ParsedSandbox parsed = tarnwell::parseSandboxSettings(text.toStdString());
        QVERIFY(!parsed.refusal.empty());
    }

    // Whoever writes the variable by hand cannot slip a second mode past
    // the first either.
    void singleSettingsGivenTwiceRunNothing_data()
    {
        QTest::addColumn<QByteArray>("text");

        // The later line would switch namespaces to fallback, and it is refused rather than
        // letting the last line win.
        QTest::newRow("mode") << QByteArray("mode=namespaces\nhide=/a\nmode=fallback");
        QTest::newRow("workdir") << QByteArray("workdir=/a\nworkdir=/b");
        QTest::newRow("rundir") << QByteArray("rundir=/a\nrundir=/b");
    }

    void singleSettingsGivenTwiceRunNothing()
    {
        QFETCH(QByteArray, text);
        const tarnwell::ParsedSandbox parsed = tarnwell::parseSandboxSettings(text.toStdString());
        // The reason must contain "given twice", which tells this refusal apart from the others.
        QVERIFY(parsed.refusal.find("given twice") != std::string::npos);
    }
};

QTEST_APPLESS_MAIN(TestSettingsLine)
#include "tst_settingsline.moc"
