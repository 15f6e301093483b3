#include "judge/resultsrecord.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstring>

namespace {

QString md5Of(QFile &file)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

QString timeText(const QDateTime &time)
{
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate);
}

} // namespace

namespace ResultsRecord {

QString fileName(const QString &hostName)
{
    return QStringLiteral("results-") + hostName + QStringLiteral(".csv");
}

// No ':' in the name: a share mounted from Windows cannot hold one.
QString sourceCopyName(const ResultsEntry &entry)
{
    return entry.studentId + QStringLiteral("__") + entry.problemCode + QStringLiteral("__")
        + entry.time.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")) + QStringLiteral(".c");
}

QString csvField(const QString &value)
{
    QString field = value;
    if (!field.isEmpty() && QStringLiteral("=+-@").contains(field.at(0)))
        field.prepend(QLatin1Char('\''));
    field.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + field + QLatin1Char('"');
}

QString header()
{
    const QStringList names = {
        QStringLiteral("time"),
        QStringLiteral("student ID"),
        QStringLiteral("host name"),
        QStringLiteral("problem"),
        QStringLiteral("verdict"),
        QStringLiteral("wall time"),
        QStringLiteral("source MD5"),
    };
    QStringList fields;
    for (const QString &name : names)
        fields << csvField(name);
    return fields.join(QLatin1Char(',')) + QLatin1Char('\n');
}

QString csvLine(const ResultsEntry &entry, const QString &sourceMd5)
{
    const QStringList values = { timeText(entry.time), entry.studentId, entry.hostName,
        entry.problemCode, entry.verdict, entry.wallTime, sourceMd5 };
    QStringList fields;
    for (const QString &value : values)
        fields << csvField(value);
    return fields.join(QLatin1Char(',')) + QLatin1Char('\n');
}

QString append(const QString &folder, const ResultsEntry &entry)
{
    QStringList problems;

    QFile source(entry.sourcePath);
    QString sourceMd5;
    if (source.open(QIODevice::ReadOnly))
        sourceMd5 = md5Of(source);
    else
        problems << QStringLiteral("Cannot read the judged source %1: %2")
                        .arg(entry.sourcePath, source.errorString());
    source.close();

    errno = 0;
    if (!QDir(folder).exists() && !QDir().mkpath(folder)) {
        problems << QStringLiteral("Cannot make the results folder %1: %2")
                        .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        return problems.join(QLatin1Char('\n'));
    }

    QFile results(QDir(folder).filePath(fileName(entry.hostName)));
    const bool fresh = !results.exists();
    // One unbuffered write of whole lines in append mode, so that two
    // windows on one machine never mix their lines.
    QByteArray text = csvLine(entry, sourceMd5).toUtf8();
    if (fresh)
        text.prepend(header().toUtf8());
    if (!results.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)
        || results.write(text) != text.size())
        problems << QStringLiteral("Cannot write the results file %1: %2")
                        .arg(results.fileName(), results.errorString());

    if (!sourceMd5.isEmpty()) {
        const QString copy = QDir(folder).filePath(sourceCopyName(entry));
        if (!source.copy(copy))
            problems << QStringLiteral("Cannot copy the judged source to %1: %2")
                            .arg(copy, source.errorString());
    }
    return problems.join(QLatin1Char('\n'));
}

} // namespace ResultsRecord
