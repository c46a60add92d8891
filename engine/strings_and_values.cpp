/*
 * Turns engine strings into QString and keeps script values in a fixed ring of 4096 entries, each
 * tagged with the serial a jsValue names. JsEncodeFn is the page-side encoder whose [type, value]
 * pairs JsFromPair turns back into ring entries.
 */
#include "strings_and_values.h"

#include <vector>

QString FromW(const char16_t* s) {
    return s ? QString::fromUtf16(s) : QString();
}
QString FromU8(const char* s) {
    return s ? QString::fromUtf8(s) : QString();
}

// ---------------------------------------------------------------- script values

namespace {
constexpr int JsRingSize = 4096;
std::vector<TJsEntry> JsRing(JsRingSize);
qint64 JsNextSerial = 1;
} // namespace

jsValue MakeJsValue(TJsKind Kind, const QVariant& Value) {
    // Undefined takes no slot: it is always the value 0.
    if (Kind == TJsKind::Undefined)
        return 0;
    // The slot is the serial modulo the ring size. Serial 4097 reuses slot 1, after which
    // FindJs(1) sees Serial 4097 there and returns null.
    const qint64 serial = JsNextSerial++;
    TJsEntry& e = JsRing[static_cast<size_t>(serial % JsRingSize)];
    e.Serial = serial;
    e.Kind = Kind;
    e.Value = Value;
    return serial;
}

const TJsEntry* FindJs(jsValue v) {
    if (v <= 0)
        return nullptr;
    const TJsEntry& e = JsRing[static_cast<size_t>(v % JsRingSize)];
    return e.Serial == v ? &e : nullptr;
}

TJsKind KindOf(jsValue v) {
    const TJsEntry* e = FindJs(v);
    return e ? e->Kind : TJsKind::Undefined;
}

TJsKind KindFromName(const QString& n) {
    if (n == QLatin1String("null"))
        return TJsKind::Null;
    if (n == QLatin1String("boolean"))
        return TJsKind::Boolean;
    if (n == QLatin1String("number"))
        return TJsKind::Number;
    if (n == QLatin1String("string"))
        return TJsKind::String;
    if (n == QLatin1String("object"))
        return TJsKind::Object;
    if (n == QLatin1String("array"))
        return TJsKind::Array;
    if (n == QLatin1String("function"))
        return TJsKind::Function;
    return TJsKind::Undefined;
}

// An empty or non-list pair gives undefined, and so does an unknown type name, since its kind is
// Undefined.
jsValue JsFromPair(const QVariant& Pair) {
    const QVariantList l = Pair.toList();
    if (l.isEmpty())
        return 0;
    return MakeJsValue(KindFromName(l.value(0).toString()), l.value(1));
}

// Objects and arrays travel as JSON text, or as String(v) when stringify throws. Functions travel
// as their text, and symbols and bigints as strings.
const char* const JsEncodeFn =
    "function(v){var t=(v===null)?'null':(Array.isArray(v)?'array':typeof v);"
    "if(t==='undefined')return['undefined'];"
    "if(t==='object'||t==='array'){try{return[t,JSON.stringify(v)];}catch(e){return[t,String(v)];}}"
    "if(t==='function'||t==='symbol'||t==='bigint')return[t==='function'?t:'string',String(v)];"
    "return[t,v];}";
