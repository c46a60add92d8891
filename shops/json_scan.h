// A checking cursor over JSON text for the readers that take large answers
// in one pass, straight from their UTF-8 bytes, instead of building a
// document tree: it walks objects and arrays, reads strings and numbers as
// written and skips what its reader leaves, failing on anything that is not
// JSON.
#pragma once

#include <QByteArray>
#include <QString>
#include <cctype>
#include <cstring>
#include <string_view>

// A cursor over JSON text that checks what it passes.
class TScan {
  public:
    TScan(const char* Begin, const char* End) : p(Begin), e(End) {}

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
        while (p < e && *p != '"') {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c < 0x20)
                return false;
            if (c == '\\') {
                Escaped = true;
                if (++p == e)
                    return false;
                if (*p == 'u') {
                    for (int i = 1; i <= 4; ++i)
                        if (p + i >= e || !std::isxdigit(static_cast<unsigned char>(p[i])))
                            return false;
                    p += 4;
                } else if (!std::strchr("\"\\/bfnrt", *p)) {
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

    // A number at the cursor, as written.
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

    // Skips one value of any kind, checking it.
    bool Skip(int Depth = 0) {
        if (Depth > 256)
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

// The text of a string read by RawString that holds backslashes.
inline QString Unescape(std::string_view Raw) {
    QString out;
    out.reserve(static_cast<qsizetype>(Raw.size()));
    size_t i = 0;
    while (i < Raw.size()) {
        size_t j = Raw.find('\\', i);
        if (j == std::string_view::npos)
            j = Raw.size();
        out += QString::fromUtf8(Raw.data() + i, static_cast<qsizetype>(j - i));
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
        case 'u':
            out +=
                QChar(static_cast<char16_t>(QByteArray(Raw.data() + i, 4).toUShort(nullptr, 16)));
            i += 4;
            break;
        default:
            out += QLatin1Char(c);
            break;
        }
    }
    return out;
}

// Walks the members of an object at the cursor; Member(key) reads or skips
// the value and answers false to stop with failure.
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
            escaped ? Unescape(raw).toUtf8()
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
