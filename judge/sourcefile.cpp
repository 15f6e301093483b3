#include "judge/sourcefile.h"

#include "common/contract.h"
#include "common/regularfile.h"

#include <QFile>

#include <unistd.h>

namespace {

QString reasonOfOpen(const QString &path, tarnwell::Follow follow, int *fd = nullptr)
{
    std::string reason;
    const int opened
        = tarnwell::openRegularFile(QFile::encodeName(path).toStdString(), follow, reason);
    if (opened < 0)
        return QString::fromStdString(reason);
    if (fd)
        *fd = opened;
    else
        ::close(opened);
    return QString();
}

} // namespace

QString sourceUnusable(const QString &path)
{
    const QString reason = reasonOfOpen(path, tarnwell::Follow::Links);
    if (!reason.isEmpty())
        return QStringLiteral("The file \"%1\" cannot be judged: %2.").arg(path, reason);
    if (QFile(path).size() > tarnwell::contract::outputLimitBytes)
        return QStringLiteral("The file \"%1\" cannot be judged: it is larger than %2 MiB.")
            .arg(path)
            .arg(tarnwell::contract::outputLimitBytes >> 20);
    return QString();
}

QString copyFile(const QString &from, const QString &to)
{
    int fd = -1;
    const QString reason = reasonOfOpen(from, tarnwell::Follow::Links, &fd);
    if (!reason.isEmpty())
        return QStringLiteral("Cannot copy %1: %2.").arg(from, reason);
    QFile source;
    source.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    QFile target(to);
    if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        return QStringLiteral("Cannot write %1: %2.").arg(to, target.errorString());
    }
    char buffer[64 * 1024];
    for (;;) {
        const qint64 got = source.read(buffer, sizeof buffer);
        if (got < 0)
            return QStringLiteral("Cannot read %1: %2.").arg(from, source.errorString());
        if (got == 0)
            break;
        if (target.write(buffer, got) != got) {
            const QString failure
                = QStringLiteral("Cannot write %1: %2.").arg(to, target.errorString());
            target.remove();
            return failure;
        }
    }
    if (!target.flush()) {
        const QString failure
            = QStringLiteral("Cannot write %1: %2.").arg(to, target.errorString());
        target.remove();
        return failure;
    }
    return QString();
}
