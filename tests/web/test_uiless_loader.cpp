// The windowless loader against a loopback server: the element lists of a
// complete page, the visible texts by tag, the source as the root element's
// outer HTML, failure and time-out, and mode 3 of HttpGetText through it.
#include "http_client.h"
#include "net_helpers.h"
#include "sim_server.h"
#include "test_util.h"
#include "uiless_loader.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <httplib.h>
#include <thread>

namespace {

// No html, head or body tags: the parser makes them as a browser would.
const char* const KPage = "<!DOCTYPE html><title>店铺首页</title>"
                          "<script>document.write('<a href=\"/scripted\">x</a>');</script>"
                          "<p>第一段 <b>加粗</b>\n  文字</p>"
                          "<p>second<br>line</p>"
                          "<img src=\"/img/a.png\"><img src=\"https://cdn.example/b.png\">"
                          "<a href=\"/orders?page=2\">下一页</a>"
                          "<a href=\"detail.html\"><img src=\"c.png\"></a>"
                          "<a name=\"anchor-only\">无地址</a>"
                          "<a href=\"\">空地址</a>"
                          "<div id=\"x\" title='a\"b'>&lt;tag&gt; &amp; 符号</div>";

class UILess : public ::testing::Test {
  protected:
    void SetUp() override {
        server.Get("/shop/index.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(KPage, "text/html; charset=utf-8");
        });
        server.Get("/gbk.html", [](const httplib::Request&, httplib::Response& res) {
            // A GBK page that names its character set only in a meta element.
            static const char gbk[] = "<html><head><meta charset=\"gbk\"></head><body><p>"
                                      "\xb6\xa9\xb5\xa5</p></body></html>"; // 订单
            res.set_content(gbk, "text/html");
        });
        server.Get("/stall", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(3000));
            res.set_content("<p>late</p>", "text/html");
        });
        server.Start();
    }

    TSimServer server;
};

} // namespace

TEST_F(UILess, ListsAndTextsOfACompletePage) {
    TUILess loader;
    EXPECT_TRUE(loader.Enabled);
    EXPECT_EQ(loader.SourceCode(), QString());
    int invoked = 0;
    loader.OnInvoke = [&](TObject* Sender, int DispId, int Value) {
        EXPECT_EQ(Sender, &loader);
        EXPECT_EQ(DispId, -5512);
        EXPECT_EQ(Value, 0xF80);
        ++invoked;
    };
    const QString base = server.Origin() + QStringLiteral("/shop/");
    const THtmlElementCollection* all = loader.Go(base + QStringLiteral("index.html"));
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(invoked, 1);
    // html head title script body p b p br img img a a img a a div
    QStringList tags;
    for (int i = 0; i < all->length(); ++i)
        tags << all->item(i).tagName;
    EXPECT_EQ(tags.join(u' '), QStringLiteral("html head title script body p b p br img img a a "
                                              "img a a div"));
    EXPECT_TRUE(loader.SourceCode().startsWith(QStringLiteral("<html><head><title>店铺首页")))
        << loader.SourceCode().toStdString();
    EXPECT_TRUE(loader.SourceCode().endsWith(QStringLiteral("</body></html>")));
    EXPECT_TRUE(loader.SourceCode().contains(
        QStringLiteral("<div id=\"x\" title=\"a&quot;b\">&lt;tag&gt; &amp; 符号</div>")));
    // The script is not run.
    EXPECT_FALSE(loader.SourceCode().contains(QStringLiteral("<a href=\"/scripted\">x</a><p>")));

    QStringList images;
    loader.GetImageList(images);
    EXPECT_EQ(images, QStringList({server.Origin() + QStringLiteral("/img/a.png"),
                                   QStringLiteral("https://cdn.example/b.png"),
                                   base + QStringLiteral("c.png")}));
    QStringList anchors;
    loader.GetAnchorList(anchors);
    EXPECT_EQ(anchors, QStringList({server.Origin() + QStringLiteral("/orders?page=2"),
                                    base + QStringLiteral("detail.html")}));
    // An anchor with an address but no visible text is not a link.
    QStringList links;
    loader.GetLinkList(links);
    EXPECT_EQ(links, QStringList({server.Origin() + QStringLiteral("/orders?page=2")}));

    struct TPart {
        const char* Tag;
        int Index;
        QString Text;
    };
    const QList<TPart> parts = {
        {"p", 0, QStringLiteral("第一段 加粗 文字")},
        {"P", 1, QStringLiteral("second\nline")},
        {"p", 2, QString()}, // index equal to the count
        {"p", -1, QString()},
        {"a", 3, QStringLiteral("空地址")},
        {"title", 0, QStringLiteral("店铺首页")},
        {"script", 0, QString()},
        {"div", 0, QStringLiteral("<tag> & 符号")},
        {"table", 0, QString()},
    };
    for (const TPart& p : parts)
        EXPECT_EQ(loader.GetfilePart(QString::fromLatin1(p.Tag), p.Index), p.Text)
            << p.Tag << " " << p.Index;
}

TEST_F(UILess, CharacterSetFromTheMetaElement) {
    TUILess loader;
    ASSERT_NE(loader.Go(server.Origin() + QStringLiteral("/gbk.html")), nullptr);
    EXPECT_EQ(loader.GetfilePart(QStringLiteral("p"), 0), QStringLiteral("订单"));
}

TEST_F(UILess, NoDocumentWhenThePageDoesNotCome) {
    TUILess loader;
    ASSERT_NE(loader.Go(server.Origin() + QStringLiteral("/shop/index.html")), nullptr);
    // A failed load drops the document of the one before.
    TSimServer gone;
    gone.Start();
    const QString dead = gone.Origin();
    gone.Stop();
    EXPECT_EQ(loader.Go(dead + QStringLiteral("/x")), nullptr);
    EXPECT_EQ(loader.Doc(), nullptr);
    EXPECT_EQ(loader.SourceCode(), QString());
    QStringList images;
    loader.GetImageList(images);
    EXPECT_TRUE(images.isEmpty());

    loader.Timeout = 1000;
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(loader.Go(server.Origin() + QStringLiteral("/stall")), nullptr);
    EXPECT_LT(t.elapsed(), 2900);
}

TEST_F(UILess, HttpGetTextModeThreeGivesTheSource) {
    InstallUILessForHttpGetText();
    QString text;
    HttpGetText(server.Origin() + QStringLiteral("/gbk.html"), QString(), 3, text);
    EXPECT_EQ(text, QStringLiteral("<html><head><meta charset=\"gbk\"></head><body><p>订单</p>"
                                   "</body></html>"));
    const auto reqs = server.RequestsTo(QStringLiteral("/gbk.html"));
    ASSERT_EQ(reqs.size(), 1);
    // Only the page itself is asked for.
    EXPECT_EQ(server.Requests().size(), 1);
}
