// Text and address helpers.
#include "TestUtil.h"
#include "appcom.strfun.h"

#include <gtest/gtest.h>

namespace {

// The ASCII comma, the fullwidth comma and the blank are removed; the tab stays.
TEST(StrFun, StripSeparatorsKeepsOtherWhiteSpace) {
    EXPECT_EQ(StripSeparators(QStringLiteral("a,b，c d\te")), QStringLiteral("abcd\te"));
}

// A host of one label, such as localhost, gives empty text even with a port. Scheme, path and
// surrounding blanks are dropped, while letter case and port are kept. A doubled dot gives empty
// text, and a trailing dot is kept.
TEST(StrFun, ExtractHost) {
    struct Case {
        QString in, out;
    };
    for (const Case& c :
         {Case{QStringLiteral("localhost:8080"), {}},
          Case{QStringLiteral("  HTTPS://Lp-01.Example.com:8443/path/x  "),
               QStringLiteral("Lp-01.Example.com:8443")},
          Case{QStringLiteral("127.0.0.1:7001"), QStringLiteral("127.0.0.1:7001")},
          Case{QStringLiteral("a..b"), {}},
          Case{QStringLiteral("lp.example.com."), QStringLiteral("lp.example.com.")},
          Case{QString(), {}}}) {
        EXPECT_EQ(ExtractHost(c.in), c.out) << c.in.toStdString();
    }
}

TEST(StrFun, UnixToIsoText) {
    EXPECT_EQ(UnixToIsoText(0), QStringLiteral("1970-01-01T00:00:00.0Z"));
    // A 13-digit value is taken as milliseconds, so 123 becomes the fraction. The 10-digit value
    // below is taken as seconds.
    EXPECT_EQ(UnixToIsoText(1607817600123), QStringLiteral("2020-12-13T00:00:00.123Z"));
    EXPECT_EQ(UnixToIsoText(1607817600), QStringLiteral("2020-12-13T00:00:00.000Z"));
}

TEST(StrFun, SplitAddresses) {
    TAddrInfo a;
    a.Name = QStringLiteral("keep");
    // Five parts are too few, so the info is left as it was.
    SplitFullAddress(QStringLiteral("浙江省 杭州市 西湖区 文三路 张三"), a);
    EXPECT_EQ(a.Name, QStringLiteral("keep"));
    EXPECT_TRUE(a.Province.isEmpty());
    // The quoted part stays one field with its inner blanks. Runs of blanks collapse, and the
    // seventh part is dropped.
    SplitFullAddress(QStringLiteral("  浙江省   杭州市 西湖区 \"文三路 8 号\" 张三 138 多余 "), a);
    EXPECT_EQ(a.Province, QStringLiteral("浙江省"));
    EXPECT_EQ(a.Addrs, QStringLiteral("文三路 8 号"));
    EXPECT_EQ(a.Name, QStringLiteral("张三"));
    EXPECT_EQ(a.Tel, QStringLiteral("138"));
    TAddrInfo b;
    // SplitAddress takes the first four parts; the fifth is not used as Addrs.
    SplitAddress(QStringLiteral("广东省 深圳市 南山区 科技园 南区"), b);
    EXPECT_EQ(b.area, QStringLiteral("南山区"));
    EXPECT_EQ(b.Addrs, QStringLiteral("科技园"));
    TAddrInfo c;
    // Three parts are too few, so nothing is filled.
    SplitAddress(QStringLiteral("广东省 深圳市 南山区"), c);
    EXPECT_TRUE(c.Province.isEmpty());
}

} // namespace
