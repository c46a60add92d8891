/*
 * Checks the text helpers case by case against fixed texts: removing list separators, finding a
 * host in free text, turning Unix times into ISO 8601 UTC text, splitting blank-separated
 * addresses into fields, and escaping control characters. The address cases start from a filled
 * record, which shows which fields a split writes and which it leaves alone. The escaping cases
 * also pass the result through a C string, as an exception message does.
 */
#include "test_util.h"
#include "text_helpers.h"

#include <gtest/gtest.h>

// Only commas (ASCII or fullwidth) and the ASCII blank are removed. A null input gives a null
// result.
TEST(StrFun, StripSeparators) {
    const struct {
        QString In;
        QString Out;
    } cases[] = {
        {QStringLiteral("a,b，c d"), QStringLiteral("abcd")},
        {QStringLiteral(" 浙江省，杭州市, 西湖区 "), QStringLiteral("浙江省杭州市西湖区")},
        {QStringLiteral("a\tb\u3000c"), QStringLiteral("a\tb\u3000c")}, // other white space stays
        {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StripSeparators(c.In), c.Out) << c.In.toStdString();
}

// A leading hyphen is dropped from "-bad.example", since the expected host starts at "bad". A host
// is found inside Chinese text around it. The query and path are cut off, and a trailing dot may
// precede a port.
TEST(StrFun, ExtractHost) {
    const struct {
        const char* In;
        const char* Out;
    } cases[] = {
        {"localhost", ""},
        {"localhost:8080", ""}, // one label, even with a port
        {"https://Shop-01.Example.com:8443/path/x.html?q=1", "Shop-01.Example.com:8443"},
        {"http://q42.cn/login", "q42.cn"},
        {"192.168.1.10", "192.168.1.10"},
        {"10.0.0.1:80/", "10.0.0.1:80"},
        {"a..b", ""},
        {"www.example.com.", "www.example.com."},
        {"www.example.com.:81", "www.example.com.:81"},
        {"-bad.example", "bad.example"},
        {"请访问 shop.abc.com 谢谢", "shop.abc.com"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtractHost(QString::fromUtf8(c.In)), QString::fromUtf8(c.Out)) << c.In;
}

// Worked numbers: 1600000000123 ms is 1600000000 s plus 123 ms. 99999999999 has 11 digits, so it
// is read as milliseconds: 99999999 s and 999 ms. -1 ms rounds down into the previous second,
// giving 23:59:59.999.
TEST(StrFun, UnixToIsoText) {
    const struct {
        qint64 In;
        const char* Out;
    } cases[] = {
        {1600000000, "2020-09-13T12:26:40.000Z"},      // 10 digits: seconds
        {1600000000123LL, "2020-09-13T12:26:40.123Z"}, // 13 digits: milliseconds
        {1000000000000LL, "2001-09-09T01:46:40.000Z"},
        {1600000000007LL, "2020-09-13T12:26:40.007Z"},
        // Other lengths are milliseconds too, with a three-digit fraction.
        {0, "1970-01-01T00:00:00.000Z"},
        {5, "1970-01-01T00:00:00.005Z"},
        {86400000, "1970-01-02T00:00:00.000Z"},
        {99999999999LL, "1973-03-03T09:46:39.999Z"},
        {-1, "1969-12-31T23:59:59.999Z"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnixToIsoText(c.In), QString::fromLatin1(c.Out)) << c.In;
}

TEST(StrFun, SplitAddresses) {
    // The record starts with values in every field that matters, so the checks show which fields a
    // split overwrites and which it keeps.
    const auto filled = [] {
        TAddrInfo a;
        a.ID = 7;
        a.sId = QStringLiteral("s");
        a.Province = QStringLiteral("old");
        a.Name = QStringLiteral("oldname");
        return a;
    };
    TAddrInfo a = filled();
    // Five parts are too few for SplitFullAddress, so Province and Name keep their old values.
    SplitFullAddress(QStringLiteral("浙江省 杭州市 西湖区 文三路1号 张三"), a); // five parts
    EXPECT_EQ(a.Province, QStringLiteral("old"));
    EXPECT_EQ(a.Name, QStringLiteral("oldname"));

    // A tab separates parts like a blank does. Of the seven parts, the sixth becomes Tel and the
    // seventh is dropped. ID and sId are never touched.
    SplitFullAddress(
        QStringLiteral("  浙江省   杭州市\t西湖区 \"文三路 1号\" 张三 13800000000 多余 "), a);
    EXPECT_EQ(a.Province, QStringLiteral("浙江省"));
    EXPECT_EQ(a.city, QStringLiteral("杭州市"));
    EXPECT_EQ(a.area, QStringLiteral("西湖区"));
    EXPECT_EQ(a.Addrs, QStringLiteral("文三路 1号"));
    EXPECT_EQ(a.Name, QStringLiteral("张三"));
    EXPECT_EQ(a.Tel, QStringLiteral("13800000000"));
    EXPECT_EQ(a.ID, 7);
    EXPECT_EQ(a.sId, QStringLiteral("s"));

    TAddrInfo b = filled();
    // Three parts are too few for SplitAddress, so nothing changes.
    SplitAddress(QStringLiteral("广东省 深圳市 南山区"), b);
    EXPECT_EQ(b.Province, QStringLiteral("old"));
    // With five parts, SplitAddress sets Province, city, area and Addrs only. Tel was empty
    // before, so it stays empty.
    SplitAddress(QStringLiteral("广东省 深圳市 南山区 科技园 李四"), b);
    EXPECT_EQ(b.Province, QStringLiteral("广东省"));
    EXPECT_EQ(b.city, QStringLiteral("深圳市"));
    EXPECT_EQ(b.area, QStringLiteral("南山区"));
    EXPECT_EQ(b.Addrs, QStringLiteral("科技园"));
    EXPECT_EQ(b.Name, QStringLiteral("oldname")); // four fields only
    EXPECT_TRUE(b.Tel.isEmpty());
}

TEST(StrFun, EscapeControlCharsKeepsTheWholeValue) {
    const struct {
        QString In;
        QString Out;
    } cases[] = {
        // A date text of a service answer with a NUL in it: all of it stays.
        {QStringLiteral("2026-03-01") + QChar(0) + QStringLiteral("08:00:00"),
         QStringLiteral("2026-03-01\\u000008:00:00")},
        {QStringLiteral("a\nb\r\tc\\d"), QStringLiteral("a\\nb\\r\\tc\\\\d")},
        {QStringLiteral("\x1b[31m\x7f\u0085\u2028"),
         QStringLiteral("\\u001b[31m\\u007f\\u0085\\u2028")},
        {QStringLiteral("订单 2026-03-01"), QStringLiteral("订单 2026-03-01")},
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeControlChars(c.In), c.Out) << c.Out.toStdString();
        // Through a C string and back, as an exception's text travels.
        const std::string message = EscapeControlChars(c.In).toStdString();
        EXPECT_EQ(QString::fromUtf8(message.c_str()), c.Out);
    }
}
