#include "fulldisk.h"

#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString fillerPath(const QString &disk)
{
    return disk + QStringLiteral("/.filler");
}

bool run(const QString &program, const QStringList &arguments, QString *output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) {
        if (output)
            *output = process.errorString();
        return false;
    }
    if (output)
        *output = QString::fromLocal8Bit(process.readAll()).trimmed();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

FullDisk::FullDisk(const QString &size)
{
    if (!dir.isValid()) {
        reason = dir.errorString();
        return;
    }
    QString output;
    isMounted = run(QStringLiteral("mount"),
        { QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
            QStringLiteral("size=") + size, QStringLiteral("tmpfs"), dir.path() },
        &output);
    if (!isMounted)
        reason = QStringLiteral("cannot mount a small tmpfs: ") + output;
}

FullDisk::~FullDisk()
{
    if (!isMounted)
        return;
    // A process a test left behind may hold the disk: then it goes once
    // that process is gone.
    if (!run(QStringLiteral("umount"), { dir.path() }))
        run(QStringLiteral("umount"), { QStringLiteral("-l"), dir.path() });
}

bool FullDisk::fill(qint64 left)
{
    const int fd = ::open(QFile::encodeName(fillerPath(dir.path())).constData(),
        O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    static const char block[4096] = {};
    bool refused = false;
    // Then byte by byte, so not even a partial page stays free.
    for (const size_t chunk : { sizeof block, size_t(1) }) {
        for (;;) {
            const ssize_t written = ::write(fd, block, chunk);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                refused = refused || errno == ENOSPC;
                break;
            }
        }
    }
    const off_t filled = ::lseek(fd, 0, SEEK_END);
    if (left > 0 && filled >= 0 && ::ftruncate(fd, std::max<off_t>(0, filled - left)) != 0)
        refused = false;
    ::close(fd);
    return refused;
}

void FullDisk::drain()
{
    QFile::remove(fillerPath(dir.path()));
}
