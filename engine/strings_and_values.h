// Engine strings and script values: texts handed to callbacks, and the ring of
// recent script values a jsValue names.
#pragma once

#include "engine_internal.h"

#include <QString>
#include <QVariant>

struct wkeStringImpl {
    QString Text;
};

QString FromW(const char16_t* s);
QString FromU8(const char* s);

// Script values live in a ring of recent values; a jsValue is the serial
// number of its entry (0 is undefined). Old values fall out of the ring.
enum class TJsKind { Undefined, Null, Boolean, Number, String, Object, Array, Function };

struct TJsEntry {
    qint64 Serial = 0;
    TJsKind Kind = TJsKind::Undefined;
    QVariant Value;
};

jsValue MakeJsValue(TJsKind Kind, const QVariant& Value);
// The entry of v; empty once it fell out of the ring.
const TJsEntry* FindJs(jsValue v);
TJsKind KindOf(jsValue v);
TJsKind KindFromName(const QString& n);
// [type name, value] as the page encodes it.
jsValue JsFromPair(const QVariant& Pair);

// The script that encodes a value as [type, value] for the trip back.
extern const char* const JsEncodeFn;
