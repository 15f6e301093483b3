#include "common/fileops.h"
#include "common/settings.h"
#include "fulldisk.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <sys/stat.h>

// The one way Tarnwell writes a file, on a real full disk: a write that
// fails says which file and the system's reason, and leaves the old file
// byte for byte, with no temporary file beside it.
class tst_FileOps : public QObject
{
    Q_OBJECT

private slots:
    void fullDiskKeepsTheOldFile_data();
    void fullDiskKeepsTheOldFile();
    void writtenWholeWithItsMode();
    void settingsKeptOnAFullDisk();
};

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void tst_FileOps::fullDiskKeepsTheOldFile_data()
{
    QTest::addColumn<QByteArray>("old"); // empty: there is no file yet
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("streamed");

    QTest::newRow("100 bytes over a file") << QByteArray("the old lines\n") << 100 << false;
    QTest::newRow("100 bytes, a new file") << QByteArray() << 100 << false;
    // Part of it fits: the write is cut short, not refused.
    QTest::newRow("1 MiB over a file") << QByteArray("the old lines\n") << (1 << 20) << false;
    QTest::newRow("1 MiB in 4 KiB pieces") << QByteArray("the old lines\n") << (1 << 20) << true;
}

void tst_FileOps::fullDiskKeepsTheOldFile()
{
    QFETCH(QByteArray, old);
    QFETCH(int, size);
    QFETCH(bool, streamed);

    FullDisk disk(QStringLiteral("256k"));
    if (!disk.mounted())
        QSKIP(qPrintable(disk.why()));
    const QString path = disk.path() + QStringLiteral("/kept.txt");
    if (!old.isEmpty())
        QCOMPARE(writeWholeFile(path, old), QString());
    // Half the disk taken: room for part of the large writes only.
    QFile room(disk.path() + QStringLiteral("/room"));
    QVERIFY(room.open(QIODevice::WriteOnly) && room.write(QByteArray(128 << 10, 'r')) > 0);
    room.close();
    if (size <= 100)
        QVERIFY(disk.fill());

    const QByteArray bytes(size, 'n');
    QString failure;
    if (streamed) {
        SavedFile file(path);
        for (int at = 0; at < size && file.write(bytes.constData() + at, 4096);)
            at += 4096;
        QVERIFY(!file.commit());
        failure = file.failure();
    } else {
        failure = writeWholeFile(path, bytes);
    }
    QCOMPARE(failure, QStringLiteral("cannot write %1: No space left on device").arg(path));
    QCOMPARE(QFile::exists(path), !old.isEmpty());
    QCOMPARE(contents(path), old);
    QStringList expected { QStringLiteral("room") };
    if (size <= 100)
        expected << QStringLiteral(".filler");
    if (!old.isEmpty())
        expected << QStringLiteral("kept.txt");
    QStringList found = QDir(disk.path()).entryList(QDir::Files | QDir::Hidden);
    std::sort(expected.begin(), expected.end());
    QCOMPARE(found, expected);
}

// With room, the file is the bytes given, with the mode asked for whatever
// the umask.
void tst_FileOps::writtenWholeWithItsMode()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.json"));
    const QByteArray bytes(300000, 'x');
    const mode_t previous = ::umask(077);
    const QString failure = writeWholeFile(
        path, bytes, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    ::umask(previous);
    QCOMPARE(failure, QString());
    QCOMPARE(contents(path), bytes);
    struct stat info = {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0640));
}

// The student's choice of set, on a full disk: refused, named, and the
// settings file as it was; with room, written beside the keys it held.
void tst_FileOps::settingsKeptOnAFullDisk()
{
    FullDisk disk;
    if (!disk.mounted())
        QSKIP(qPrintable(disk.why()));
    const QString path = disk.path() + QStringLiteral("/tarnwell.ini");
    const QByteArray old = "[General]\nworkDir=/somewhere/work\nproblemSet=/old/set\n";
    QCOMPARE(writeWholeFile(path, old), QString());
    const QByteArray previous = qgetenv("TARNWELL_SETTINGS");
    qputenv("TARNWELL_SETTINGS", QFile::encodeName(path));
    Settings::useSystemFile(disk.path() + QStringLiteral("/no-system.ini"));
    QVERIFY(disk.fill());
    const QString refused = Settings::chooseProblemSet(QStringLiteral("/new/set"));
    const QByteArray afterRefusal = contents(path);
    disk.drain();
    const QString kept = Settings::chooseProblemSet(QStringLiteral("/new/set"));
    previous.isNull() ? qunsetenv("TARNWELL_SETTINGS") : qputenv("TARNWELL_SETTINGS", previous);

    QCOMPARE(refused,
        QStringLiteral("Cannot write the settings file: cannot write %1: No space left on "
                       "device.")
            .arg(path));
    QCOMPARE(afterRefusal, old);
    QCOMPARE(kept, QString());
    QCOMPARE(
        contents(path), QByteArray("[General]\nproblemSet=/new/set\nworkDir=/somewhere/work\n"));
}

QTEST_GUILESS_MAIN(tst_FileOps)
#include "tst_fileops.moc"
