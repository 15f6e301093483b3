#include "session/resultsrecord.h"

#include "common/fileops.h"
#include "judge/outcomejson.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

namespace {

constexpr QFileDevice::Permissions recordMode
    = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;

QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString safeNamePart(const QString &text)
{
    QString part;
    for (const QChar c : text) {
        const bool kept
            = (c.isLetterOrNumber() && c.unicode() < 128) || QStringLiteral("-_.").contains(c);
        part += kept ? c : QLatin1Char('_');
    }
    return part.left(64);
}

} // namespace

namespace ResultsRecord {

QString baseName(const ResultsEntry &entry, const QString &randomPart)
{
    return safeNamePart(entry.studentId) + QStringLiteral("__") + safeNamePart(entry.hostName)
        + QStringLiteral("__")
        + entry.time.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss.zzz'Z'"))
        + QStringLiteral("__") + safeNamePart(entry.problemLabel) + QStringLiteral("__")
        + randomPart;
}

QJsonObject json(const ResultsEntry &entry, const QString &sourceMd5)
{
    QJsonObject object = OutcomeJson::summary(entry.outcome);
    object.remove(QStringLiteral("reasons"));
    object.insert(QStringLiteral("tests_run"), OutcomeJson::testsRun(entry.outcome));
    object.insert(QStringLiteral("student"), entry.studentId);
    object.insert(QStringLiteral("login"), entry.login);
    object.insert(QStringLiteral("host"), entry.hostName);
    object.insert(QStringLiteral("problem"), entry.problemLabel);
    object.insert(QStringLiteral("package_md5"), entry.problemDigest);
    object.insert(QStringLiteral("verdict_shown"), verdictText(entry.outcome));
    object.insert(QStringLiteral("compiler"), entry.compilerPath);
    object.insert(QStringLiteral("compiler_version"), entry.compilerVersion);
    object.insert(QStringLiteral("flags"), entry.flags);
    object.insert(QStringLiteral("sandbox"), entry.outcome.sandbox);
    object.insert(QStringLiteral("tarnwell_version"), QStringLiteral(TARNWELL_VERSION));
    object.insert(QStringLiteral("submitted_at"), entry.time.toUTC().toString(Qt::ISODateWithMs));
    object.insert(QStringLiteral("source_md5"), sourceMd5);
    return object;
}

QString write(const QString &folder, const ResultsEntry &entry, QString *recordPath)
{
    QFile source(entry.sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read the judged source %1: %2")
            .arg(entry.sourcePath, source.errorString());
    const QByteArray text = source.readAll();
    if (source.error() != QFileDevice::NoError)
        return QStringLiteral("cannot read the judged source %1: %2")
            .arg(entry.sourcePath, source.errorString());

    // A drop box lets the student in but not look around: only a missing
    // folder is made.
    errno = 0;
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        return QStringLiteral("cannot make the results folder %1: %2")
            .arg(folder, errno ? systemReason() : QStringLiteral("a file stands in its way"));

    const QString randomPart
        = QString::number(QRandomGenerator::system()->generate64(), 36).rightJustified(13, '0');
    const QString base = QDir(folder).filePath(baseName(entry, randomPart));
    // Mode 0640 whatever the umask: the teacher's group reads the drop box.
    const QString copied = writeWholeFile(base + QStringLiteral(".c"), text, recordMode);
    if (!copied.isEmpty())
        return copied;
    const QString md5
        = QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex());
    QJsonObject record = json(entry, md5);
    record.insert(QStringLiteral("source"), QFileInfo(base + QStringLiteral(".c")).fileName());
    const QString written = writeWholeFile(base + QStringLiteral(".json"),
        QJsonDocument(record).toJson(QJsonDocument::Indented), recordMode);
    if (written.isEmpty() && recordPath)
        *recordPath = base + QStringLiteral(".json");
    return written;
}

QString loginName()
{
#ifdef Q_OS_UNIX
    const passwd *entry = ::getpwuid(::geteuid());
    if (entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return QString::fromLocal8Bit(qgetenv("USER"));
#else
    return QString::fromLocal8Bit(qgetenv("USERNAME"));
#endif
}

} // namespace ResultsRecord
