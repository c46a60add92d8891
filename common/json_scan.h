// A checking cursor over JSON text (RFC 8259) in UTF-8: it walks objects and
// arrays, reads strings and numbers as written and skips what its reader
// leaves, failing on anything that is not JSON. Bytes that are not UTF-8
// may stand inside strings, where they read as U+FFFD (as when the answer's
// text is decoded first); anywhere else they are not JSON. The document tree
// (json.h) is built with it, and the readers that take large answers in one
// pass use it straight, so both accept the same texts and see the same
// strings and numbers.
#pragma once

#include "json.h"

#include <QByteArray>
#include <cstring>
#include <string_view>

inline bool IsJsonHexDigit(char C) {
    return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F');
}

// The first byte at or after P (before End) that ends a string, starts an
// escape or is a control character; End when there is none. Most of an
// answer's bytes lie inside strings: eight of them are looked at at once.
inline const char* PlainStringRun(const char* P, const char* End) {
    constexpr quint64 KOnes = 0x0101010101010101ULL;
    constexpr quint64 KHighs = 0x8080808080808080ULL;
    while (End - P >= 8) {
        quint64 x;
        std::memcpy(&x, P, 8);
        // A byte below 0x20, or one equal to '"' or '\\', sets its high bit
        // here (the test is exact as to whether any byte does).
        const quint64 quote = x ^ (KOnes * '"');
        const quint64 slash = x ^ (KOnes * '\\');
        const quint64 hits = ((x - KOnes * 0x20) | (quote - KOnes) | (slash - KOnes)) & ~x & KHighs;
        if (hits)
            break;
        P += 8;
    }
    while (P < End && *P != '"' && *P != '\\' && static_cast<unsigned char>(*P) >= 0x20)
        ++P;
    return P;
}

// A cursor over JSON text that checks what it passes.
class TScan {
  public:
    TScan(const char* Begin, const char* End) : p(Begin), e(End) {}

    // Skip refuses values nested deeper than this below where it starts
    // (the tree's own bound lies far beyond what a reader reaches with it).
    static constexpr int MaxSkipDepth = 256;

    void Blanks() {
        while (p < e && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
            ++p;
    }
    bool At(char c) {
        Blanks();
        return p < e && *p == c;
    }
    bool Take(char c) {
        if (!At(c))
            return false;
        ++p;
        return true;
    }
    bool AtEnd() {
        Blanks();
        return p == e;
    }

    // A string at the cursor: its raw text between the quotes; Escaped when
    // it holds a backslash.
    bool RawString(std::string_view& Raw, bool& Escaped) {
        if (!Take('"'))
            return false;
        const char* start = p;
        Escaped = false;
        for (;;) {
            p = PlainStringRun(p, e);
            if (p == e || *p == '"')
                break;
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c < 0x20)
                return false;
            if (c == '\\') {
                Escaped = true;
                if (++p == e)
                    return false;
                if (*p == 'u') {
                    for (int i = 1; i <= 4; ++i)
                        if (p + i >= e || !IsJsonHexDigit(p[i]))
                            return false;
                    p += 4;
                } else if (*p == 0 || !std::strchr("\"\\/bfnrt", *p)) {
                    return false;
                }
            }
            ++p;
        }
        if (p == e)
            return false;
        Raw = std::string_view(start, static_cast<size_t>(p - start));
        ++p;
        return true;
    }

    // A number at the cursor, as written (any size: it is kept as text).
    bool Number(std::string_view& Raw) {
        Blanks();
        const char* start = p;
        if (p < e && *p == '-')
            ++p;
        const auto digits = [&] {
            const char* d = p;
            while (p < e && *p >= '0' && *p <= '9')
                ++p;
            return p > d;
        };
        if (p < e && *p == '0')
            ++p;
        else if (!digits())
            return false;
        if (p < e && *p == '.') {
            ++p;
            if (!digits())
                return false;
        }
        if (p < e && (*p == 'e' || *p == 'E')) {
            ++p;
            if (p < e && (*p == '+' || *p == '-'))
                ++p;
            if (!digits())
                return false;
        }
        Raw = std::string_view(start, static_cast<size_t>(p - start));
        return true;
    }

    bool Word(const char* W) {
        Blanks();
        const size_t n = std::strlen(W);
        if (static_cast<size_t>(e - p) < n || std::memcmp(p, W, n) != 0)
            return false;
        p += n;
        return true;
    }

    // A scalar at the cursor as written; false for an object or array (and
    // for anything that is no JSON value).
    bool Scalar(TJsonScalar& Out) {
        Blanks();
        Out = TJsonScalar();
        if (p == e)
            return false;
        switch (*p) {
        case '"':
            Out.Kind = TJsonKind::String;
            return RawString(Out.Raw, Out.Escaped);
        case 't':
            Out.Kind = TJsonKind::True;
            return Word("true");
        case 'f':
            Out.Kind = TJsonKind::False;
            return Word("false");
        case 'n':
            Out.Kind = TJsonKind::Null;
            return Word("null");
        case '{':
        case '[':
            return false;
        default:
            Out.Kind = TJsonKind::Number;
            return Number(Out.Raw);
        }
    }

    // Skips one value of any kind, checking it.
    bool Skip(int Depth = 0) {
        if (Depth > MaxSkipDepth)
            return false;
        Blanks();
        if (p == e)
            return false;
        std::string_view raw;
        bool escaped = false;
        switch (*p) {
        case '"':
            return RawString(raw, escaped);
        case '{':
            ++p;
            if (Take('}'))
                return true;
            do {
                if (!RawString(raw, escaped) || !Take(':') || !Skip(Depth + 1))
                    return false;
            } while (Take(','));
            return Take('}');
        case '[':
            ++p;
            if (Take(']'))
                return true;
            do {
                if (!Skip(Depth + 1))
                    return false;
            } while (Take(','));
            return Take(']');
        case 't':
            return Word("true");
        case 'f':
            return Word("false");
        case 'n':
            return Word("null");
        default:
            return Number(raw);
        }
    }

    const char* p;
    const char* e;
};

// A member read as text, as the tree reads it: a string's text, or a number
// or Boolean as written ("" for null), stored in Out unless it is null (then
// the value is only checked). False for an object or array, which the tree
// writes as JSON text: a one-pass reader leaves such an answer to it.
inline bool ScanText(TScan& S, QString* Out) {
    TJsonScalar v;
    if (!S.Scalar(v))
        return false;
    if (Out)
        *Out = JsonScalarText(v);
    return true;
}

// A member read as a number, as the tree reads it; false (Out untouched) for
// an object or array.
inline bool ScanInt(TScan& S, qint64& Out) {
    TJsonScalar v;
    if (!S.Scalar(v))
        return false;
    Out = JsonScalarInt(v);
    return true;
}

// Appends checked JSON text [Begin, End) without the blanks outside its
// strings (strings, escapes and numbers stay as written).
inline void AppendCompactJson(QByteArray& Out, const char* Begin, const char* End) {
    bool quoted = false;
    const char* run = Begin;
    for (const char* c = Begin; c < End; ++c) {
        if (quoted) {
            if (*c == '\\')
                ++c;
            else if (*c == '"')
                quoted = false;
        } else if (*c == '"') {
            quoted = true;
        } else if (*c == ' ' || *c == '\t' || *c == '\n' || *c == '\r') {
            Out.append(run, c - run);
            run = c + 1;
        }
    }
    Out.append(run, End - run);
}

// The UTF-8 text of a member name read by RawString that holds an escape.
QByteArray JsonNameUtf8(std::string_view Raw);

// Walks the members of an object at the cursor; Member(key) reads or skips
// the value and answers false to stop with failure. The key is the name's
// UTF-8 text, escapes decoded as the tree decodes them.
template <typename F> inline bool Members(TScan& S, F&& Member) {
    if (!S.Take('{'))
        return false;
    if (S.Take('}'))
        return true;
    do {
        std::string_view raw;
        bool escaped = false;
        if (!S.RawString(raw, escaped) || !S.Take(':'))
            return false;
        const QByteArray key =
            escaped ? JsonNameUtf8(raw)
                    : QByteArray::fromRawData(raw.data(), static_cast<qsizetype>(raw.size()));
        if (!Member(key))
            return false;
    } while (S.Take(','));
    return S.Take('}');
}

template <typename F> inline bool Elements(TScan& S, F&& Element) {
    if (!S.Take('['))
        return false;
    if (S.Take(']'))
        return true;
    int index = 0;
    do {
        if (!Element(index++))
            return false;
    } while (S.Take(','));
    return S.Take(']');
}

// Whether a member name handed to Members is Name: the readers of large
// answers ask this many times for each member, so the name's length is
// known when compiled and no terminating zero is looked for.
template <size_t N> inline bool KeyIs(const QByteArray& Key, const char (&Name)[N]) {
    return Key.size() == static_cast<qsizetype>(N - 1) &&
           std::memcmp(Key.constData(), Name, N - 1) == 0;
}
