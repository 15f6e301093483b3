#include "problems/setarchive.h"

#include "common/fileops.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace {

using Reader = std::unique_ptr<archive, decltype(&archive_read_free)>;

Reader openReader(const QString &path, QString *why)
{
    Reader reader(archive_read_new(), &archive_read_free);
    archive_read_support_format_zip(reader.get());
    if (archive_read_open_filename(reader.get(), QFile::encodeName(path).constData(), 64 * 1024)
        != ARCHIVE_OK) {
        *why = QStringLiteral("cannot open %1 as a zip archive: %2")
                   .arg(path, QString::fromLocal8Bit(archive_error_string(reader.get())));
        return Reader(nullptr, &archive_read_free);
    }
    return reader;
}

QString entryName(archive_entry *entry)
{
    const char *utf8 = archive_entry_pathname_utf8(entry);
    return utf8 ? QString::fromUtf8(utf8) : QString::fromLocal8Bit(archive_entry_pathname(entry));
}

// Why a name may not be unpacked, or an empty string.
QString nameRefusal(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("an entry without a name");
    if (name.startsWith(QLatin1Char('/')) || (name.size() > 1 && name.at(1) == QLatin1Char(':')))
        return QStringLiteral("an absolute path");
    if (name.contains(QLatin1Char('\\')))
        return QStringLiteral("a backslash in its name");
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QStringLiteral("a control character in its name");
    }
    const QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.contains(QStringLiteral("..")))
        return QStringLiteral("a name that leads out of the folder");
    if (parts.isEmpty() || parts.contains(QStringLiteral(".")))
        return QStringLiteral("a name that is not a plain path");
    return QString();
}

QString typeRefusal(archive_entry *entry)
{
    if (archive_entry_hardlink(entry))
        return QStringLiteral("a hard link");
    switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
    case AE_IFDIR:
        return QString();
    case AE_IFLNK:
        return QStringLiteral("a symbolic link");
    default:
        return QStringLiteral("neither a file nor a folder");
    }
}

QString refused(const QString &archive, const QString &name, const QString &why)
{
    return QStringLiteral("%1 cannot be opened as a problem set: its entry \"%2\" is %3")
        .arg(archive, name, why);
}

// The first pass: every entry's name, kind and declared size, before
// anything is written.
QString checkEntries(const QString &path, QStringList &tops)
{
    QString why;
    const Reader reader = openReader(path, &why);
    if (!reader)
        return why;
    archive_entry *entry = nullptr;
    int entries = 0;
    qint64 total = 0;
    int status;
    while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
        const QString name = entryName(entry);
        QString refusal = nameRefusal(name);
        if (refusal.isEmpty())
            refusal = typeRefusal(entry);
        if (refusal.isEmpty() && archive_entry_size(entry) > SetArchive::maxEntryBytes)
            refusal = QStringLiteral("larger than %1 MiB").arg(SetArchive::maxEntryBytes >> 20);
        if (!refusal.isEmpty())
            return refused(path, name, refusal);
        total += archive_entry_size(entry);
        if (++entries > SetArchive::maxEntries || total > SetArchive::maxTotalBytes)
            return QStringLiteral("%1 cannot be opened as a problem set: it holds more than %2 "
                                  "entries or %3 MiB")
                .arg(path)
                .arg(SetArchive::maxEntries)
                .arg(SetArchive::maxTotalBytes >> 20);
        const QString top = name.section(QLatin1Char('/'), 0, 0, QString::SectionSkipEmpty);
        if (!tops.contains(top))
            tops << top;
    }
    if (status != ARCHIVE_EOF)
        return QStringLiteral("cannot read %1: %2")
            .arg(path, QString::fromLocal8Bit(archive_error_string(reader.get())));
    if (entries == 0)
        return QStringLiteral("%1 cannot be opened as a problem set: it is empty").arg(path);
    return QString();
}

// One file's bytes, counted as they come: a size the archive understated
// must not fill the disk.
QString writeEntry(archive *reader, const QString &name, const QString &target, qint64 &total)
{
    SavedFile file(target);
    qint64 written = 0;
    char buffer[64 * 1024];
    la_ssize_t got;
    while ((got = archive_read_data(reader, buffer, sizeof buffer)) > 0) {
        written += got;
        total += got;
        if (written > SetArchive::maxEntryBytes || total > SetArchive::maxTotalBytes)
            return QStringLiteral("its entry \"%1\" unpacks to more than its archive said")
                .arg(name);
        if (!file.write(buffer, got))
            return file.failure();
    }
    if (got < 0)
        return QStringLiteral("its entry \"%1\" cannot be read: %2")
            .arg(name, QString::fromLocal8Bit(archive_error_string(reader)));
    return file.commit() ? QString() : file.failure();
}

QString extractEntries(const QString &path, const QString &target)
{
    QString why;
    const Reader reader = openReader(path, &why);
    if (!reader)
        return why;
    archive_entry *entry = nullptr;
    qint64 total = 0;
    while (archive_read_next_header(reader.get(), &entry) == ARCHIVE_OK) {
        const QString name = entryName(entry);
        const QString destination = target + QLatin1Char('/') + name;
        const bool folder = archive_entry_filetype(entry) == AE_IFDIR;
        const QString parent = folder ? destination : QFileInfo(destination).path();
        if (!QDir().mkpath(parent))
            return QStringLiteral("cannot make the folder %1").arg(parent);
        if (folder)
            continue;
        if (QFileInfo::exists(destination))
            return refused(path, name, QStringLiteral("in the archive twice"));
        const QString failure = writeEntry(reader.get(), name, destination, total);
        if (!failure.isEmpty())
            return QStringLiteral("%1: %2").arg(path, failure);
    }
    return QString();
}

} // namespace

namespace SetArchive {

Unpacked unpack(const QString &archive, const QString &target)
{
    Unpacked unpacked;
    if (QFileInfo::exists(target)) {
        unpacked.refusal = QStringLiteral("%1 is there already").arg(target);
        return unpacked;
    }
    QStringList tops;
    unpacked.refusal = checkEntries(archive, tops);
    if (!unpacked.refusal.isEmpty())
        return unpacked;
    if (!QDir().mkpath(target)) {
        unpacked.refusal = QStringLiteral("cannot make the folder %1").arg(target);
        return unpacked;
    }
    unpacked.refusal = extractEntries(archive, target);
    if (!unpacked.refusal.isEmpty()) {
        QDir(target).removeRecursively();
        return unpacked;
    }
    // Zipped from its parent folder, a set comes as one folder.
    const QString single = target + QLatin1Char('/') + tops.value(0);
    unpacked.setFolder = tops.size() == 1 && QFileInfo(single).isDir()
            && !QFileInfo::exists(target + QStringLiteral("/problems.yaml"))
        ? single
        : target;
    return unpacked;
}

QString unpackFolderName(const QString &archive, qint64 stamp)
{
    constexpr int longestBase = 64;
    QString base;
    for (const QChar c : QFileInfo(archive).completeBaseName().left(longestBase)) {
        const bool plain = (c.isLetterOrNumber() && c.unicode() < 0x80) || c == QLatin1Char('-')
            || c == QLatin1Char('_') || c == QLatin1Char('.');
        base += plain ? c : QLatin1Char('_');
    }
    return QStringLiteral("set-%1-%2").arg(base, QString::number(stamp));
}

} // namespace SetArchive
