#pragma once

#include "common/regularfile.h"

#include <QByteArray>
#include <QFile>
#include <QFileDevice>
#include <QSaveFile>
#include <QString>

#include <optional>

#include <unistd.h>

// Every file the judge owns is removed this way: only if it is there, and a
// removal that fails is no reason to stop.
inline void removeIfPresent(const QString &path)
{
    if (QFile::exists(path))
        QFile::remove(path);
}

// Up to cap bytes from the start of a regular file, opened without
// following a link (a judged program may have planted one there); nothing
// when it cannot be read, and why in why when given. more, when given,
// tells whether the file goes on.
inline std::optional<QByteArray> readFileHead(
    const QString &path, qint64 cap, bool *more = nullptr, QString *why = nullptr)
{
    std::string reason;
    const int fd = tarnwell::openRegularFile(
        QFile::encodeName(path).toStdString(), tarnwell::Follow::NoLinks, reason);
    if (fd < 0) {
        if (why)
            *why = QString::fromLocal8Bit(reason.c_str());
        return std::nullopt;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (why)
            *why = file.errorString();
        return std::nullopt;
    }
    const QByteArray bytes = file.read(cap);
    if (more)
        *more = !file.atEnd();
    return bytes;
}

// A file replaced only by a complete new one. The bytes go straight to a
// temporary file beside it, each write checked (no buffer whose last write
// could fail unseen on a full disk), are flushed to the disk, and only then
// renamed over it; on any failure the old file stays as it was and
// failure() names the file and the system's reason. Without permissions the
// new file keeps the old one's, or gets the umask's.
class SavedFile
{
public:
    explicit SavedFile(const QString &path, QFileDevice::Permissions permissions = {});
    SavedFile(const SavedFile &) = delete;
    SavedFile &operator=(const SavedFile &) = delete;
    ~SavedFile();

    bool write(const char *data, qint64 size);
    bool write(const QByteArray &bytes) { return write(bytes.constData(), bytes.size()); }
    // Flushes and renames; false, with failure() set, if anything failed.
    bool commit();
    const QString &failure() const { return why; }

private:
    bool fail(const QString &reason);

    QSaveFile file;
    QString why;
};

// Writes a whole file or nothing, through SavedFile. Empty when written,
// else why not.
QString writeWholeFile(
    const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions = {});
