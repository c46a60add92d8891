#include "json.h"

#include <cmath>
#include <limits>

namespace {
// What QJsonValue::toInteger gives for a number that is not a whole qint64.
constexpr qint64 NotAnInteger = std::numeric_limits<qint64>::min();

// The whole part of D; 0 for a value no 64-bit integer holds (converting
// such a double is undefined).
qint64 Truncated(double D) {
    if (!std::isfinite(D) || D <= -9223372036854775808.0 || D >= 9223372036854775808.0)
        return 0;
    return static_cast<qint64>(D);
}
} // namespace

QJsonDocument JsonParse(const QString& Text) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(Text.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || doc.isNull())
        throw EJsonError("The answer is not JSON: " + err.errorString().toStdString());
    return doc;
}

QJsonObject JsonParseObject(const QString& Text) {
    const QJsonDocument doc = JsonParse(Text);
    if (!doc.isObject())
        throw EJsonError("The answer is not a JSON object");
    return doc.object();
}

bool JsonHas(const QJsonObject& Obj, const QString& Name) {
    return Obj.contains(Name) && !Obj.value(Name).isNull() && !Obj.value(Name).isUndefined();
}

qint64 JsonInt(const QJsonValue& V) {
    switch (V.type()) {
    case QJsonValue::Double: {
        // Whole numbers keep all 64 bits (shop and order ids pass 2^53,
        // where a double would round them).
        const qint64 i = V.toInteger(NotAnInteger);
        if (i != NotAnInteger)
            return i;
        return Truncated(V.toDouble());
    }
    case QJsonValue::String: {
        bool ok = false;
        const QString s = V.toString().trimmed();
        const qint64 i = s.toLongLong(&ok);
        if (ok)
            return i;
        const double d = s.toDouble(&ok);
        return ok ? Truncated(d) : 0;
    }
    case QJsonValue::Bool:
        return V.toBool() ? 1 : 0;
    default:
        return 0;
    }
}

qint64 JsonInt(const QJsonObject& Obj, const QString& Name) {
    return JsonInt(Obj.value(Name));
}

double JsonFloat(const QJsonObject& Obj, const QString& Name) {
    const QJsonValue v = Obj.value(Name);
    if (v.isDouble())
        return v.toDouble();
    if (v.isString())
        return v.toString().trimmed().toDouble();
    return v.isBool() && v.toBool() ? 1 : 0;
}

QString JsonText(const QJsonValue& V) {
    switch (V.type()) {
    case QJsonValue::String:
        return V.toString();
    case QJsonValue::Double: {
        const qint64 i = V.toInteger(NotAnInteger);
        if (i != NotAnInteger)
            return QString::number(i);
        const double d = V.toDouble();
        if (std::floor(d) == d && std::fabs(d) < 9.2e18)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', 15);
    }
    case QJsonValue::Bool:
        return V.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(V.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(V.toArray()).toJson(QJsonDocument::Compact));
    default:
        return {};
    }
}

QString JsonText(const QJsonObject& Obj, const QString& Name) {
    return JsonText(Obj.value(Name));
}

bool JsonBool(const QJsonValue& V) {
    switch (V.type()) {
    case QJsonValue::Bool:
        return V.toBool();
    case QJsonValue::Double:
        return V.toDouble() != 0;
    case QJsonValue::String:
        return V.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    default:
        return false;
    }
}

bool JsonBool(const QJsonObject& Obj, const QString& Name) {
    return JsonBool(Obj.value(Name));
}

QJsonObject JsonObject(const QJsonObject& Obj, const QString& Name) {
    const QJsonValue v = Obj.value(Name);
    if (!v.isObject())
        throw EJsonError("Missing JSON object: " + Name.toStdString());
    return v.toObject();
}

QJsonArray JsonArray(const QJsonObject& Obj, const QString& Name) {
    const QJsonValue v = Obj.value(Name);
    if (!v.isArray())
        throw EJsonError("Missing JSON array: " + Name.toStdString());
    return v.toArray();
}
