#include "problems/sealedset.h"

#include "common/commandline.h"
#include "common/regularfile.h"
#include "common/sandboxsettings.h"
#include "problems/yamlfile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <unistd.h>

namespace {

// Only a regular file is read: a FIFO or a device in the set must not
// hold the window.
SetRefusal openRegular(const QString &path, QFile &file)
{
    std::string reason;
    const int fd = tarnwell::openRegularFile(
        QFile::encodeName(path).toStdString(), tarnwell::Follow::Links, reason);
    if (fd < 0) {
        return refuse(SetFault::Unreadable,
            QStringLiteral("cannot read %1: %2").arg(path, QString::fromStdString(reason)));
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return refuse(SetFault::Unreadable,
            QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    }
    return {};
}

} // namespace

SealedSet::SealedSet(const QString &folder)
    : rootPath(QDir::cleanPath(QDir(folder).absolutePath()))
{
}

SetRefusal SealedSet::open()
{
    const SetRefusal refusal = checkFolder();
    return refusal.refused() ? refusal : readSeal();
}

QString SealedSet::pathOf(const QString &relative) const
{
    return rootPath + QLatin1Char('/') + relative;
}

bool SealedSet::holds(const QString &relative) const
{
    const QFileInfo info(pathOf(relative));
    return info.exists() || info.isSymLink();
}

SetRefusal SealedSet::checkFolder()
{
    const QFileInfo info(rootPath);
    if (!info.exists())
        return refuse(SetFault::Unreadable, QStringLiteral("%1: no such folder").arg(rootPath));
    if (!info.isDir())
        return refuse(SetFault::Unreadable, QStringLiteral("%1: not a folder").arg(rootPath));
    DIR *dir = ::opendir(QFile::encodeName(rootPath).constData());
    if (!dir) {
        return refuse(SetFault::Unreadable,
            QStringLiteral("cannot read the folder %1: %2")
                .arg(rootPath, QString::fromLocal8Bit(std::strerror(errno))));
    }
    ::closedir(dir);
    canonicalPath = info.canonicalFilePath();
    // The set's folder is hidden from every program judged, and a folder
    // the sandbox cannot be told of is never half hidden.
    tarnwell::SandboxSettings hiding;
    hiding.hidden.push_back(QFile::encodeName(canonicalPath).toStdString());
    const tarnwell::FormattedSandbox told = tarnwell::formatSandboxSettings(hiding);
    if (!told.why.empty())
        return refuse(SetFault::UncarriedName,
            QStringLiteral("%1: the set's folder cannot be judged from: the sandbox cannot be "
                           "told to hide it (%2)")
                .arg(canonicalPath, QString::fromStdString(told.why)));
    return {};
}

SetRefusal SealedSet::readSeal()
{
    const QString path = pathOf(Seal::fileName());
    if (!QFileInfo::exists(path)) {
        return refuse(SetFault::SealMissing,
            QStringLiteral("%1: missing; a problem set is read only when its MD5SUMS "
                           "seals every file")
                .arg(path));
    }
    QFile file;
    const SetRefusal refusal = openRegular(path, file);
    if (refusal.refused())
        return refusal;
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return refuse(SetFault::Unreadable,
            QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    }
    return seal.parse(text, path);
}

// The seal may name a file by the link that was read or, as find -type f
// lists a set, by where the link leads inside the set.
SetRefusal SealedSet::sealKey(const QString &relative, QString &key) const
{
    const QString canonical = QFileInfo(pathOf(relative)).canonicalFilePath();
    if (!canonical.isEmpty() && !canonical.startsWith(canonicalPath + QLatin1Char('/'))) {
        return refuse(SetFault::EscapingFolder,
            QStringLiteral("%1: leads out of the set %2 (to %3)")
                .arg(pathOf(relative), rootPath, canonical));
    }
    key = relative;
    if (!seal.lists(key) && !canonical.isEmpty())
        key = canonical.mid(canonicalPath.size() + 1);
    if (!seal.lists(key)) {
        return refuse(SetFault::NotSealed,
            QStringLiteral("%1: not listed in %2").arg(pathOf(relative), pathOf(Seal::fileName())));
    }
    return {};
}

SetRefusal SealedSet::readSealed(const QString &relative, QByteArray *bytes, QString *digest) const
{
    const QString path = pathOf(relative);
    QFile file;
    QString key;
    SetRefusal refusal = sealKey(relative, key);
    if (!refusal.refused())
        refusal = openRegular(path, file);
    if (refusal.refused())
        return refusal;
    QCryptographicHash hash(QCryptographicHash::Md5);
    bool complete = false;
    if (bytes) {
        *bytes = file.readAll();
        hash.addData(*bytes);
        complete = file.error() == QFileDevice::NoError;
    } else {
        complete = hash.addData(&file);
    }
    if (!complete)
        return refuse(SetFault::Unreadable,
            QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    const QString found = QString::fromLatin1(hash.result().toHex());
    if (found != seal.digest(key)) {
        return refuse(SetFault::DigestMismatch,
            QStringLiteral("%1: does not match its digest in %2; the file was changed "
                           "after the set was sealed")
                .arg(path, pathOf(Seal::fileName())));
    }
    if (digest)
        *digest = found;
    return {};
}

SetRefusal SealedSet::readYaml(const QString &relative, YAML::Node &document) const
{
    QByteArray bytes;
    const SetRefusal refusal = readSealed(relative, &bytes);
    if (refusal.refused())
        return refusal;
    return readYamlFile(pathOf(relative), bytes, document);
}

QStringList SealedSet::missingFiles() const
{
    QStringList missing;
    for (const SealEntry &entry : seal.entries()) {
        if (!QFileInfo::exists(pathOf(entry.path)))
            missing << entry.path;
    }
    return missing;
}

SetRefusal SealedSet::listedButMissing(const QString &relative) const
{
    return refuse(SetFault::SealedFileMissing,
        QStringLiteral("%1: listed in %2 but missing")
            .arg(pathOf(relative), pathOf(Seal::fileName())));
}

SetRefusal uncarriedName(const QString &path, const QString &name)
{
    if (CommandLine::canCarryName(name))
        return {};
    return refuse(SetFault::UncarriedName,
        QStringLiteral("%1: the name \"%2\" cannot stand in a command line: it holds %3")
            .arg(path, name, CommandLine::refusedCharacters()));
}
