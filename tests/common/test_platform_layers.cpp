// The small platform layers: delimited string lists, INI files, the clock.
#include "clock.h"
#include "ini_file.h"
#include "string_list.h"
#include "text_codec.h"
#include "test_util.h"

#include <QFile>
#include <QTemporaryDir>
#include <ctime>
#include <gtest/gtest.h>

// Each case pins a splitting rule of SplitDelimitedText. Blanks around an item are trimmed. A
// blank also splits inside an item, so "a=x y" gives two items even with ';' as the delimiter.
// Double quotes keep a delimiter inside one item, and a doubled quote inside them reads as one
// quote. A trailing delimiter yields a final empty item. Text of blanks only yields no items.
TEST(StringList, DelimitedTextRules) {
    struct Case {
        QString text;
        QChar delim;
        QStringList items;
    } cases[] = {
        {"a=1; b=2", u';', {"a=1", "b=2"}},
        {"a=1;b=2", u';', {"a=1", "b=2"}},
        {"a=1 ; b=2", u';', {"a=1", "b=2"}},
        {"a=x y", u';', {"a=x", "y"}},
        {"\"q=1;2\";b", u';', {"q=1;2", "b"}},
        {"\"say \"\"hi\"\"\"", u';', {"say \"hi\""}},
        {"a;", u';', {"a", ""}},
        {"   ", u';', {}},
        {"  广东省  深圳市 南山区 科技园 1号",
         u' ',
         {"广东省", "深圳市", "南山区", "科技园", "1号"}},
    };
    // In the last case the delimiter is the blank itself, yet runs of blanks and the leading
    // blanks yield no empty items, so five items come back.
    for (const Case& c : cases)
        EXPECT_EQ(SplitDelimitedText(c.text, c.delim), c.items) << c.text.toStdString();
}

// Joined items split back into themselves; items without a delimiter,
// quote or blank join plainly.
TEST(StringList, JoinedTextSplitsBackIntoItsItems) {
    // These cases show when JoinDelimitedText quotes an item. "r,1" holds the delimiter, so it is
    // wrapped in quotes. "\"r" gets its quote doubled and is then wrapped, giving "\"\"\"r\"". An
    // item with an inner blank or a trailing tab is wrapped too. An empty item joins as nothing
    // between commas, and an empty last item leaves a trailing comma. Characters such as ~ = / +
    // and Chinese text stay bare.
    const struct {
        QStringList items;
        QString text;
    } cases[] = {
        {{"1234", "r", "m"}, "1234,r,m"},
        {{"1234", "", "m"}, "1234,,m"},
        {{"1234", "r", ""}, "1234,r,"},
        {{"1234", "r,1", "m"}, "1234,\"r,1\",m"},
        {{"1234", "\"r", "m\"x"}, "1234,\"\"\"r\",\"m\"\"x\""},
        {{"1234", "r 1", "m\t"}, "1234,\"r 1\",\"m\t\""},
        {{"a~b=c/d+e", "加密"}, "a~b=c/d+e,加密"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JoinDelimitedText(c.items, u','), c.text) << c.text.toStdString();
        EXPECT_EQ(SplitDelimitedText(c.text, u','), c.items) << c.text.toStdString();
    }
}

// The first TIniFile is destroyed at the closing brace before a second one opens the same path, so
// every read below goes through a fresh object over what was stored. The folder "sub" does not
// exist in the new temporary directory, yet each write is expected to succeed.
TEST(IniFile, WindowsSemantics) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sub/Appset.ini"));
    {
        TIniFile ini(path);
        // Nothing has been written yet, so the read returns the given default.
        EXPECT_EQ(ini.ReadString("setting", "goodsname", "衣物"), QStringLiteral("衣物"));
        EXPECT_TRUE(ini.WriteString("setting", "goodsname", "衣物 2"));
        EXPECT_TRUE(ini.WriteInteger("setting", "defaultgoods", 3));
        EXPECT_TRUE(ini.WriteBool("other", "https", true));
        // Section and key names match without regard to case, so this write replaces goodsname
        // instead of adding a key. The section listing below still shows the key as first spelled,
        // in the order the keys were written.
        EXPECT_TRUE(ini.WriteString("SETTING", "GoodsName", "礼品"));
    }
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("Setting", "GOODSNAME", ""), QStringLiteral("礼品"));
    EXPECT_EQ(ini.ReadSection("setting"), (QStringList{"goodsname", "defaultgoods"}));
    EXPECT_EQ(ini.ReadInteger("setting", "defaultgoods", 0), 3);
    EXPECT_EQ(ini.ReadInteger("setting", "goodsname", 7), 7); // not a number: the default
    EXPECT_TRUE(ini.ReadBool("other", "https", false));
}

// Values read back exactly as written, and the file keeps the form Windows
// INI readers take: a plain value bare, a value with outer blanks or one
// pair of enclosing quotes inside double quotes.
TEST(IniFile, ValuesReadBackAsWritten) {
    const struct {
        QString Value;
        QString Line; // as it stands in the file
    } cases[] = {
        {"pw1", "pass=pw1"},
        {" pw1 ", "pass=\" pw1 \""},
        {"\tpw1", "pass=\"\tpw1\""},
        {" ", "pass=\" \""},
        {"", "pass="},
        {"\"lp.example.com\"", "pass=\"\"lp.example.com\"\""},
        {"'single'", "pass=\"'single'\""},
        {"\"\"", "pass=\"\"\"\""},
        {"\"", "pass=\""},
        {"it's", "pass=it's"},
        {"\"open", "pass=\"open"},
        {"'mixed\"", "pass='mixed\""},
        {"a=b; c", "pass=a=b; c"},
        {" 衣物 2 ", "pass=\" 衣物 2 \""},
        {"\"a\" and \"b\"", "pass=\"\"a\" and \"b\"\""},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Appset.ini"));
    // The same file is rewritten for every case, and the expected content holds a single line.
    // This shows that a write replaces the earlier value rather than adding another line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value.toStdString());
        // Each write and read uses its own temporary TIniFile, so the value must survive the file
        // itself, not only memory.
        EXPECT_TRUE(TIniFile(path).WriteString("setting", "pass", c.Value));
        EXPECT_EQ(TIniFile(path).ReadString("setting", "pass", "<none>"), c.Value);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The file is expected in UTF-8 with CRLF line ends. "'single'" is quoted because a reader
        // strips one matching pair of single quotes too, as the next test shows.
        EXPECT_EQ(QString::fromUtf8(f.readAll()), "[setting]\r\n" + c.Line + "\r\n");
    }
}

// Lines written by hand or by other programs read as Windows reads them.
TEST(IniFile, ReadsValuesAsWindowsDoes) {
    // A reader trims blanks around '=' and around the value unless they sit inside quotes. It
    // strips one pair of matching outer double or single quotes. An unmatched or mixed pair stays
    // as it is. For "\"a\"b\"" only the first and last quote go, leaving a"b.
    const struct {
        const char* Line;
        QString Value;
    } cases[] = {
        {"domain=\"lp.example.com\"", "lp.example.com"},
        {"domain='lp.example.com'", "lp.example.com"},
        {"domain = \" lp.example.com \" ", " lp.example.com "},
        {"domain=  lp.example.com  ", "lp.example.com"},
        {"domain=\"\"", ""},
        {"domain=\"", "\""},
        {"domain=\"lp.example.com", "\"lp.example.com"},
        {"domain=\"lp.example.com'", "\"lp.example.com'"},
        {"domain=\"a\"b\"", "a\"b"},
        {"domain=a=\"b\"", "a=\"b\""},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Appset.ini"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The file is written raw, without TIniFile. The port line follows each case, so a quote
        // left open on the domain line must not swallow it, and the quoted "8080" must still read
        // as an integer.
        f.write(QByteArray("[setting]\r\n") + c.Line + "\r\nport=\"8080\"\r\n");
        f.close();
        const TIniFile ini(path);
        EXPECT_EQ(ini.ReadString("setting", "domain", "<none>"), c.Value);
        EXPECT_EQ(ini.ReadInteger("setting", "port", 0), 8080);
    }
}

// The file is encoded in GBK, not UTF-8. ReadString is expected to return the decoded text, and
// the value 1 is expected to read as true.
TEST(IniFile, ReadsLegacyGbkFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("legacy.ini"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(EncodeText(QStringLiteral("[setting]\r\ngoodsname=衣物\r\nremember=1\r\n"),
                       QStringLiteral("GBK")));
    f.close();
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("setting", "goodsname", ""), QStringLiteral("衣物"));
    EXPECT_TRUE(ini.ReadBool("setting", "remember", false));
}

// In a POSIX zone text the sign is inverted: "CST-8" means eight hours east of UTC. "IST-5:30"
// therefore gives 5*3600+1800 = 19800 seconds, and the expected sid is the instant plus 19800.
TEST(Clock, SidTakesLocalWallClockAsUtc) {
    // Zones east of UTC (POSIX zone texts, no zone database needed), and UTC
    // itself: the sid is the true Unix time plus the zone's offset.
    struct Case {
        const char* zone;
        qint64 offset;
    } cases[] = {{"CST-8", 8 * 3600}, {"IST-5:30", 5 * 3600 + 1800}, {"UTC0", 0}};
    // Both the value and whether TZ was set at all are kept, so the cleanup at the end can restore
    // or unset it exactly.
    const QByteArray oldZone = qgetenv("TZ");
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    const qint64 instant = 1772323200; // 2026-03-01 00:00:00 UTC
    for (const Case& c : cases) {
        qputenv("TZ", c.zone);
        // tzset makes the C library read the changed TZ; without it the old zone would still
        // apply.
        tzset();
        // The clock as the system gives it (local time) and as a UTC instant.
        const QDateTime utc = QDateTime::fromSecsSinceEpoch(instant, Qt::UTC);
        // The same instant is given once as local time and once as UTC. The sid must come out the
        // same both ways, so it depends on the instant only, not on how the QDateTime carries its
        // zone.
        for (const QDateTime& now : {utc.toLocalTime(), utc}) {
            TFixedClock fixed(now);
            TClock::SetInstance(&fixed);
            EXPECT_EQ(fixed.NowUtc().toSecsSinceEpoch(), instant) << c.zone;
            EXPECT_EQ(LocalWallClockUnixSeconds(), instant + c.offset) << c.zone;
            // The instance is cleared before the local clock is destroyed at the end of the loop
            // body, so TClock is not left pointing at it.
            TClock::SetInstance(nullptr);
        }
    }
    if (hadZone)
        qputenv("TZ", oldZone);
    else
        qunsetenv("TZ");
    tzset();
}
