#include "grading/cacheentry.h"

#include "judge/verdict.h"

#include <QCryptographicHash>
#include <QJsonDocument>

#include <cerrno>
#include <cstring>

namespace {

QByteArray digestOf(const QByteArray &body)
{
    return QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex();
}

// What a compiler writes when the disk refuses it, in the system's words.
bool mentionsFullDisk(const QStringList &log)
{
    const QStringList reasons = { QString::fromLocal8Bit(std::strerror(ENOSPC)),
        QString::fromLocal8Bit(std::strerror(EDQUOT)), QStringLiteral("No space left on device"),
        QStringLiteral("Disk quota exceeded") };
    for (const QString &line : log) {
        for (const QString &reason : reasons) {
            if (line.contains(reason, Qt::CaseInsensitive))
                return true;
        }
    }
    return false;
}

} // namespace

namespace CacheEntry {

QByteArray bytes(const Grading::Judgement &judging)
{
    const QByteArray body = QJsonDocument(judging.toJson(Grading::Judgement::Form::CacheEntry))
                                .toJson(QJsonDocument::Compact);
    return digestOf(body) + '\n' + body;
}

std::optional<Grading::Judgement> read(const QByteArray &bytes, QString *why)
{
    why->clear();
    const int newline = bytes.indexOf('\n');
    if (newline < 0)
        return std::nullopt;
    const QByteArray body = bytes.mid(newline + 1);
    if (bytes.left(newline) != digestOf(body))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        *why = QStringLiteral("not a JSON object: ") + error.errorString();
        return std::nullopt;
    }
    return Grading::Judgement::fromJson(
        document.object(), Grading::Judgement::Form::CacheEntry, why);
}

bool worthKeeping(const Outcome &outcome, const QStringList &compileLog)
{
    if (!outcome.judged())
        return false;
    return outcome.verdict != Verdict::CompilationError || !mentionsFullDisk(compileLog);
}

} // namespace CacheEntry
