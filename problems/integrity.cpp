#include "problems/integrity.h"

#include <QCryptographicHash>
#include <QFile>

QString md5OfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

bool digestMatches(const QString &path, const QString &expectedDigest)
{
    const QString digest = md5OfFile(path);
    return !digest.isEmpty() && digest.compare(expectedDigest, Qt::CaseInsensitive) == 0;
}
