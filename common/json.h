// Reading the services' JSON answers by the program's conventions: a member
// read as a number takes a JSON number or the number written in a text; read
// as text, a number or Boolean comes out exactly as written in the answer
// ("39.90", "1.0e2", "12345678901234567890"); missing members read as 0, ""
// or false.
//
// The document tree here keeps every scalar as its source text (one shared
// copy of the answer's UTF-8 bytes and a flat list of nodes), so nothing is
// rewritten on the way, and it is read with the same checking cursor and the
// same conversions (TJsonScalar below) as the one-pass readers of large
// answers: every path reads the same answer the same way. Parsing follows
// RFC 8259; numbers of any size are taken (they stay text; read as a 64-bit
// integer, one out of range is 0); a member given twice reads as its last
// value. Bytes that are not UTF-8 inside a string read as U+FFFD, as they do
// when the answer's text is decoded before it is parsed; outside strings
// they are not JSON.
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <stdexcept>
#include <string_view>

// Raised when a body is not JSON, or a required object or array is missing.
// Its text (UTF-8) is said to the seller after "服务应答无法读取".
class EJsonError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class TJsonKind : quint8 { Undefined, Null, False, True, Number, String, Array, Object };

// One value as written: a string's raw text between its quotes (Escaped
// when it holds a backslash), a number's text, or only the kind.
struct TJsonScalar {
    TJsonKind Kind = TJsonKind::Undefined;
    std::string_view Raw;
    bool Escaped = false;
};

// The text of a string's raw content: escapes decoded, a pair of escaped
// surrogates joined, a lone escaped surrogate and bytes that are not UTF-8
// read as U+FFFD, every other character kept (a U+FEFF anywhere included).
QString JsonStringText(std::string_view Raw, bool Escaped);

// A scalar read as text ("" for null) and as a number.
QString JsonScalarText(const TJsonScalar& S);
qint64 JsonScalarInt(const TJsonScalar& S);

namespace jsontree {
struct TTree;
}

class TJsonObject;
class TJsonArray;

// A value of a parsed document (or no value: Undefined). Cheap to copy; it
// keeps its document alive.
class TJsonValue {
  public:
    TJsonValue() = default;

    TJsonKind kind() const;
    bool isUndefined() const { return kind() == TJsonKind::Undefined; }
    bool isNull() const { return kind() == TJsonKind::Null; }
    bool isBool() const { return kind() == TJsonKind::True || kind() == TJsonKind::False; }
    bool isNumber() const { return kind() == TJsonKind::Number; }
    bool isString() const { return kind() == TJsonKind::String; }
    bool isArray() const { return kind() == TJsonKind::Array; }
    bool isObject() const { return kind() == TJsonKind::Object; }

    // The object or array; an empty one for any other value.
    TJsonObject toObject() const;
    TJsonArray toArray() const;
    // The value as written (the kind alone for an object or array).
    TJsonScalar scalar() const;
    // The value's JSON text without the blanks outside its strings; empty
    // for no value.
    QByteArray toCompactJson() const;

  private:
    friend class TJsonObject;
    friend class TJsonArray;
    friend TJsonValue JsonParseUtf8(const QByteArray& Utf8);
    TJsonValue(std::shared_ptr<const jsontree::TTree> Tree, quint32 Index)
        : FTree(std::move(Tree)), FIndex(Index) {}

    std::shared_ptr<const jsontree::TTree> FTree;
    quint32 FIndex = 0;
};

// An object of a parsed document; empty when default-made.
class TJsonObject {
  public:
    TJsonObject() = default;

    // The member's value (its last one when the name is given twice), or no
    // value.
    TJsonValue value(QStringView Name) const;
    TJsonValue value(QLatin1StringView Name) const;
    bool contains(QStringView Name) const { return !value(Name).isUndefined(); }
    bool contains(QLatin1StringView Name) const { return !value(Name).isUndefined(); }
    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }

    // Members in the order written, names decoded.
    class const_iterator {
      public:
        QString key() const;
        TJsonValue value() const;
        const_iterator& operator++();
        bool operator!=(const const_iterator& O) const { return FIndex != O.FIndex; }
        const const_iterator& operator*() const { return *this; }

      private:
        friend class TJsonObject;
        const_iterator(std::shared_ptr<const jsontree::TTree> Tree, quint32 Index)
            : FTree(std::move(Tree)), FIndex(Index) {}
        std::shared_ptr<const jsontree::TTree> FTree;
        quint32 FIndex = 0; // the member's name
    };
    const_iterator begin() const;
    const_iterator end() const;

  private:
    friend class TJsonValue;
    TJsonObject(std::shared_ptr<const jsontree::TTree> Tree, quint32 Index)
        : FTree(std::move(Tree)), FIndex(Index) {}
    quint32 Find(QStringView Name) const;
    quint32 FindLatin1(QLatin1StringView Name) const;

    std::shared_ptr<const jsontree::TTree> FTree;
    quint32 FIndex = 0;
};

// An array of a parsed document; empty when default-made.
class TJsonArray {
  public:
    TJsonArray() = default;

    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    // The element by index from 0; no value past the end.
    TJsonValue at(qsizetype I) const;

    class const_iterator {
      public:
        TJsonValue operator*() const { return TJsonValue(FTree, FIndex); }
        const_iterator& operator++();
        bool operator!=(const const_iterator& O) const { return FIndex != O.FIndex; }

      private:
        friend class TJsonArray;
        const_iterator(std::shared_ptr<const jsontree::TTree> Tree, quint32 Index)
            : FTree(std::move(Tree)), FIndex(Index) {}
        std::shared_ptr<const jsontree::TTree> FTree;
        quint32 FIndex = 0;
    };
    const_iterator begin() const;
    const_iterator end() const;

  private:
    friend class TJsonValue;
    TJsonArray(std::shared_ptr<const jsontree::TTree> Tree, quint32 Index)
        : FTree(std::move(Tree)), FIndex(Index) {}

    std::shared_ptr<const jsontree::TTree> FTree;
    quint32 FIndex = 0;
};

// Parses UTF-8 JSON text whose root is an object or array; raises EJsonError
// for anything else. The document shares Utf8's bytes.
TJsonValue JsonParseUtf8(const QByteArray& Utf8);
// The same for text; raises EJsonError when Text is not a JSON object or
// array.
TJsonValue JsonParse(const QString& Text);
// The root object; raises EJsonError when the text is not a JSON object.
TJsonObject JsonParseObject(const QString& Text);
TJsonObject JsonParseObjectUtf8(const QByteArray& Utf8);

// Whether Text, whole, is a JSON number as written (no blanks around it).
bool IsJsonNumber(QStringView Text);
// The value of the JSON number written Text when it is exactly a whole
// number that fits in 64 bits, however it is written ("0", "-0", "0.0",
// "0e0", "1.0", "2e0", "1.5e1", with any number of digits); false for a
// fraction ("0.5", "1e-5"), a value beyond 64 bits, or a text that is no
// JSON number. Unlike JsonInt, nothing is cut off or read as 0.
bool JsonWholeNumber(QStringView Text, qint64& Value);
bool JsonHas(const TJsonObject& Obj, QStringView Name);
qint64 JsonInt(const TJsonValue& V);
qint64 JsonInt(const TJsonObject& Obj, QStringView Name);
QString JsonText(const TJsonValue& V);
QString JsonText(const TJsonObject& Obj, QStringView Name);
bool JsonBool(const TJsonValue& V);
bool JsonBool(const TJsonObject& Obj, QStringView Name);
// The member as an object or array; raises EJsonError when it is missing or
// of another kind.
TJsonObject JsonObject(const TJsonObject& Obj, QStringView Name);
TJsonArray JsonArray(const TJsonObject& Obj, QStringView Name);
