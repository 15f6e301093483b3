#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>
#include <vector>

// The fields of a JSON object read as the file that holds it promised
// them: a field missing or of another type is a fault, named, never read as
// zero or an empty text. The first fault is kept (later reads give empty
// values); the caller adds the file and the line or record.
class JsonFields
{
public:
    // where names the object inside its record ("tests[2]"), for the faults.
    explicit JsonFields(const QJsonObject &object, const QString &where = QString());

    bool has(const char *name) const;
    QString text(const char *name);
    // Absent: fallback; present, it must be a text.
    QString textOr(const char *name, const QString &fallback);
    bool flag(const char *name);
    bool flagOr(const char *name, bool fallback);
    double number(const char *name);
    std::optional<double> numberOrNull(const char *name);
    // A whole number from low to high.
    qint64 whole(const char *name, qint64 low, qint64 high);
    std::optional<qint64> wholeOrNull(const char *name, qint64 low, qint64 high);
    // A whole number from 0, as counts are.
    int count(const char *name);
    QStringList texts(const char *name);
    // Each a reader of its own, named by its place; their faults come back
    // through adopt().
    std::vector<JsonFields> objects(const char *name);

    // A field present and well typed, but not a value it may hold.
    void refuse(const char *name, const QString &why);
    void adopt(const JsonFields &inner);
    bool ok() const { return fault_.isEmpty(); }
    const QString &fault() const { return fault_; }

private:
    QJsonValue take(const char *name, QJsonValue::Type type, const char *wanted);
    QString nameOf(const char *name) const;
    void fail(const QString &fault);

    QJsonObject object;
    QString where;
    QString fault_;
};
