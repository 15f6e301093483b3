#include "common/jsonfields.h"

#include <QJsonArray>
#include <QLocale>

#include <cmath>
#include <limits>

namespace {

const char *typeName(QJsonValue::Type type)
{
    switch (type) {
    case QJsonValue::Null:
        return "null";
    case QJsonValue::Bool:
        return "true or false";
    case QJsonValue::Double:
        return "a number";
    case QJsonValue::String:
        return "a text";
    case QJsonValue::Array:
        return "a list";
    case QJsonValue::Object:
        return "an object";
    case QJsonValue::Undefined:
        break;
    }
    return "nothing";
}

// Beyond 2^53 a double no longer holds every whole number.
constexpr qint64 exactWhole = qint64(1) << 53;

} // namespace

JsonFields::JsonFields(const QJsonObject &object, const QString &where)
    : object(object)
    , where(where)
{
}

bool JsonFields::has(const char *name) const
{
    return object.contains(QLatin1String(name));
}

QString JsonFields::nameOf(const char *name) const
{
    const QString field = QLatin1String(name);
    return where.isEmpty() ? field : where + QLatin1Char('.') + field;
}

void JsonFields::fail(const QString &fault)
{
    if (fault_.isEmpty())
        fault_ = fault;
}

void JsonFields::refuse(const char *name, const QString &why)
{
    fail(QStringLiteral("the field \"%1\" %2").arg(nameOf(name), why));
}

void JsonFields::adopt(const JsonFields &inner)
{
    fail(inner.fault_);
}

QJsonValue JsonFields::take(const char *name, QJsonValue::Type type, const char *wanted)
{
    const auto found = object.constFind(QLatin1String(name));
    if (found == object.constEnd()) {
        refuse(name, QStringLiteral("is missing"));
        return QJsonValue(QJsonValue::Undefined);
    }
    if (found->type() != type) {
        refuse(name,
            QStringLiteral("is %1, not %2")
                .arg(QLatin1String(typeName(found->type())), QLatin1String(wanted)));
        return QJsonValue(QJsonValue::Undefined);
    }
    return *found;
}

QString JsonFields::text(const char *name)
{
    return take(name, QJsonValue::String, "a text").toString();
}

QString JsonFields::textOr(const char *name, const QString &fallback)
{
    return has(name) ? text(name) : fallback;
}

bool JsonFields::flag(const char *name)
{
    return take(name, QJsonValue::Bool, "true or false").toBool();
}

bool JsonFields::flagOr(const char *name, bool fallback)
{
    return has(name) ? flag(name) : fallback;
}

double JsonFields::number(const char *name)
{
    return take(name, QJsonValue::Double, "a number").toDouble();
}

std::optional<double> JsonFields::numberOrNull(const char *name)
{
    if (has(name) && object.value(QLatin1String(name)).isNull())
        return std::nullopt;
    return number(name);
}

qint64 JsonFields::whole(const char *name, qint64 low, qint64 high)
{
    const QJsonValue value = take(name, QJsonValue::Double, "a whole number");
    if (value.isUndefined())
        return low;
    const double number = value.toDouble();
    if (number != std::floor(number) || number < double(low) || number > double(high)
        || std::fabs(number) > double(exactWhole)) {
        refuse(name,
            QStringLiteral("is %1, not a whole number from %2 to %3")
                .arg(QString::number(number, 'g', QLocale::FloatingPointShortest))
                .arg(low)
                .arg(high));
        return low;
    }
    return qint64(number);
}

std::optional<qint64> JsonFields::wholeOrNull(const char *name, qint64 low, qint64 high)
{
    if (has(name) && object.value(QLatin1String(name)).isNull())
        return std::nullopt;
    return whole(name, low, high);
}

int JsonFields::count(const char *name)
{
    return int(whole(name, 0, std::numeric_limits<int>::max()));
}

QStringList JsonFields::texts(const char *name)
{
    QStringList texts;
    const QJsonArray array = take(name, QJsonValue::Array, "a list of texts").toArray();
    for (int index = 0; index < array.size(); ++index) {
        if (!array.at(index).isString()) {
            refuse(name,
                QStringLiteral("holds %1 at %2, not a text")
                    .arg(QLatin1String(typeName(array.at(index).type())))
                    .arg(index));
            return {};
        }
        texts << array.at(index).toString();
    }
    return texts;
}

std::vector<JsonFields> JsonFields::objects(const char *name)
{
    std::vector<JsonFields> objects;
    const QJsonArray array = take(name, QJsonValue::Array, "a list of objects").toArray();
    for (int index = 0; index < array.size(); ++index) {
        if (!array.at(index).isObject()) {
            refuse(name,
                QStringLiteral("holds %1 at %2, not an object")
                    .arg(QLatin1String(typeName(array.at(index).type())))
                    .arg(index));
            return {};
        }
        objects.emplace_back(
            array.at(index).toObject(), QStringLiteral("%1[%2]").arg(nameOf(name)).arg(index));
    }
    return objects;
}
