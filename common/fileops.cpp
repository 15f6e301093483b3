#include "common/fileops.h"

#include <cerrno>
#include <cstring>

namespace {

QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

SavedFile::SavedFile(const QString &path, QFileDevice::Permissions permissions)
    : file(path)
{
    // Unbuffered: every byte handed over reaches the system at once, so a
    // full disk shows in write(), not in a flush that commit() ignores.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fail(file.errorString());
    else if (permissions && !file.setPermissions(permissions))
        fail(file.errorString());
}

SavedFile::~SavedFile()
{
    if (file.isOpen())
        file.cancelWriting();
}

bool SavedFile::fail(const QString &reason)
{
    if (why.isEmpty())
        why = QStringLiteral("cannot write %1: %2").arg(file.fileName(), reason);
    if (file.isOpen())
        file.cancelWriting();
    return false;
}

bool SavedFile::write(const char *data, qint64 size)
{
    if (!why.isEmpty())
        return false;
    // Straight to the descriptor, to keep the system's reason for a short
    // write, which QFile would lose.
    const int fd = file.handle();
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return fail(written < 0 ? systemReason() : QStringLiteral("nothing was written"));
        data += written;
        size -= written;
    }
    return true;
}

bool SavedFile::commit()
{
    if (!why.isEmpty())
        return false;
    if (::fsync(file.handle()) != 0)
        return fail(systemReason());
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

QString writeWholeFile(
    const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions)
{
    SavedFile file(path, permissions);
    if (file.write(bytes) && file.commit())
        return QString();
    return file.failure();
}
