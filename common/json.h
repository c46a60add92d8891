// Reading the services' JSON answers by the program's conventions: a member
// read as a number takes a JSON number or the number written in a text; read
// as text, a number or Boolean comes out as written; missing members read as
// 0, "" or false.
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <stdexcept>

// Raised when a body is not JSON, or a required object or array is missing.
class EJsonError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Parses Text; raises EJsonError when it is not a JSON object or array.
QJsonDocument JsonParse(const QString& Text);
// The root object of Text; raises EJsonError when Text is not a JSON object.
QJsonObject JsonParseObject(const QString& Text);

bool JsonHas(const QJsonObject& Obj, const QString& Name);
qint64 JsonInt(const QJsonValue& V);
qint64 JsonInt(const QJsonObject& Obj, const QString& Name);
double JsonFloat(const QJsonObject& Obj, const QString& Name);
QString JsonText(const QJsonValue& V);
QString JsonText(const QJsonObject& Obj, const QString& Name);
bool JsonBool(const QJsonValue& V);
bool JsonBool(const QJsonObject& Obj, const QString& Name);
// The member as an object or array; raises EJsonError when it is missing or
// of another kind.
QJsonObject JsonObject(const QJsonObject& Obj, const QString& Name);
QJsonArray JsonArray(const QJsonObject& Obj, const QString& Name);
