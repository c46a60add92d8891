// The document tree: strict JSON in, every string and number read as the
// answer wrote it, member names matched by their characters.
#include "json.h"
#include "text_codec.h"
#include "test_util.h"

#include <gtest/gtest.h>

namespace {

bool Parses(const QByteArray& Utf8) {
    try {
        JsonParseUtf8(Utf8);
        return true;
    } catch (const EJsonError&) {
        return false;
    }
}

QByteArray Nested(int Depth) {
    return QByteArray(Depth, '[') + QByteArray(Depth, ']');
}

} // namespace

TEST(JsonTree, TakesJsonAndRefusesEverythingElse) {
    const struct {
        QByteArray Text;
        bool Json;
    } cases[] = {
        {"{}", true},
        {" [ 1 , \"a\" , null , true , false , { } , [ ] ] ", true},
        {"{\"a\":1e400,\"b\":-1e-400,\"c\":123456789012345678901234567890}", true},
        {"{\"名\":\"杯\\u676f\\ud83d\\ude00\\ud800\"}", true},
        {Nested(1024), true},
        // Not JSON.
        {"", false},
        {"1", false}, // a root that is neither object nor array
        {"\"a\"", false},
        {"{} x", false},
        {"{\"a\":1,}", false},
        {"[1 2]", false},
        {"{\"a\" 1}", false},
        {"{'a':1}", false},
        {"[01]", false},
        {"[1.]", false},
        {"[.5]", false},
        {"[+1]", false},
        {"[1e]", false},
        {"[NaN]", false},
        {"[Infinity]", false},
        {"[tru]", false},
        {"[\"a\tb\"]", false},
        {"[\"\\x\"]", false},
        {"[\"\\u12G4\"]", false},
        {"[\"\\u12\"]", false},
        {"[\"a]", false},
        {Nested(1025), false},
        // Bytes that are not UTF-8 stand inside strings only (where they
        // read as U+FFFD); a byte-order mark before the text is no JSON.
        {"[\"\xC3\"]", true},
        {"{\"\xFF\":\"\xE6\x9D\"}", true},
        {"[1]\xC3", false},
        {"[\xFF]", false},
        {"{\"a\":1\x80}", false},
        {"\xEF\xBB\xBF[1]", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Parses(c.Text), c.Json) << c.Text.left(60).toHex().constData();
    // The answer body's own byte-order mark is dropped before parsing.
    EXPECT_TRUE(Parses(WithoutUtf8Bom("\xEF\xBB\xBF[1]")));
    EXPECT_FALSE(Parses(WithoutUtf8Bom("\xEF\xBB\xBF\xEF\xBB\xBF[1]")));
    EXPECT_THROW(JsonParseObject(QStringLiteral("[1]")), EJsonError);
    EXPECT_THROW(JsonParse(QStringLiteral("\uFEFF{}")), EJsonError);
}

TEST(JsonTree, StringsKeepEveryCharacter) {
    const struct {
        QByteArray Raw; // between the quotes
        QString Text;
    } cases[] = {
        {"", QString()},
        {"杯 a", QStringLiteral("杯 a")},
        {"\\\"\\\\\\/\\b\\f\\n\\r\\t", QStringLiteral("\"\\/\b\f\n\r\t")},
        {"\\u00e9\\u676F", QStringLiteral("é杯")},
        {"a\\u0000b", QString::fromUtf16(u"a\0b", 3)},
        // U+FEFF is a character: leading, twice, after an escape, escaped.
        {"\xEF\xBB\xBF"
         "a",
         QStringLiteral("\uFEFFa")},
        {"\xEF\xBB\xBF\xEF\xBB\xBF", QStringLiteral("\uFEFF\uFEFF")},
        {"\\n\xEF\xBB\xBF"
         "a",
         QStringLiteral("\n\uFEFFa")},
        {"\\ufeff\\ufeff", QStringLiteral("\uFEFF\uFEFF")},
        // Surrogates: a pair joins; a lone one, or one out of order, is U+FFFD.
        {"\\ud83d\\ude00", QStringLiteral("\U0001F600")},
        {"\xF0\x9F\x98\x80", QStringLiteral("\U0001F600")},
        {"\\ud800", QStringLiteral("\uFFFD")},
        {"\\ud800x", QStringLiteral("\uFFFDx")},
        {"\\ud800\\u0041", QStringLiteral("\uFFFDA")},
        {"\\ude00\\ud83d", QStringLiteral("\uFFFD\uFFFD")},
        {"\\ud800\\ud83d\\ude00", QStringLiteral("\uFFFD\U0001F600")},
        {"\\ud83d", QStringLiteral("\uFFFD")},
    };
    for (const auto& c : cases) {
        const TJsonArray a = JsonParseUtf8("[\"" + c.Raw + "\"]").toArray();
        EXPECT_EQ(JsonText(a.at(0)), c.Text) << c.Raw.constData();
        const TJsonScalar s = a.at(0).scalar();
        EXPECT_EQ(JsonStringText(s.Raw, s.Escaped), c.Text) << c.Raw.constData();
    }
}

// Long strings are looked at several bytes at once: whatever byte position
// a quote, an escape or a control character takes, and whatever stands
// around it (bytes of other characters whose low bits match those), the
// string ends, decodes or is refused exactly there.
TEST(JsonTree, LongStringsStopAtTheirSpecialBytesWhereverTheyStand) {
    // Characters of 1 to 3 bytes, among them bytes 0xA2 ('"' + 0x80), 0x9C
    // (a control character + 0x80) and 0xDC ('\\' + 0x80).
    const QByteArray fillers[] = {"a", "\xC2\xA2", "\xDC\x9C", "\xE6\x9D\xAF"};
    const struct {
        QByteArray Raw; // put into the string
        QString Text;   // what it reads as, when it is JSON
        bool Json = true;
    } specials[] = {
        {"\\\"", QStringLiteral("\""), true},
        {"\\\\", QStringLiteral("\\"), true},
        {"\\u0041", QStringLiteral("A"), true},
        {"\x7F", QStringLiteral("\x7F"), true},
        {"\t", QString(), false},
        {"\x1F", QString(), false},
        {"\\x", QString(), false},
    };
    for (const QByteArray& filler : fillers) {
        const QString fill = QString::fromUtf8(filler);
        for (int before = 0; before < 12; ++before) {
            for (const auto& c : specials) {
                const QByteArray raw = filler.repeated(before) + c.Raw + filler.repeated(9);
                const QByteArray text = "[\"" + raw + "\",\"" + filler.repeated(before) + "\"]";
                const QString trace = QString::fromLatin1(text.toHex());
                bool parsed = true;
                TJsonArray a;
                try {
                    a = JsonParseUtf8(text).toArray();
                } catch (const EJsonError&) {
                    parsed = false;
                }
                ASSERT_EQ(parsed, c.Json) << trace.toStdString();
                if (!parsed)
                    continue;
                ASSERT_EQ(a.size(), 2) << trace.toStdString();
                EXPECT_EQ(JsonText(a.at(0)), fill.repeated(before) + c.Text + fill.repeated(9))
                    << trace.toStdString();
                EXPECT_EQ(JsonText(a.at(1)), fill.repeated(before)) << trace.toStdString();
            }
        }
    }
}

TEST(JsonTree, MembersAreFoundByTheirCharacters) {
    const TJsonObject o = JsonParseObjectUtf8("{\"a\":1,\"\\u0062\":2,\"\xEF\xBB\xBF"
                                              "c\":3,\"\\ufeffd\":4,\"名\":5,\"a\":6,\"e\":null,"
                                              "\"o\":{\"x\":[7,{\"y\":8}]},\"s\":\"9\"}");
    EXPECT_EQ(o.size(), 9);
    // The last of a name given twice.
    EXPECT_EQ(JsonInt(o, u"a"), 6);
    EXPECT_EQ(JsonInt(o.value(QLatin1StringView("a"))), 6);
    // Escaped names match their characters; a U+FEFF is part of the name.
    EXPECT_EQ(JsonInt(o, u"b"), 2);
    EXPECT_FALSE(o.contains(u"c"));
    EXPECT_FALSE(o.contains(QLatin1StringView("d")));
    EXPECT_EQ(JsonInt(o, u"\uFEFFc"), 3);
    EXPECT_EQ(JsonInt(o, u"\uFEFFd"), 4);
    EXPECT_EQ(JsonInt(o, u"名"), 5);
    // Missing and null members.
    EXPECT_TRUE(o.contains(u"e"));
    EXPECT_FALSE(JsonHas(o, u"e"));
    EXPECT_FALSE(JsonHas(o, u"zz"));
    EXPECT_TRUE(o.value(u"zz").isUndefined());
    EXPECT_EQ(JsonText(o, u"zz"), QString());
    // Objects and arrays, and what is not one.
    const TJsonArray x = JsonArray(JsonObject(o, u"o"), u"x");
    EXPECT_EQ(x.size(), 2);
    EXPECT_EQ(JsonInt(x.at(0)), 7);
    EXPECT_EQ(JsonInt(x.at(1).toObject(), u"y"), 8);
    EXPECT_TRUE(x.at(2).isUndefined());
    EXPECT_TRUE(o.value(u"s").toObject().isEmpty());
    EXPECT_TRUE(o.value(u"s").toArray().isEmpty());
    EXPECT_THROW(JsonObject(o, u"s"), EJsonError);
    EXPECT_THROW(JsonArray(o, u"o"), EJsonError);
    EXPECT_TRUE(TJsonObject().value(u"a").isUndefined());
    // Read as text, an object or array is its JSON text as written, without
    // blanks outside its strings.
    EXPECT_EQ(JsonText(JsonParseObjectUtf8("{\"o\": { \"x\" : [ 1.50 , \"a b\" ] } }"), u"o"),
              QStringLiteral("{\"x\":[1.50,\"a b\"]}"));
    // Members walk in the order written, twice-given names included.
    QStringList keys;
    for (const auto& member : o)
        keys << member.key();
    EXPECT_EQ(keys,
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("\uFEFFc"),
                           QStringLiteral("\uFEFFd"), QStringLiteral("名"), QStringLiteral("a"),
                           QStringLiteral("e"), QStringLiteral("o"), QStringLiteral("s")}));
    int elements = 0;
    for (const TJsonValue& v : x)
        elements += v.isUndefined() ? 0 : 1;
    EXPECT_EQ(elements, 2);
}

// Bytes that are not UTF-8 inside a string read as they read when the text
// is decoded before it is parsed: cut sequences, overlong forms, encoded
// surrogates, values past U+10FFFF, stray bytes.
TEST(JsonTree, BytesThatAreNotUtf8ReadAsWhenTheTextIsDecodedFirst) {
    for (const QByteArray& bad :
         {QByteArray("\xC3"), QByteArray("\xE6\x9D"), QByteArray("\xC0\xAF"),
          QByteArray("\xE0\x80\xAF"), QByteArray("\xED\xA0\x80"), QByteArray("\xF4\x90\x80\x80"),
          QByteArray("\xFF"), QByteArray("\x80\x80"), QByteArray("\xE6\x9D\xAF\xE6"),
          QByteArray("\xEF\xBB")}) {
        for (const QByteArray& text :
             {"{\"a\":\"x" + bad + "y\"}", "{\"a\":\"" + bad + "\\n" + bad + "\"}",
              "{\"a\":\"" + bad + "\"}"}) {
            SCOPED_TRACE(text.toHex().toStdString());
            const QString read = JsonText(JsonParseObjectUtf8(text), u"a");
            EXPECT_TRUE(read.contains(QChar(QChar::ReplacementCharacter)));
            EXPECT_EQ(read, JsonText(JsonParseObject(DecodeText(text)), u"a"));
        }
    }
}

// A text's byte-order mark belongs to its encoding: one is dropped when it
// is decoded, a second one is a character.
TEST(JsonTree, DecodingDropsOneByteOrderMark) {
    EXPECT_EQ(DecodeText("\xEF\xBB\xBF"
                         "a"),
              QStringLiteral("a"));
    EXPECT_EQ(DecodeText("\xEF\xBB\xBF\xEF\xBB\xBF"
                         "a"),
              QStringLiteral("\uFEFFa"));
    EXPECT_EQ(Utf8ToText("\xEF\xBB\xBF"
                         "a"),
              QStringLiteral("\uFEFFa"));
    EXPECT_EQ(Utf8ToText("a\xEF\xBB\xBF"), QStringLiteral("a\uFEFF"));
}
