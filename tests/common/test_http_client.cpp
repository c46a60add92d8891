/*
 * Tests the HTTP client against a local simulated server whose routes the fixture registers and
 * starts anew for every test. Each test builds its own TNetHTTPClient, requests a route through
 * Url, and checks two things: the response, and what the server recorded (method, headers,
 * cookies, uploaded files) through RequestsTo. The static form encoders and TCookieManager are
 * tested alone, without a server. Field encoding from bytes is checked against the line encoder,
 * so both must produce the same bytes for every name and value tried.
 */
#include "http_client.h"
#include "text_codec.h"
#include "sim_server.h"
#include "test_util.h"

#include <QTemporaryDir>
#include <QFile>
#include <gtest/gtest.h>
#include <httplib.h>
#include <thread>
#include <zlib.h>

namespace {

// Data compressed as one gzip member (WindowBits 31) or one zlib stream (15).
std::string Compressed(const QByteArray& Data, int WindowBits) {
    z_stream zs{};
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, WindowBits, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the largest output this input can need, so one deflate call with Z_FINISH
    // ends the stream, and the string is then cut to total_out.
    std::string out(deflateBound(&zs, static_cast<uLong>(Data.size())), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.constData()));
    zs.avail_in = static_cast<uInt>(Data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// Each test gets a fresh server with the same routes; Url joins the server's origin with a path.
class HttpClient : public ::testing::Test {
  protected:
    void SetUp() override {
        // A long ASCII run ending in multibyte characters checks that the whole body is decoded as
        // UTF-8 and none of it is lost.
        server.Get("/text", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(2000, 'z') + "中文", "text/plain; charset=utf-8");
        });
        server.Get("/gzip", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Content-Encoding", "gzip");
            res.set_content(Compressed(QStringLiteral("压缩的答案").toUtf8().repeated(50), 31),
                            "application/json; charset=utf-8");
        });
        server.Get("/deflate", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Content-Encoding", "deflate");
            res.set_content(Compressed(QByteArray("deflated ").repeated(50), 15), "text/plain");
        });
        server.Get("/gbk", [](const httplib::Request&, httplib::Response& res) {
            const QByteArray gbk = EncodeText(QStringLiteral("快递单号"), QStringLiteral("GBK"));
            res.set_content(gbk.toStdString(), "application/json; charset=GBK");
        });
        // The cookie is set on the redirect itself, so the recorded request to /landing shows
        // whether the client kept it while following.
        server.Get("/setcookie", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "sess=abc; Path=/; HttpOnly");
            res.status = 302;
            res.set_header("Location", "/landing");
        });
        server.Get("/landing", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("landed", "text/plain");
        });
        // A 303 answer to a POST; the recorded follow-up to /landing shows which method the client
        // switched to.
        server.Post("/form", [](const httplib::Request&, httplib::Response& res) {
            res.status = 303;
            res.set_header("Location", "/landing");
        });
        // Returns the request body with status 201, so tests see both exactly what was sent and a
        // success code other than 200.
        server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.status = 201;
            res.set_content(req.body, "text/plain");
        });
        server.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
            res.set_content("late", "text/plain");
        });
        server.Start();
    }
    QString Url(const char* path) const { return server.Origin() + QString::fromLatin1(path); }
    TSimServer server;
};

} // namespace

// The rows show blanks as "+", non-ASCII text as percent-escaped UTF-8 bytes, lines with an empty
// name dropped, only the first "=" splitting name from value (so "k=v=w" gives "k=v%3Dw"), an
// empty value kept, and "&", "%", "+" and "/" escaped.
TEST(HttpForm, EncodesLinesInOrder) {
    struct Case {
        QStringList lines;
        QByteArray body;
    } cases[] = {
        {{"a=1", "b=x y"}, "a=1&b=x+y"},
        {{"name=礼品"}, "name=%E7%A4%BC%E5%93%81"},
        {{"=skipped", "k=v=w", "e="}, "k=v%3Dw&e="},
        // A line without "=" is no name=value pair.
        {{"bare", "a=1", "also bare"}, "a=1"},
        {{"p=a&b", "q=%+/"}, "p=a%26b&q=%25%2B%2F"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TNetHTTPClient::EncodeForm(c.lines), c.body) << c.lines.join('|').toStdString();
}

// A value handed over as UTF-8 bytes goes exactly as the line of its text
// would; bytes that are not UTF-8, and a leading byte-order mark, go as the
// text they decode to, and a field without a name is left out.
TEST(HttpForm, FieldFromBytesAsTheLineOfItsText) {
    // Malformed byte sequences and byte-order marks are included; the expected side passes them
    // through QString::fromUtf8, so that call defines the outcome. The last value is split into
    // two literals because a hex escape takes every following hex digit, and "b" would otherwise
    // join the escape before it.
    const QByteArray values[] = {
        "",
        "[{\"togetherId\":1234,\"tids\":\"1234\"}]",
        "礼品 x+y&z=1%",
        "\xFF\xC3(",
        "杯\xE6\x9D",
        "\xEF\xBB\xBF[1]",
        "a\xEF\xBB\xBF"
        "b",
    };
    // The second name holds "=", which the line encoder splits at as it does any line, and the
    // null name gives a line starting with "=", which the line encoder drops, so the field must be
    // dropped too.
    const QString names[] = {QStringLiteral("togetherIds"), QStringLiteral("名 a=b"), QString()};
    for (const QString& name : names) {
        for (const QByteArray& v : values) {
            EXPECT_EQ(TNetHTTPClient::EncodeFormField(name, v),
                      TNetHTTPClient::EncodeForm({name + u'=' + QString::fromUtf8(v)}))
                << name.toStdString() << " " << v.toHex().constData();
        }
    }
}

TEST_F(HttpClient, SendsHeadersAndDecodesCompressedUtf8Body) {
    TNetHTTPClient client;
    // The leading space checks how the header is sent; the comment below explains why the server
    // sees it trimmed.
    client.UserAgent = QStringLiteral(" Mozilla/5.0 (Windows NT 10.0)");
    client.AcceptEncoding = QStringLiteral("gzip, deflate, br");
    client.SetCustomHeader(QStringLiteral("Origin"), QStringLiteral("https://origin.test"));
    int calls = 0;
    client.OnReceiveData = [&](TObject*, qint64, qint64, bool&) { ++calls; };
    const THttpResponse r = client.Get(Url("/text"));
    EXPECT_EQ(r.StatusCode, 200);
    EXPECT_EQ(r.ContentAsString(), QString(2000, u'z') + QStringLiteral("中文"));
    EXPECT_GT(calls, 0);
    // QList::value gives a default-constructed record when nothing was recorded, so a missing
    // request fails the header checks instead of crashing.
    const TRecordedRequest sent = server.RequestsTo(QStringLiteral("/text")).value(0);
    // Header parsers drop the blank after the colon, so the server sees the
    // text without its leading space whatever was sent.
    EXPECT_EQ(sent.Header(QStringLiteral("User-Agent")),
              QStringLiteral("Mozilla/5.0 (Windows NT 10.0)"));
    EXPECT_EQ(sent.Header(QStringLiteral("Origin")), QStringLiteral("https://origin.test"));
    EXPECT_EQ(sent.Header(QStringLiteral("Accept-Encoding")), QStringLiteral("gzip, deflate, br"));
}

// The gzip answer is checked as decoded text and the deflate answer as raw bytes; the second
// client advertises no encodings and must still unpack.
TEST_F(HttpClient, UnpacksCompressedBodies) {
    TNetHTTPClient client;
    client.AcceptEncoding = QStringLiteral("gzip, deflate, br");
    EXPECT_EQ(client.Get(Url("/gzip")).ContentAsString(),
              QStringLiteral("压缩的答案").repeated(50));
    EXPECT_EQ(client.Get(Url("/deflate")).Body, QByteArray("deflated ").repeated(50));
    TNetHTTPClient plain; // nothing advertised: still unpacked
    EXPECT_EQ(plain.Get(Url("/deflate")).Body, QByteArray("deflated ").repeated(50));
}

// The body is GBK bytes, and only the charset parameter of the content type tells the client how
// to decode them.
TEST_F(HttpClient, DecodesGbkByCharset) {
    TNetHTTPClient client;
    EXPECT_EQ(client.Get(Url("/gbk")).ContentAsString(), QStringLiteral("快递单号"));
}

// The cookie set on the 302 must go with the hop to /landing; with HandleRedirects false the 302
// itself comes back as the response.
TEST_F(HttpClient, FollowsRedirectsKeepingCookiesSetOnTheWay) {
    TNetHTTPClient client;
    const THttpResponse r = client.Get(Url("/setcookie"));
    EXPECT_EQ(r.StatusCode, 200);
    EXPECT_EQ(r.ContentAsString(), QStringLiteral("landed"));
    EXPECT_EQ(server.RequestsTo(QStringLiteral("/landing")).value(0).Cookie(QStringLiteral("sess")),
              QStringLiteral("abc"));

    TNetHTTPClient noFollow;
    noFollow.HandleRedirects = false;
    EXPECT_EQ(noFollow.Get(Url("/setcookie")).StatusCode, 302);
}

// The original request must stay a form POST, and the hop after the 303 must be a GET.
TEST_F(HttpClient, PostFormBecomesGetAfterSeeOther) {
    TNetHTTPClient client;
    const THttpResponse r = client.Post(Url("/form"), QStringList{QStringLiteral("a=1")});
    EXPECT_EQ(r.ContentAsString(), QStringLiteral("landed"));
    const auto sent = server.RequestsTo(QStringLiteral("/form")).value(0);
    EXPECT_EQ(sent.Method, QStringLiteral("POST"));
    EXPECT_EQ(sent.Header(QStringLiteral("Content-Type")),
              QStringLiteral("application/x-www-form-urlencoded"));
    EXPECT_EQ(server.RequestsTo(QStringLiteral("/landing")).value(0).Method, QStringLiteral("GET"));
}

TEST_F(HttpClient, PostsJsonAndMultipartFile) {
    TNetHTTPClient client;
    // PostJson sends the text as the body with an application/json content type, and /echo returns
    // it with status 201.
    const THttpResponse r = client.PostJson(Url("/echo"), QStringLiteral("{\"k\":\"值\"}"));
    EXPECT_EQ(r.StatusCode, 201);
    EXPECT_EQ(r.ContentAsString(), QStringLiteral("{\"k\":\"值\"}"));
    EXPECT_EQ(
        server.RequestsTo(QStringLiteral("/echo")).value(0).Header(QStringLiteral("Content-Type")),
        QStringLiteral("application/json"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("deliver.xls"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("XLSDATA");
    f.close();
    TMultipartFormData form;
    form.AddFile(QStringLiteral("file"), path, QStringLiteral("application/vnd.ms-excel"));
    client.Post(Url("/echo"), form);
    // This is the second request to /echo, after the JSON one, so it is read at index 1.
    const TRecordedRequest sent = server.RequestsTo(QStringLiteral("/echo")).value(1);
    EXPECT_TRUE(sent.Header(QStringLiteral("Content-Type"))
                    .startsWith(QLatin1String("multipart/form-data")));
    ASSERT_EQ(sent.Files.size(), 1);
    EXPECT_EQ(sent.Files[0].Name, QStringLiteral("file"));
    EXPECT_EQ(sent.Files[0].FileName, QStringLiteral("deliver.xls"));
    EXPECT_EQ(sent.Files[0].ContentType, QStringLiteral("application/vnd.ms-excel"));
    EXPECT_EQ(sent.Files[0].Content, QByteArray("XLSDATA"));
}

// Two kinds of failure must both surface as ENetHTTPClientException: a refused connection, where
// the port is read before the server stops, and an answer that takes 2500 ms against a 1000 ms
// ResponseTimeout.
TEST_F(HttpClient, TransportFailuresRaiseOneExceptionType) {
    TNetHTTPClient refused;
    const int port = server.Port();
    server.Stop();
    EXPECT_THROW(refused.Get(QStringLiteral("http://127.0.0.1:%1/text").arg(port)),
                 ENetHTTPClientException);

    TSimServer slow;
    slow.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        res.set_content("late", "text/plain");
    });
    slow.Start();
    TNetHTTPClient client;
    client.ResponseTimeout = 1000;
    try {
        client.Get(slow.Origin() + QStringLiteral("/slow"));
        FAIL() << "no time-out";
    } catch (const ENetHTTPClientException& e) {
        EXPECT_FALSE(e.Reason().isEmpty());
    }
}

// Names match without regard to case, so "A=2" replaces "a=1", and the nameless cookie is kept,
// which makes three; it never appears in a header, and the Secure cookie goes only to an https
// address. The Max-Age=0 line then removes A=2.
TEST(CookieManager, ReplacesSameNameDomainPathAndDropsExpired) {
    TCookieManager m;
    const QUrl url(QStringLiteral("http://shop.test/a"));
    m.AddServerCookie(QStringLiteral("a=1"), url);
    m.AddServerCookie(QStringLiteral("A=2"), url); // same name without regard to case
    m.AddServerCookie(QStringLiteral("b=3; Secure"), url);
    m.AddServerCookie(QStringLiteral("=nameless"), url);
    ASSERT_EQ(m.Cookies().size(), 3);
    EXPECT_EQ(m.CookieHeader(url), QStringLiteral("A=2"));
    EXPECT_EQ(m.CookieHeader(QUrl(QStringLiteral("https://other.test/"))),
              QStringLiteral("A=2; b=3"));
    m.AddServerCookie(QStringLiteral("a=gone; Max-Age=0"), url);
    EXPECT_EQ(m.CookieHeader(QUrl(QStringLiteral("https://x/"))), QStringLiteral("b=3"));
}
