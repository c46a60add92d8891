#include "json.h"
#include "test_util.h"

#include <gtest/gtest.h>
#include <limits>

// Ids above 2^53 come as JSON numbers: read as a number or as text they must
// keep every digit.
TEST(JsonNumbers, WholeNumbersKeep64Bits) {
    const TJsonObject o = JsonParseObject(QStringLiteral(
        R"({"id":1234567890123456789,"neg":-9007199254740993,"s":"9007199254740993","f":2.5,"e":1e3})"));
    EXPECT_EQ(JsonInt(o, QStringLiteral("id")), 1234567890123456789LL);
    EXPECT_EQ(JsonText(o, QStringLiteral("id")), QStringLiteral("1234567890123456789"));
    EXPECT_EQ(JsonInt(o, QStringLiteral("neg")), -9007199254740993LL);
    EXPECT_EQ(JsonText(o, QStringLiteral("neg")), QStringLiteral("-9007199254740993"));
    EXPECT_EQ(JsonInt(o, QStringLiteral("s")), 9007199254740993LL);
    EXPECT_EQ(JsonInt(o, QStringLiteral("f")), 2);
    EXPECT_EQ(JsonText(o, QStringLiteral("f")), QStringLiteral("2.5"));
    EXPECT_EQ(JsonInt(o, QStringLiteral("e")), 1000);
    // Read as text, a number is given as written.
    EXPECT_EQ(JsonText(o, QStringLiteral("e")), QStringLiteral("1e3"));
    EXPECT_EQ(JsonInt(o, QStringLiteral("missing")), 0);
}

// Numbers beyond 64 bits read as 0 instead of an undefined conversion.
TEST(JsonNumbers, OutOfRangeNumbersReadAsZero) {
    const TJsonObject o = JsonParseObject(
        QStringLiteral(R"({"big":1e30,"neg":-1e300,"s":"4e19","t":"-7.9","n":"abc"})"));
    for (const char* k : {"big", "neg", "s", "n"})
        EXPECT_EQ(JsonInt(o, QString::fromLatin1(k)), 0) << k;
    EXPECT_EQ(JsonInt(o, QStringLiteral("t")), -7);
}

// A member read as text, as a number and as a Boolean, by the reading
// conventions: text as written, whole numbers exact, other numbers by their
// whole part, 0 for what 64 bits do not hold.
TEST(JsonNumbers, ReadAsTextNumberAndBoolean) {
    const struct {
        const char* Value; // as written
        const char* Text;
        qint64 Number;
        bool Flag;
    } cases[] = {
        {"39.90", "39.90", 39, true},
        {"1.0e2", "1.0e2", 100, true},
        {"1E+2", "1E+2", 100, true},
        {"2.5e-1", "2.5e-1", 0, true},
        {"-7.9", "-7.9", -7, true},
        {"-0", "-0", 0, false},
        {"0.000", "0.000", 0, false},
        {"0e400", "0e400", 0, false},
        {"1e-400", "1e-400", 0, true},
        {"1e400", "1e400", 0, true},
        {"-1e400", "-1e400", 0, true},
        {"12345678901234567890", "12345678901234567890", 0, true},
        {"9223372036854775808", "9223372036854775808", 0, true},
        {"9223372036854775807", "9223372036854775807", std::numeric_limits<qint64>::max(), true},
        {"-9223372036854775808", "-9223372036854775808", std::numeric_limits<qint64>::min(), true},
        {"-9223372036854775808.0", "-9223372036854775808.0", std::numeric_limits<qint64>::min(),
         true},
        {"9007199254740993", "9007199254740993", 9007199254740993LL, true},
        // Texts read as numbers; Booleans and null.
        {"\" 12 \"", " 12 ", 12, false},
        {"\"-7.9\"", "-7.9", -7, false},
        {"\"4e19\"", "4e19", 0, false},
        {"\"0x10\"", "0x10", 0, false},
        {"\"TRUE\"", "TRUE", 0, true},
        {"true", "true", 1, true},
        {"false", "false", 0, false},
        {"null", "", 0, false},
        {"[1, 2.50]", "[1,2.50]", 0, false},
    };
    for (const auto& c : cases) {
        const TJsonObject o =
            JsonParseObjectUtf8(QByteArray("{\"v\":") + c.Value + QByteArray("}"));
        EXPECT_EQ(JsonText(o, u"v"), QString::fromUtf8(c.Text)) << c.Value;
        EXPECT_EQ(JsonInt(o, u"v"), c.Number) << c.Value;
        EXPECT_EQ(JsonBool(o, u"v"), c.Flag) << c.Value;
    }
}

// A number read by its exact value, however it is written: what a whole
// number of 64 bits is, and what is none (a fraction however many digits
// write it, a value beyond 64 bits, a text that is no JSON number).
TEST(JsonNumbers, WholeNumberByItsExactValue) {
    const QString many = QString(100001, u'0');
    enum { NoNumber, Number, Whole };
    const struct {
        QString Text;
        int Is;
        qint64 Value;
    } cases[] = {
        {QStringLiteral("0"), Whole, 0},
        {QStringLiteral("-0"), Whole, 0},
        {QStringLiteral("0.0"), Whole, 0},
        {QStringLiteral("-0.0E+3"), Whole, 0},
        {QStringLiteral("0e999999999999"), Whole, 0},
        {QStringLiteral("1.0"), Whole, 1},
        {QStringLiteral("2e0"), Whole, 2},
        {QStringLiteral("1.5e1"), Whole, 15},
        {QStringLiteral("9223372036854775807"), Whole, std::numeric_limits<qint64>::max()},
        {QStringLiteral("-9223372036854775808"), Whole, std::numeric_limits<qint64>::min()},
        {QStringLiteral("1") + many + QStringLiteral("e-100001"), Whole, 1},
        {QStringLiteral("0.") + many + QStringLiteral("1e100002"), Whole, 1},
        {QStringLiteral("1") + many + QStringLiteral("e-100002"), Number, 0},
        {QStringLiteral("9223372036854775808"), Number, 0},
        {QStringLiteral("1e19"), Number, 0},
        {QStringLiteral("1e400"), Number, 0},
        {QStringLiteral("0.5"), Number, 0},
        {QStringLiteral("1e-5"), Number, 0},
        {QStringLiteral("1e-400"), Number, 0},
        {QStringLiteral("01"), NoNumber, 0},
        {QStringLiteral("+1"), NoNumber, 0},
        {QStringLiteral(" 1"), NoNumber, 0},
        {QStringLiteral("1 "), NoNumber, 0},
        {QStringLiteral("1."), NoNumber, 0},
        {QStringLiteral(".1"), NoNumber, 0},
        {QStringLiteral("-"), NoNumber, 0},
        {QString(), NoNumber, 0},
        {QStringLiteral("１"), NoNumber, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text.left(24).toStdString());
        qint64 v = -7;
        EXPECT_EQ(IsJsonNumber(c.Text), c.Is != NoNumber);
        EXPECT_EQ(JsonWholeNumber(c.Text, v), c.Is == Whole);
        if (c.Is == Whole) {
            EXPECT_EQ(v, c.Value);
        }
    }
}
