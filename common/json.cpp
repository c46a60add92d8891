/*
 * Parses a JSON text once into a flat array of nodes that point into the kept UTF-8 source, and
 * serves read-only views (TJsonValue, TJsonObject, TJsonArray) that share that tree and hold one
 * node index. TBuilder writes nodes in preorder, each with End just past its subtree, so skipping
 * a member or element is one jump. Strings and numbers stay undecoded until asked for: name
 * lookups compare raw bytes where they can, and the conversion helpers decode only the value read.
 * The Json* readers at the end turn a missing or mistyped value into 0, empty or false; only
 * JsonObject and JsonArray throw.
 */
#include "json.h"

#include "json_scan.h"
#include "text_codec.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <vector>

namespace jsontree {

// One value, or one member name (a String node right before its value).
// Containers are followed by their members or elements; End is the index
// after the value's last node.
struct TNode {
    quint32 Off = 0;   // where its text starts (a string's after its quote)
    quint32 Len = 0;   // its text's length (a string's without the quotes)
    quint32 End = 0;   // the next node after this value
    quint32 Count = 0; // members or elements of a container
    TJsonKind Kind = TJsonKind::Undefined;
    // When false, the raw bytes are the text's UTF-8 as it stands and can be compared without
    // decoding.
    bool Escaped = false;
};

struct TTree {
    // Owns the bytes that every node's Off points into; Raw views stay valid only while the tree
    // lives.
    QByteArray Source;
    std::vector<TNode> Nodes;

    std::string_view Raw(const TNode& N) const {
        return std::string_view(Source.constData() + N.Off, N.Len);
    }
};

} // namespace jsontree

using jsontree::TNode;
using jsontree::TTree;

namespace {

// The "not found" index; JsonParseUtf8 refuses inputs this large, so no offset or index reaches
// it.
constexpr quint32 KNone = std::numeric_limits<quint32>::max();
// Levels of nesting: deep enough for anything a one-pass reader takes (its
// own walk plus a skipped value), shallow enough for the stack of a helper
// thread.
constexpr int KMaxTreeDepth = 1024;

// The whole part of D; 0 for a value no 64-bit integer holds.
qint64 Truncated(double D) {
    // The bounds are exactly qint64's range, so the cast below is defined; NaN fails both
    // comparisons and gives 0. 1e19 gives 0, -3.7 gives -3.
    if (!(D >= -9223372036854775808.0 && D < 9223372036854775808.0))
        return 0;
    return static_cast<qint64>(D);
}

// Fills a node vector in preorder: [1,[2]] gives array 0 (End 4, Count 2), number 1 (End 2), array
// 2 (End 4, Count 1), number 3 (End 4).
class TBuilder {
  public:
    TBuilder(const char* Begin, const char* End, std::vector<TNode>& Nodes)
        : s(Begin, End), base(Begin), nodes(Nodes) {}

    bool Value(int Depth) {
        // Bounds the recursion so deeply nested input fails the parse instead of exhausting the
        // stack.
        if (Depth >= KMaxTreeDepth)
            return false;
        s.Blanks();
        if (s.p == s.e)
            return false;
        const size_t at = nodes.size();
        // Only the slot is reserved here; the node is built in a local and stored at the end,
        // since recursion may reallocate the vector and a reference into it would dangle.
        nodes.emplace_back();
        TNode n;
        n.Off = Offset(s.p);
        switch (*s.p) {
        case '{':
            ++s.p;
            n.Kind = TJsonKind::Object;
            if (!s.Take('}')) {
                do {
                    std::string_view raw;
                    bool escaped = false;
                    if (!s.RawString(raw, escaped))
                        return false;
                    TNode key;
                    key.Kind = TJsonKind::String;
                    key.Off = Offset(raw.data());
                    key.Len = static_cast<quint32>(raw.size());
                    key.Escaped = escaped;
                    // A name's End is its own index plus one, the index of its value node.
                    key.End = static_cast<quint32>(nodes.size() + 1);
                    nodes.push_back(key);
                    if (!s.Take(':') || !Value(Depth + 1))
                        return false;
                    ++n.Count;
                } while (s.Take(','));
                if (!s.Take('}'))
                    return false;
            }
            // Len spans from "{" through "}", the text toCompactJson re-emits.
            n.Len = Offset(s.p) - n.Off;
            break;
        case '[':
            ++s.p;
            n.Kind = TJsonKind::Array;
            if (!s.Take(']')) {
                do {
                    if (!Value(Depth + 1))
                        return false;
                    ++n.Count;
                } while (s.Take(','));
                if (!s.Take(']'))
                    return false;
            }
            n.Len = Offset(s.p) - n.Off;
            break;
        default: {
            // A scalar is read as the one-pass readers read it.
            TJsonScalar sc;
            if (!s.Scalar(sc))
                return false;
            n.Kind = sc.Kind;
            n.Escaped = sc.Escaped;
            // For strings and numbers Off and Len are moved onto the raw text (a string's without
            // quotes); true, false and null keep Len 0.
            if (sc.Kind == TJsonKind::String || sc.Kind == TJsonKind::Number) {
                n.Off = Offset(sc.Raw.data());
                n.Len = static_cast<quint32>(sc.Raw.size());
            }
            break;
        }
        }
        n.End = static_cast<quint32>(nodes.size());
        nodes[at] = n;
        return true;
    }

    bool AtEnd() { return s.AtEnd(); }

  private:
    // Fits 32 bits because JsonParseUtf8 caps the input below KNone bytes.
    quint32 Offset(const char* P) const { return static_cast<quint32>(P - base); }

    TScan s;
    const char* base;
    std::vector<TNode>& nodes;
};

// A member name without escapes equals Name.
bool PlainNameIs(std::string_view Raw, QStringView Name) {
    const auto n = static_cast<qsizetype>(Raw.size());
    // UTF-8 never takes fewer bytes than UTF-16 takes code units, and as
    // many only for ASCII.
    if (n < Name.size())
        return false;
    if (n == Name.size()) {
        for (qsizetype i = 0; i < n; ++i) {
            const auto c = static_cast<unsigned char>(Raw[static_cast<size_t>(i)]);
            if (c >= 0x80 || c != Name[i].unicode())
                return false;
        }
        return true;
    }
    // A longer all-ASCII name cannot match; one with a non-ASCII byte is decoded and compared
    // whole, so the 3 bytes of "名" match its one code unit.
    for (const char c : Raw)
        if (static_cast<unsigned char>(c) >= 0x80)
            return Utf8ToText(QByteArrayView(Raw.data(), n)) == Name;
    return false;
}

bool NameIs(const TTree& T, const TNode& Key, QStringView Name) {
    const std::string_view raw = T.Raw(Key);
    if (Key.Escaped)
        return JsonStringText(raw, true) == Name;
    return PlainNameIs(raw, Name);
}

bool IsAscii(QLatin1StringView Name) {
    // Latin-1 bytes above 0x7F differ from their UTF-8 form, so only ASCII names may be compared
    // byte for byte.
    for (const char c : Name)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// The last member of the object at Obj whose name Is accepts; KNone when
// there is none.
template <typename F> quint32 FindMember(const TTree& T, quint32 Obj, F&& Is) {
    // Names sit at k and their values at k + 1, and the value's End is the next name. Each match
    // overwrites found, so a repeated name reads as its last occurrence; the result is the value's
    // index.
    quint32 found = KNone;
    quint32 k = Obj + 1;
    const quint32 count = T.Nodes[Obj].Count;
    for (quint32 m = 0; m < count; ++m) {
        if (Is(T.Nodes[k]))
            found = k + 1;
        k = T.Nodes[k + 1].End;
    }
    return found;
}

// A number's value is zero exactly when every digit before its exponent is.
bool NumberIsZero(std::string_view Raw) {
    // Sign, point and zeros are skipped: "-0.000e5" is zero, "0.01" is not.
    for (const char c : Raw) {
        if (c == 'e' || c == 'E')
            break;
        if (c >= '1' && c <= '9')
            return false;
    }
    return true;
}

// A number's text as a 64-bit integer: a plain whole number exactly; any
// other the whole part of its value; 0 when that lies outside 64 bits.
qint64 JsonNumberInt(std::string_view Raw) {
    const char* b = Raw.data();
    const char* e = b + Raw.size();
    qint64 whole = 0;
    // "12" is taken whole; "12.9" and "1e3" stop the integer read early and go through the double,
    // giving 12 and 1000; "99999999999999999999" overflows it and its double 1e20 gives 0.
    const auto [end, ec] = std::from_chars(b, e, whole);
    if (ec == std::errc() && end == e)
        return whole;
    double d = 0;
    const auto [dend, dec] = std::from_chars(b, e, d);
    // Out of range either way: too large for 64 bits, or below 1.
    if (dec != std::errc() || dend != e)
        return 0;
    return Truncated(d);
}

// A text read as a number: a whole number or a decimal one truncated (blanks
// around allowed); 0 for anything else.
qint64 JsonTextInt(const QString& Text) {
    // " 42 " gives 42, "3.9" gives 3, "abc" gives 0.
    bool ok = false;
    const QString s = Text.trimmed();
    const qint64 i = s.toLongLong(&ok);
    if (ok)
        return i;
    const double d = s.toDouble(&ok);
    return ok ? Truncated(d) : 0;
}

// A scalar read as a Boolean.
bool JsonScalarBool(const TJsonScalar& S) {
    // Number "0.0" is false and "2" true; a string is true only for "true" in any case, so the
    // string "1" is false.
    switch (S.Kind) {
    case TJsonKind::True:
        return true;
    case TJsonKind::Number:
        return !NumberIsZero(S.Raw);
    case TJsonKind::String:
        return JsonStringText(S.Raw, S.Escaped)
                   .compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    default:
        return false;
    }
}

} // namespace

// ------------------------------------------------------------ numbers

bool IsJsonNumber(QStringView Text) {
    // The text is re-encoded to UTF-8 so the scanner's number grammar applies; "1 " and "1x" fail
    // because raw stops short of the whole.
    const QByteArray utf8 = Text.toUtf8();
    TScan scan(utf8.constBegin(), utf8.constEnd());
    std::string_view raw;
    // The cursor passes blanks before a number: the number must be all of it.
    return scan.Number(raw) && raw.size() == static_cast<size_t>(utf8.size());
}

// Works on the decimal digits instead of a double so every 64-bit value stays exact: "12.50e1"
// gives digits "1250" and scale -1, then "125" at scale 0, so 125; "0.5" ends at scale -1 and is
// refused.
bool JsonWholeNumber(QStringView Text, qint64& Value) {
    if (!IsJsonNumber(Text))
        return false;
    qsizetype i = 0;
    const qsizetype n = Text.size();
    const auto digit = [&](qsizetype At) { return At < n && Text[At].isDigit(); };
    // Text is a valid number, so it is not empty, and after the fraction the only character left
    // can be "e" or "E" with at least one digit after its sign.
    const bool negative = Text[0] == u'-';
    if (negative)
        ++i;
    // The significant digits, and the power of ten they are scaled by.
    QString digits;
    qint64 scale = 0;
    for (; digit(i); ++i)
        digits += Text[i];
    if (i < n && Text[i] == u'.')
        for (++i; digit(i); ++i) {
            digits += Text[i];
            --scale;
        }
    if (i < n) { // the exponent
        ++i;
        const bool down = Text[i] == u'-';
        if (Text[i] == u'-' || Text[i] == u'+')
            ++i;
        // Beyond this, no whole number of 64 bits is reached either way. The
        // digits written move the point by up to their count, so the bound
        // grows with the text: a fixed one would read a fraction written
        // with that many digits as a whole number, or a whole number as none.
        const qint64 far = 2 * qint64(n) + 20;
        qint64 e = 0;
        for (; i < n; ++i)
            e = qMin(far, e * 10 + (Text[i].unicode() - u'0'));
        scale += down ? -e : e;
    }
    // Leading zeros carry nothing; trailing ones move into the scale.
    qsizetype first = 0;
    while (first < digits.size() && digits[first] == u'0')
        ++first;
    digits = digits.mid(first);
    if (digits.isEmpty()) {
        Value = 0;
        return true;
    }
    while (digits.endsWith(u'0')) {
        digits.chop(1);
        ++scale;
    }
    // A negative scale leaves a nonzero fraction; twenty or more digits exceed 64 bits, while
    // nineteen are left to the overflow checks.
    if (scale < 0 || digits.size() + scale > 19)
        return false;
    quint64 magnitude = 0;
    for (const QChar c : digits)
        if (qMulOverflow<quint64>(magnitude, 10, &magnitude) ||
            qAddOverflow<quint64>(magnitude, c.unicode() - u'0', &magnitude))
            return false;
    for (qint64 k = 0; k < scale; ++k)
        if (qMulOverflow<quint64>(magnitude, 10, &magnitude))
            return false;
    constexpr quint64 KLimit = quint64(std::numeric_limits<qint64>::max());
    if (magnitude > KLimit + (negative ? 1 : 0))
        return false;
    // Negating in unsigned arithmetic gives -9223372036854775808 without signed overflow.
    Value = negative ? qint64(0 - magnitude) : qint64(magnitude);
    return true;
}

// ------------------------------------------------------------ conversions

QString JsonStringText(std::string_view Raw, bool Escaped) {
    if (!Escaped)
        return Utf8ToText(QByteArrayView(Raw.data(), static_cast<qsizetype>(Raw.size())));
    const auto hex4 = [&Raw](size_t At) {
        char16_t v = 0;
        for (size_t k = At; k < At + 4; ++k) {
            const char c = Raw[k];
            // OR-ing 0x20 lowercases A-F, so both cases decode.
            v = static_cast<char16_t>(v * 16 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10));
        }
        return v;
    };
    QString out;
    out.reserve(static_cast<qsizetype>(Raw.size()));
    size_t i = 0;
    while (i < Raw.size()) {
        size_t j = Raw.find('\\', i);
        if (j == std::string_view::npos)
            j = Raw.size();
        if (j > i)
            out += Utf8ToText(QByteArrayView(Raw.data() + i, static_cast<qsizetype>(j - i)));
        if (j == Raw.size())
            break;
        const char c = Raw[j + 1];
        i = j + 2;
        switch (c) {
        case 'b':
            out += u'\b';
            break;
        case 'f':
            out += u'\f';
            break;
        case 'n':
            out += u'\n';
            break;
        case 'r':
            out += u'\r';
            break;
        case 't':
            out += u'\t';
            break;
        case 'u': {
            const char16_t u = hex4(i);
            i += 4;
            if (QChar::isHighSurrogate(u) && i + 6 <= Raw.size() && Raw[i] == '\\' &&
                Raw[i + 1] == 'u') {
                const char16_t low = hex4(i + 2);
                if (QChar::isLowSurrogate(low)) {
                    out += QChar(u);
                    out += QChar(low);
                    i += 6;
                    break;
                }
            }
            out += QChar::isSurrogate(u) ? QChar(QChar::ReplacementCharacter) : QChar(u);
            break;
        }
        default: // '"', '\\' or '/'
            out += QLatin1Char(c);
            break;
        }
    }
    return out;
}

QByteArray JsonNameUtf8(std::string_view Raw) {
    // Always decoded as escaped, which also gives the right bytes for names without escapes.
    return JsonStringText(Raw, true).toUtf8();
}

QString JsonScalarText(const TJsonScalar& S) {
    switch (S.Kind) {
    case TJsonKind::String:
        return JsonStringText(S.Raw, S.Escaped);
    case TJsonKind::Number:
        // The number's text as written: "1.50" stays "1.50". Null and undefined give empty text.
        return QString::fromLatin1(S.Raw.data(), static_cast<qsizetype>(S.Raw.size()));
    case TJsonKind::True:
        return QStringLiteral("true");
    case TJsonKind::False:
        return QStringLiteral("false");
    default:
        return {};
    }
}

qint64 JsonScalarInt(const TJsonScalar& S) {
    switch (S.Kind) {
    case TJsonKind::Number:
        return JsonNumberInt(S.Raw);
    case TJsonKind::String:
        return JsonTextInt(JsonStringText(S.Raw, S.Escaped));
    case TJsonKind::True:
        return 1;
    default:
        return 0;
    }
}

// ------------------------------------------------------------ the tree

TJsonKind TJsonValue::kind() const {
    // A value without a tree, as a missing member gives, is Undefined.
    return FTree ? FTree->Nodes[FIndex].Kind : TJsonKind::Undefined;
}

TJsonObject TJsonValue::toObject() const {
    if (!isObject())
        return {};
    return TJsonObject(FTree, FIndex);
}

TJsonArray TJsonValue::toArray() const {
    if (!isArray())
        return {};
    return TJsonArray(FTree, FIndex);
}

TJsonScalar TJsonValue::scalar() const {
    TJsonScalar s;
    if (!FTree)
        return s;
    const TNode& n = FTree->Nodes[FIndex];
    s.Kind = n.Kind;
    if (n.Kind == TJsonKind::String || n.Kind == TJsonKind::Number) {
        // Raw views the tree's source, so the scalar must not outlive every value holding that
        // tree.
        s.Raw = FTree->Raw(n);
        s.Escaped = n.Escaped;
    }
    return s;
}

QByteArray TJsonValue::toCompactJson() const {
    if (!FTree)
        return {};
    const TNode& n = FTree->Nodes[FIndex];
    const char* b = FTree->Source.constData() + n.Off;
    switch (n.Kind) {
    case TJsonKind::Object:
    case TJsonKind::Array: {
        QByteArray out;
        out.reserve(n.Len);
        AppendCompactJson(out, b, b + n.Len);
        return out;
    }
    case TJsonKind::String:
        // A string gets its quotes back with its escapes kept as written; null and Undefined both
        // give "null".
        return '"' + QByteArray(b, n.Len) + '"';
    case TJsonKind::Number:
        return QByteArray(b, n.Len);
    case TJsonKind::True:
        return "true";
    case TJsonKind::False:
        return "false";
    default:
        return "null";
    }
}

quint32 TJsonObject::Find(QStringView Name) const {
    if (!FTree)
        return KNone;
    const TTree& t = *FTree;
    return FindMember(t, FIndex, [&](const TNode& Key) { return NameIs(t, Key, Name); });
}

// ASCII names are compared byte for byte with unescaped raw names, skipping decoding; other
// Latin-1 names take the general route.
quint32 TJsonObject::FindLatin1(QLatin1StringView Name) const {
    if (!FTree)
        return KNone;
    if (!IsAscii(Name))
        return Find(QString(Name));
    const TTree& t = *FTree;
    const auto n = static_cast<quint32>(Name.size());
    return FindMember(t, FIndex, [&](const TNode& Key) {
        if (Key.Escaped)
            return JsonStringText(t.Raw(Key), true) == Name;
        return Key.Len == n && std::memcmp(t.Source.constData() + Key.Off, Name.data(), n) == 0;
    });
}

TJsonValue TJsonObject::value(QStringView Name) const {
    const quint32 i = Find(Name);
    return i == KNone ? TJsonValue() : TJsonValue(FTree, i);
}

TJsonValue TJsonObject::value(QLatin1StringView Name) const {
    const quint32 i = FindLatin1(Name);
    return i == KNone ? TJsonValue() : TJsonValue(FTree, i);
}

qsizetype TJsonObject::size() const {
    return FTree ? FTree->Nodes[FIndex].Count : 0;
}

QString TJsonObject::const_iterator::key() const {
    const TNode& k = FTree->Nodes[FIndex];
    return JsonStringText(FTree->Raw(k), k.Escaped);
}

TJsonValue TJsonObject::const_iterator::value() const {
    return TJsonValue(FTree, FIndex + 1);
}

TJsonObject::const_iterator& TJsonObject::const_iterator::operator++() {
    // From a name, its value's End is the next member's name, or the object's End after the last.
    FIndex = FTree->Nodes[FIndex + 1].End;
    return *this;
}

TJsonObject::const_iterator TJsonObject::begin() const {
    // An empty object's End is its own index plus one, so begin equals end; without a tree both
    // are 0.
    return const_iterator(FTree, FTree ? FIndex + 1 : 0);
}

TJsonObject::const_iterator TJsonObject::end() const {
    return const_iterator(FTree, FTree ? FTree->Nodes[FIndex].End : 0);
}

qsizetype TJsonArray::size() const {
    return FTree ? FTree->Nodes[FIndex].Count : 0;
}

TJsonValue TJsonArray::at(qsizetype I) const {
    if (!FTree || I < 0 || I >= size())
        return {};
    quint32 k = FIndex + 1;
    for (qsizetype n = 0; n < I; ++n)
        k = FTree->Nodes[k].End;
    return TJsonValue(FTree, k);
}

TJsonArray::const_iterator& TJsonArray::const_iterator::operator++() {
    FIndex = FTree->Nodes[FIndex].End;
    return *this;
}

TJsonArray::const_iterator TJsonArray::begin() const {
    return const_iterator(FTree, FTree ? FIndex + 1 : 0);
}

TJsonArray::const_iterator TJsonArray::end() const {
    return const_iterator(FTree, FTree ? FTree->Nodes[FIndex].End : 0);
}

// ------------------------------------------------------------ parsing

TJsonValue JsonParseUtf8(const QByteArray& Utf8) {
    // Keeps every offset, length and node index below KNone in 32 bits.
    if (Utf8.size() >= static_cast<qsizetype>(KNone))
        throw EJsonError("应答过大");
    auto tree = std::make_shared<TTree>();
    tree->Source = Utf8;
    const char* b = tree->Source.constData();
    // About one value in every 16 bytes of a typical answer.
    tree->Nodes.reserve(static_cast<size_t>(Utf8.size() / 16 + 4));
    TBuilder builder(b, b + tree->Source.size(), tree->Nodes);
    // Fails on malformed text and on anything after the root value but what AtEnd accepts.
    if (!builder.Value(0) || !builder.AtEnd())
        throw EJsonError("应答不是JSON");
    const TJsonKind root = tree->Nodes[0].Kind;
    // A bare scalar root is refused; the root is always node 0.
    if (root != TJsonKind::Object && root != TJsonKind::Array)
        throw EJsonError("应答不是JSON对象或数组");
    return TJsonValue(std::move(tree), 0);
}

TJsonValue JsonParse(const QString& Text) {
    return JsonParseUtf8(Text.toUtf8());
}

TJsonObject JsonParseObjectUtf8(const QByteArray& Utf8) {
    const TJsonValue v = JsonParseUtf8(Utf8);
    if (!v.isObject())
        throw EJsonError("应答不是JSON对象");
    return v.toObject();
}

TJsonObject JsonParseObject(const QString& Text) {
    return JsonParseObjectUtf8(Text.toUtf8());
}

// ------------------------------------------------------------ members

bool JsonHas(const TJsonObject& Obj, QStringView Name) {
    // A null member counts as absent.
    const TJsonKind k = Obj.value(Name).kind();
    return k != TJsonKind::Undefined && k != TJsonKind::Null;
}

qint64 JsonInt(const TJsonValue& V) {
    return JsonScalarInt(V.scalar());
}

qint64 JsonInt(const TJsonObject& Obj, QStringView Name) {
    return JsonInt(Obj.value(Name));
}

QString JsonText(const TJsonValue& V) {
    // A container gives its compact JSON text; a missing member gives empty text.
    if (V.isObject() || V.isArray())
        return QString::fromUtf8(V.toCompactJson());
    return JsonScalarText(V.scalar());
}

QString JsonText(const TJsonObject& Obj, QStringView Name) {
    return JsonText(Obj.value(Name));
}

bool JsonBool(const TJsonValue& V) {
    return JsonScalarBool(V.scalar());
}

bool JsonBool(const TJsonObject& Obj, QStringView Name) {
    return JsonBool(Obj.value(Name));
}

TJsonObject JsonObject(const TJsonObject& Obj, QStringView Name) {
    const TJsonValue v = Obj.value(Name);
    // Unlike the scalar readers, this throws when the member is missing or of another kind, naming
    // the member.
    if (!v.isObject())
        throw EJsonError("缺少JSON对象：" + Name.toString().toStdString());
    return v.toObject();
}

TJsonArray JsonArray(const TJsonObject& Obj, QStringView Name) {
    const TJsonValue v = Obj.value(Name);
    if (!v.isArray())
        throw EJsonError("缺少JSON数组：" + Name.toString().toStdString());
    return v.toArray();
}
