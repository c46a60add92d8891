#include "json.h"
#include "test_util.h"

#include <gtest/gtest.h>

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
