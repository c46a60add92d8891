// The settings file of the gift-site account.
#include "ini_file.h"
#include "text_codec.h"
#include "test_util.h"
#include "giftsite_client.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test gets a fresh temporary folder, so Path() points to an Appset.ini that does not exist
// until a test or a client writes it.
class Settings : public ::testing::Test {
  protected:
    QString Path() const { return Dir.filePath(QStringLiteral("Appset.ini")); }
    // Writes raw bytes with no encoding step, so tests control the exact file contents, including
    // CRLF line ends and GBK text.
    void Write(const QByteArray& Bytes) {
        QFile f(Path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Bytes);
    }
    QString Read(const QString& Key) const {
        return TIniFile(Path()).ReadString(QStringLiteral("setting"), Key,
                                           QStringLiteral("<none>"));
    }
    QTemporaryDir Dir;
};

// The client is scoped in braces because its destructor does the save; the file is read only after
// the client is gone.
TEST_F(Settings, MissingFileGivesDefaultsAndTheFirstSaveWritesAllKeys) {
    {
        TLipinWeb_Q42 c(Path());
        EXPECT_TRUE(c.Domain().isEmpty());
        EXPECT_FALSE(c.Https());
        EXPECT_FALSE(c.Remember());
        EXPECT_EQ(c.DefaultGoods(), 0);
        EXPECT_EQ(c.DefaultPlatform(), 0);
        EXPECT_EQ(c.GoodsName(), QStringLiteral("衣物"));
        EXPECT_EQ(c.GoodsWeight(), QStringLiteral("1"));
    }
    const QStringList keys = TIniFile(Path()).ReadSection(QStringLiteral("setting"));
    // All 11 keys are written even though nothing was set. The list is matched by the exact
    // spelling the client uses.
    EXPECT_EQ(keys.size(), 11);
    for (const char* k :
         {"domain", "https", "remember", "defaultgoods", "defaultexpress", "defaultstore",
          "defaultplatform", "goodsname", "goodweigth", "user", "pass"})
        EXPECT_TRUE(keys.contains(QString::fromLatin1(k))) << k;
    EXPECT_EQ(Read(QStringLiteral("goodsname")), QStringLiteral("衣物"));
}

TEST_F(Settings, PlatformStartsAtZeroAndChoiceIsWrittenBack) {
    // A stored platform of 2 still loads as 0. The https value 5 counts as true, and the
    // non-integer "abc" falls back to 0.
    Write("[setting]\r\ndefaultplatform=2\r\nhttps=5\r\ndefaultgoods=abc\r\n");
    {
        TLipinWeb_Q42 c(Path());
        EXPECT_EQ(c.DefaultPlatform(), 0);
        EXPECT_TRUE(c.Https());         // any value but 0 is true
        EXPECT_EQ(c.DefaultGoods(), 0); // not an integer: the default
        c.SetDefaultPlatform(1);
    }
    EXPECT_EQ(Read(QStringLiteral("defaultplatform")), QStringLiteral("1"));
    // The https value is written back as "1", not the original 5, so booleans are normalised on
    // save.
    EXPECT_EQ(Read(QStringLiteral("https")), QStringLiteral("1"));
}

TEST_F(Settings, AccountIsKeptOnlyWhenRemembered) {
    Write("[setting]\r\nuser=old\r\npass=oldpw\r\nremember=1\r\n");
    {
        TLipinWeb_Q42 c(Path());
        EXPECT_EQ(c.UserName(), QStringLiteral("old"));
        c.SetUserName(QStringLiteral("卖家"));
        c.SetPassword(QStringLiteral("密码"));
    }
    // With remember on, the new name and password replace the old ones when the client is
    // destroyed.
    EXPECT_EQ(Read(QStringLiteral("user")), QStringLiteral("卖家"));
    EXPECT_EQ(Read(QStringLiteral("pass")), QStringLiteral("密码"));
    {
        TLipinWeb_Q42 c(Path());
        EXPECT_EQ(c.UserName(), QStringLiteral("卖家"));
        c.SetRemember(false);
    }
    EXPECT_EQ(Read(QStringLiteral("user")), QString());
    EXPECT_EQ(Read(QStringLiteral("pass")), QString());
}

// The domain's quotes are removed on load. The spaces around the name and password survive a save
// and a reload unchanged.
TEST_F(Settings, RememberedAccountAndQuotedDomainReadBackExactly) {
    // A domain a seller put in quotes by hand, as Windows programs allow.
    Write("[setting]\r\ndomain=\"lp.example.com\"\r\nremember=1\r\n");
    {
        TLipinWeb_Q42 c(Path());
        EXPECT_EQ(c.getTrueUrl(QStringLiteral("http://%s/user/mcenter/index.html")),
                  QStringLiteral("http://lp.example.com/user/mcenter/index.html"));
        c.SetUserName(QStringLiteral(" 卖家 "));
        c.SetPassword(QStringLiteral(" pw1 "));
    }
    // The next start signs in with exactly what the seller typed.
    TLipinWeb_Q42 c(Path());
    EXPECT_EQ(c.UserName(), QStringLiteral(" 卖家 "));
    EXPECT_EQ(c.Password(), QStringLiteral(" pw1 "));
    EXPECT_EQ(c.Domain(), QStringLiteral("lp.example.com"));
}

// A file written in GBK by an older program is decoded into the same Unicode text.
TEST_F(Settings, LegacyGbkFileIsRead) {
    Write("[setting]\r\ngoodsname=" + EncodeText(QStringLiteral("文具"), QStringLiteral("GBK")) +
          "\r\n");
    TLipinWeb_Q42 c(Path());
    EXPECT_EQ(c.GoodsName(), QStringLiteral("文具"));
}

// The save is protected: the probe opens it to see what it reports.
class TSettingsProbe : public TLipinWeb_Q42 {
  public:
    using TLipinWeb_Q42::SaveSettings;
    using TLipinWeb_Q42::TLipinWeb_Q42;
};

// The settings path is a folder, so SaveSettings returns false. The destructor's save also fails
// without throwing, and no file is created inside or beside the folder.
TEST_F(Settings, UnwritableFileDoesNotBreakTheEnd) {
    // A folder where the file should be: every save fails, the end's save
    // (in the destructor) quietly, and the folder is left as it was.
    const QString dirAsFile = Dir.filePath(QStringLiteral("sub"));
    ASSERT_TRUE(QDir().mkpath(dirAsFile));
    bool saved = true;
    EXPECT_NO_THROW({
        TSettingsProbe c(dirAsFile);
        c.SetDomain(QStringLiteral("lp.example"));
        saved = c.SaveSettings();
    });
    EXPECT_FALSE(saved);
    EXPECT_TRUE(QFileInfo(dirAsFile).isDir());
    EXPECT_TRUE(QDir(dirAsFile).isEmpty());
    // No stray file beside it either (a half-written temporary, say).
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("sub")});

    // The same save to a writable file reports success and is read back.
    {
        TSettingsProbe c(Path());
        c.SetDomain(QStringLiteral("lp.example"));
        EXPECT_TRUE(c.SaveSettings());
    }
    EXPECT_EQ(Read(QStringLiteral("domain")), QStringLiteral("lp.example"));
}

TEST(TrueUrl, SchemeDomainAndTemplatesWithoutPlaceholder) {
    QTemporaryDir dir;
    TLipinWeb_Q42 c(dir.filePath(QStringLiteral("Appset.ini")));
    c.SetDomain(QStringLiteral("lp.example:8080"));
    const QString t = QStringLiteral("http://%s/user/mcenter/index.html");
    EXPECT_EQ(c.getTrueUrl(t), QStringLiteral("http://lp.example:8080/user/mcenter/index.html"));
    c.SetHttps(true);
    EXPECT_EQ(c.getTrueUrl(t), QStringLiteral("https://lp.example:8080/user/mcenter/index.html"));
    // Https is on here, yet a template without %s comes back unchanged, scheme included.
    EXPECT_EQ(c.getTrueUrl(QStringLiteral("http://fixed/x")), QStringLiteral("http://fixed/x"));
    c.SetDomain({});
    c.SetHttps(false);
    // An empty domain is substituted as is, which leaves three slashes after the scheme.
    EXPECT_EQ(c.getTrueUrl(t), QStringLiteral("http:///user/mcenter/index.html"));
}

} // namespace
