/*
 * Checks how a key's value is chosen between a lab-wide system file and the two files a student
 * can write, through both LockedSettings::resolve and the Settings readers the program uses.
 * Before each test, init makes a fresh temporary folder, points Settings at a system file inside
 * it, and clears the user's file and TARNWELL_SETTINGS; cleanup restores the real system path. The
 * write helper puts one key into whichever of the three files a row names. For the chosen file it
 * also sets TARNWELL_SETTINGS, which makes that file the user side in place of the user's own.
 */
#include "common/lockedsettings.h"
#include "common/settings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// The system-wide file locks its keys against the two files a student can
// write: the user's own tarnwell.ini and the one TARNWELL_SETTINGS names.
class tst_LockedSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void lockedKeys();
    void systemFileWins_data();
    void systemFileWins();
    void passwordDigest_data();
    void passwordDigest();
    void unlockedKeyIsNotReadFromTheSystemFile();
    void commaInAFolderName();
    void unreadableSystemFileLocksEveryoneOut();

private:
    // Which file write targets; passwordDigest_data stores these as ints in its rows and casts
    // them back.
    enum Source { System, User, Chosen };
    void write(Source source, const QString &key, const QString &value);
    QString systemFile() const { return dir->filePath(QStringLiteral("etc/tarnwell.ini")); }
    QString chosenFile() const { return dir->filePath(QStringLiteral("chosen.ini")); }
    static QString userFile();

    // QtTest calls init and cleanup around every data row, so each row gets a new folder and sees
    // no file left by the row before.
    std::unique_ptr<QTemporaryDir> dir;
};

static QString digestOf(const QString &password)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256).toHex());
}

void tst_LockedSettings::initTestCase()
{
    // The user's file then lies in a folder of the test's own.
    QStandardPaths::setTestModeEnabled(true);
}

void tst_LockedSettings::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    // The user's file lies outside dir, in the test-mode config folder, so it is removed by hand
    // here and again in cleanup.
    QFile::remove(userFile());
    qunsetenv("TARNWELL_SETTINGS");
    // The system file does not exist yet; tests that need it write it themselves.
    Settings::useSystemFile(systemFile());
}

void tst_LockedSettings::cleanup()
{
    // Puts back the real system path that lockedKeys pins down, so nothing run after these tests
    // reads the temporary one.
    Settings::useSystemFile(QString::fromLatin1(LockedSettings::systemFile));
    qunsetenv("TARNWELL_SETTINGS");
    QFile::remove(userFile());
    dir.reset();
}

QString tst_LockedSettings::userFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Tarnwell/tarnwell.ini");
}

void tst_LockedSettings::write(Source source, const QString &key, const QString &value)
{
    // System, User and anything else (Chosen) map to the three files in that order.
    const QString path = source == System ? systemFile()
        : source == User                  ? userFile()
                                          : chosenFile();
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(key, value);
    settings.sync();
    // A failed sync would make a row pass or fail for the wrong reason, so it stops the test here.
    QCOMPARE(settings.status(), QSettings::NoError);
    // Setting the variable moves the user side to the chosen file, for resolve's callers here and
    // for Settings alike.
    if (source == Chosen)
        qputenv("TARNWELL_SETTINGS", path.toLocal8Bit());
}

void tst_LockedSettings::lockedKeys()
{
    // Pins the locked keys in this order and the system path, so any change to either shows up
    // here.
    QCOMPARE(LockedSettings::keys(),
        QStringList(
            { "passwordSha256", "workDir", "problemSet", "resultsDir", "sandbox", "jobIds" }));
    QCOMPARE(QString::fromLatin1(LockedSettings::systemFile),
        QStringLiteral("/etc/xdg/Tarnwell/tarnwell.ini"));
}

// Who sets the key: the system file (S), the user's file (U), the file that
// TARNWELL_SETTINGS names (T); "-" where nobody sets it.
void tst_LockedSettings::systemFileWins_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("expected");

    // Seven rows for each of five keys, 35 rows in all.
    for (const char *key : { "workDir", "resultsDir", "problemSet", "passwordSha256", "jobIds" }) {
        const QString k = QLatin1String(key);
        QTest::addRow("%s: S over U", key) << k << "/srv/S"
                                           << "/srv/U"
                                           << "-"
                                           << "/srv/S";
        QTest::addRow("%s: S over T", key) << k << "/srv/S"
                                           << "-"
                                           << "/srv/T"
                                           << "/srv/S";
        QTest::addRow("%s: S over U and T", key) << k << "/srv/S"
                                                 << "/srv/U"
                                                 << "/srv/T"
                                                 << "/srv/S";
        QTest::addRow("%s: U without S", key) << k << "-"
                                              << "/srv/U"
                                              << "-"
                                              << "/srv/U";
        // The user's file is set too, yet T wins: once TARNWELL_SETTINGS names a file, the user's
        // own file is no longer read.
        QTest::addRow("%s: T without S", key) << k << "-"
                                              << "/srv/U"
                                              << "/srv/T"
                                              << "/srv/T";
        // An empty string in the system file still locks the key: it reads empty although both
        // student files set it.
        QTest::addRow("%s: S empty locks the default", key) << k << ""
                                                            << "/srv/U"
                                                            << "/srv/T"
                                                            << "";
        QTest::addRow("%s: nobody", key) << k << "-"
                                         << "-"
                                         << "-"
                                         << "";
    }
}

void tst_LockedSettings::systemFileWins()
{
    QFETCH(QString, key);
    QFETCH(QString, system);
    QFETCH(QString, user);
    QFETCH(QString, chosen);
    QFETCH(QString, expected);

    QDir().mkpath(QFileInfo(systemFile()).absolutePath());
    QDir().mkpath(QFileInfo(userFile()).absolutePath());
    if (system != QLatin1String("-"))
        write(System, key, system);
    if (user != QLatin1String("-"))
        write(User, key, user);
    if (chosen != QLatin1String("-"))
        write(Chosen, key, chosen);

    // The same choice of user side that Settings makes, so resolve is asked exactly what the
    // program would ask.
    const QString userSide
        = qEnvironmentVariableIsSet("TARNWELL_SETTINGS") ? chosenFile() : userFile();
    QCOMPARE(LockedSettings::resolve(key, userSide, systemFile()), expected);

    // The program's own readers agree.
    if (key == QLatin1String("workDir") && !expected.isEmpty())
        QCOMPARE(Settings::workDir(), expected);
    if (key == QLatin1String("resultsDir"))
        QCOMPARE(Settings::resultsDir(), expected);
    if (key == QLatin1String("problemSet"))
        QCOMPARE(Settings::problemSet(), expected);
    if (key == QLatin1String("jobIds")) {
        QCOMPARE(Settings::jobIds(), expected);
        // A wrong range is blamed on the file that set it.
        if (!expected.isEmpty())
            QCOMPARE(Settings::fileOf(key), system == expected ? systemFile() : userSide);
    }
}

// A student who writes the digest of a password of their own into a file
// they control still has to know the lab's password.
void tst_LockedSettings::passwordDigest_data()
{
    QTest::addColumn<int>("studentSource");
    QTest::addColumn<bool>("labLocks");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");

    // The student always stores the digest of their own password; only a locked lab digest can
    // make it useless.
    QTest::newRow("user file, locked: student's password") << int(User) << true << "mine" << false;
    QTest::newRow("user file, locked: lab's password") << int(User) << true << "Lab-2026" << true;
    QTest::newRow("TARNWELL_SETTINGS, locked: student's password")
        << int(Chosen) << true << "mine" << false;
    QTest::newRow("TARNWELL_SETTINGS, locked: lab's password")
        << int(Chosen) << true << "Lab-2026" << true;
    QTest::newRow("user file, not locked: student's password")
        << int(User) << false << "mine" << true;
}

void tst_LockedSettings::passwordDigest()
{
    QFETCH(int, studentSource);
    QFETCH(bool, labLocks);
    QFETCH(QString, password);
    QFETCH(bool, accepted);

    QDir().mkpath(QFileInfo(systemFile()).absolutePath());
    QDir().mkpath(QFileInfo(userFile()).absolutePath());
    // The lab's digest goes into the system file only on locked rows; the student's digest is
    // written into the file the row picks.
    if (labLocks)
        write(System, QStringLiteral("passwordSha256"), digestOf(QStringLiteral("Lab-2026")));
    write(
        Source(studentSource), QStringLiteral("passwordSha256"), digestOf(QStringLiteral("mine")));

    // Locked: only the lab's password passes, whichever student file holds the other digest;
    // unlocked: the student's own digest is used.
    QCOMPARE(Settings::passwordMatches(password), accepted);
}

void tst_LockedSettings::unlockedKeyIsNotReadFromTheSystemFile()
{
    QDir().mkpath(QFileInfo(systemFile()).absolutePath());
    write(System, QStringLiteral("compilerFlags"), QStringLiteral("-O2"));
    // The system file sets compilerFlags, yet resolve returns empty: the system file is read only
    // for locked keys.
    QVERIFY(!LockedSettings::isLocked(QStringLiteral("compilerFlags")));
    QCOMPARE(LockedSettings::resolve(QStringLiteral("compilerFlags"), userFile(), systemFile()),
        QString());
}

// Written by hand, an unquoted comma makes the INI reader see a list.
void tst_LockedSettings::commaInAFolderName()
{
    QDir().mkpath(QFileInfo(systemFile()).absolutePath());
    QFile file(systemFile());
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
    // Written raw rather than through QSettings, which would quote the comma on writing.
    file.write("[General]\nresultsDir=/srv/results,2026\n");
    file.close();
    // The whole path comes back, comma included, not just its first part.
    QCOMPARE(Settings::resultsDir(), QStringLiteral("/srv/results,2026"));
}

// Running as root, mode bits do not stop a read; a folder in the file's
// place does.
void tst_LockedSettings::unreadableSystemFileLocksEveryoneOut()
{
    // With no system file and no user file, this password is accepted and no lock problem is
    // reported.
    QVERIFY(Settings::passwordMatches(QStringLiteral("EXAM07_IN_LABS")));
    QCOMPARE(Settings::lockProblem(), QString());

    // Making the system file's own path a folder leaves a file that cannot be read even as root.
    QVERIFY(QDir().mkpath(systemFile()));
    QDir().mkpath(QFileInfo(userFile()).absolutePath());
    write(User, QStringLiteral("passwordSha256"), digestOf(QStringLiteral("mine")));

    // Neither the student's digest nor the password accepted above passes once the system file
    // cannot be read.
    QVERIFY(!Settings::passwordMatches(QStringLiteral("mine")));
    QVERIFY(!Settings::passwordMatches(QStringLiteral("EXAM07_IN_LABS")));
    // The message names the unreadable file and is followed by the system's reason after the
    // colon.
    QVERIFY2(
        Settings::lockProblem().startsWith(QStringLiteral("Cannot read the lab's settings file ")
            + systemFile() + QStringLiteral(": ")),
        qPrintable(Settings::lockProblem()));
}

QTEST_GUILESS_MAIN(tst_LockedSettings)
#include "tst_lockedsettings.moc"
