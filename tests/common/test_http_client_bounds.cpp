// What the HTTP client refuses or bounds (schemes, answer size, total time),
// the proxies it takes from the environment and the connections it keeps.
// Every server here is on 127.0.0.1.
#include "http_client.h"
#include "raw_listener.h"
#include "sim_server.h"

#include <QElapsedTimer>
#include <atomic>
#include <QFile>
#include <gtest/gtest.h>
#include <httplib.h>
#include <thread>
#include <zlib.h>

namespace {

// One MiB: the block size GzipBomb feeds in and the unit the memory and size bounds are written
// in.
constexpr qint64 KMiB = 1024 * 1024;

// An environment variable set (or removed, for a null value) for one scope.
class TEnvOverride {
  public:
    // The old state is read before the change, so the destructor can restore the value or unset a
    // variable that had not been set.
    TEnvOverride(const char* Name, const char* Value)
        : FName(Name), FHad(qEnvironmentVariableIsSet(Name)), FOld(qgetenv(Name)) {
        if (Value)
            qputenv(Name, Value);
        else
            qunsetenv(Name);
    }
    ~TEnvOverride() {
        if (FHad)
            qputenv(FName, FOld);
        else
            qunsetenv(FName);
    }

  private:
    // The caller's string, kept as a pointer; it must outlive the override, as the literals used
    // here do.
    const char* FName;
    bool FHad;
    QByteArray FOld;
};

// Zeros packed as one gzip member: a small answer that unpacks to Size bytes.
std::string GzipBomb(qint64 Size) {
    z_stream zs{};
    // WindowBits 31 writes a gzip wrapper, as the answer's Content-Encoding requires.
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
    const std::string zeros(KMiB, '\0');
    std::string out;
    char buf[65536];
    // The same 1 MiB block of zeros is fed until Size is reached, so Size is rounded up to whole
    // MiB. For 256 MiB the block fed at 255 MiB is the 256th and gets Z_FINISH.
    for (qint64 fed = 0; fed < Size; fed += KMiB) {
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        zs.avail_in = static_cast<uInt>(zeros.size());
        const int flush = fed + KMiB >= Size ? Z_FINISH : Z_NO_FLUSH;
        // Output is drained 64 KiB at a time until a call leaves room in the buffer, meaning
        // deflate has nothing more to give for this input yet.
        do {
            zs.next_out = reinterpret_cast<Bytef*>(buf);
            zs.avail_out = sizeof(buf);
            deflate(&zs, flush);
            out.append(buf, sizeof(buf) - zs.avail_out);
        } while (zs.avail_out == 0);
    }
    deflateEnd(&zs);
    return out;
}

// The process's peak resident size since the last ResetPeak, in bytes; -1
// where the system does not tell.
qint64 PeakResident() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

bool ResetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    // Writing "5" to clear_refs resets the kernel's peak resident size; where the file is absent,
    // this returns false and the memory check is skipped.
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

// Gives the exception's reason, or an empty string when the request succeeds, so a caller's
// contains() check then fails; any other exception type passes through.
QString ReasonOf(const std::function<void()>& Request) {
    try {
        Request();
    } catch (const ENetHTTPClientException& e) {
        return e.Reason();
    }
    return {};
}

// The failure a request raised; nf_Other also when it raised nothing, which
// the caller's expectation then reports.
TNetFailure FailureOf(const std::function<void()>& Request) {
    try {
        Request();
        // ADD_FAILURE records the failure without leaving the function, so nf_Other is still
        // returned.
        ADD_FAILURE() << "no failure raised";
    } catch (const ENetHTTPClientException& e) {
        return e.Failure();
    }
    return nf_Other;
}

} // namespace

TEST(HttpClientSchemes, OnlyHttpAndHttpsForTheFirstAddressAndEveryHop) {
    TRawListener other;
    ASSERT_GT(other.Port(), 0);
    const std::string gopher = "gopher://127.0.0.1:" + std::to_string(other.Port()) + "/1x";
    const std::string dict = "dict://127.0.0.1:" + std::to_string(other.Port()) + "/d:word";
    TSimServer server;
    // Each handler captures its status and target by value, so every route keeps its own target
    // after this lambda returns.
    auto redirect = [](int Status, std::string To) {
        return [Status, To](const httplib::Request&, httplib::Response& res) {
            res.status = Status;
            res.set_header("Location", To);
        };
    };
    // The cases cover a non-http URL given directly, redirects to one from GET with 301 and 302,
    // from POST with 307, and /twice, whose first hop is allowed and whose second is not.
    server.Get("/file", redirect(302, "file:///etc/hostname"));
    server.Get("/gopher", redirect(302, gopher));
    server.Get("/dict", redirect(301, dict));
    server.Post("/post", redirect(307, gopher));
    server.Get("/twice", redirect(302, "/file"));
    server.Start();

    struct Case {
        QString url;
        bool post;
    } cases[] = {
        {server.Origin() + QStringLiteral("/file"), false},
        {server.Origin() + QStringLiteral("/gopher"), false},
        {server.Origin() + QStringLiteral("/dict"), false},
        {server.Origin() + QStringLiteral("/post"), true},
        {server.Origin() + QStringLiteral("/twice"), false},
        {QStringLiteral("file:///etc/hostname"), false},
        {QString::fromStdString(gopher), false},
        {QString::fromStdString(dict), true},
    };
    for (const Case& c : cases) {
        TNetHTTPClient client;
        const QString reason = ReasonOf([&] {
            const THttpResponse r =
                c.post ? client.Post(c.url, QStringList{"secret=1"}) : client.Get(c.url);
            ADD_FAILURE() << "answered " << r.StatusCode << ": " << r.Body.left(80).toStdString();
        });
        // The reason must mention the scheme, so a refusal for some other cause does not pass.
        EXPECT_TRUE(reason.contains(QLatin1String("scheme")))
            << c.url.toStdString() << ": " << reason.toStdString();
    }
    // The listener stands at the gopher and dict port; it must never have been contacted, which
    // shows that no byte went to it.
    EXPECT_FALSE(other.Contacted());
}

TEST(HttpClientBounds, BodyBeyondTheLimitRaisesWithBoundedMemory) {
    // 256 MiB of zeros, packed; both this and the 100 MiB plain body exceed the default limit the
    // reason text names.
    const std::string bomb = GzipBomb(256 * KMiB);
    TSimServer server;
    server.Get("/big", [](const httplib::Request&, httplib::Response& res) {
        // 100 MiB, sent in pieces.
        res.set_content_provider(100 * KMiB, "application/octet-stream",
                                 [](size_t Offset, size_t Length, httplib::DataSink& Sink) {
                                     // Every byte is the same, so Offset is not needed; each call
                                     // writes at most 1 MiB.
                                     static const std::string piece(KMiB, 'x');
                                     (void)Offset;
                                     return Sink.write(piece.data(),
                                                       std::min<size_t>(Length, piece.size()));
                                 });
    });
    server.Get("/bomb", [&bomb](const httplib::Request&, httplib::Response& res) {
        res.set_header("Content-Encoding", "gzip");
        res.set_content(bomb, "application/json");
    });
    server.Get("/limit", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(1000, 'y'), "text/plain");
    });
    server.Start();

    for (const char* path : {"/big", "/bomb"}) {
        const bool measured = ResetPeak();
        const qint64 before = PeakResident();
        TNetHTTPClient client;
        const QString reason =
            ReasonOf([&] { client.Get(server.Origin() + QString::fromLatin1(path)); });
        // Each path is requested twice, once for the reason text and once for the failure kind.
        EXPECT_TRUE(reason.contains(QLatin1String("larger than 64 MiB"))) << reason.toStdString();
        EXPECT_EQ(FailureOf([&] { client.Get(server.Origin() + QString::fromLatin1(path)); }),
                  nf_TooLarge);
        // Memory is checked only where the peak could be reset and read; the 160 MiB bound is
        // below the 256 MiB the bomb unpacks to.
        if (measured && before > 0) {
            EXPECT_LT(PeakResident() - before, 160 * KMiB) << path;
        }
    }

    // The limit is the client's: an answer of exactly the limit passes.
    TNetHTTPClient exact;
    // The limit is inclusive: 1000 bytes pass at 1000 and fail at 999.
    exact.MaxContentLength = 1000;
    EXPECT_EQ(exact.Get(server.Origin() + QStringLiteral("/limit")).Body.size(), 1000);
    exact.MaxContentLength = 999;
    EXPECT_THROW(exact.Get(server.Origin() + QStringLiteral("/limit")), ENetHTTPClientException);
}

TEST(HttpClientBounds, TricklingServerEndsWithinTheTotalTime) {
    TSimServer server;
    server.Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
        // One byte every 100 ms, for at most ten seconds.
        res.set_chunked_content_provider("text/plain", [](size_t Offset, httplib::DataSink& Sink) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (Offset >= 100) {
                Sink.done();
                return true;
            }
            return Sink.write("x", 1);
        });
    });
    server.Start();
    TNetHTTPClient client;
    // The whole answer would take about 10 s at 100 ms a byte, against a total of 1000 ms; the
    // 3000 ms bound leaves slack for ending the request.
    client.TotalTimeout = 1000;
    QElapsedTimer t;
    t.start();
    const QString reason =
        ReasonOf([&] { client.Get(server.Origin() + QStringLiteral("/trickle")); });
    EXPECT_LT(t.elapsed(), 3000);
    // The reason states the TotalTimeout of 1000 ms in seconds.
    EXPECT_EQ(reason, QStringLiteral("No complete answer within 1 s"));
    EXPECT_EQ(FailureOf([&] { client.Get(server.Origin() + QStringLiteral("/trickle")); }),
              nf_TotalTime);
}

// A download has no bound on the whole, only on a pause: a steady answer
// that takes longer than the stall time arrives, one that stops is ended.
TEST(HttpClientBounds, StallTimeWithoutTotalTime) {
    // Lets the /pause handler leave its wait loop once the test is done, instead of holding the
    // connection for up to 4 s (80 × 50 ms).
    std::atomic<bool> finished{false};
    TSimServer server;
    server.Get("/steady", [](const httplib::Request&, httplib::Response& res) {
        // A byte every 150 ms, 2.25 s in all (a type httplib does not
        // compress: its compressor would hold the bytes back).
        res.set_chunked_content_provider(
            "application/octet-stream", [](size_t Offset, httplib::DataSink& Sink) {
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                if (Offset >= 15) {
                    Sink.done();
                    return true;
                }
                return Sink.write("x", 1);
            });
    });
    server.Get("/pause", [&finished](const httplib::Request&, httplib::Response& res) {
        // Half of what is promised, then nothing for up to 4 s.
        res.set_content_provider(20, "application/octet-stream",
                                 [&finished](size_t Offset, size_t, httplib::DataSink& Sink) {
                                     if (Offset == 0)
                                         return Sink.write("0123456789", 10);
                                     for (int i = 0; i < 80 && !finished; ++i)
                                         std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                     return false;
                                 });
    });
    server.Start();
    TNetHTTPClient client;
    // No total bound here; each gap of 150 ms in /steady is under the 1000 ms ResponseTimeout, so
    // the whole answer arrives even though it takes longer than that.
    client.TotalTimeout = 0;
    client.ResponseTimeout = 1000;
    EXPECT_EQ(client.Get(server.Origin() + QStringLiteral("/steady")).Body, QByteArray(15, 'x'));

    QElapsedTimer t;
    t.start();
    // Ten of the twenty promised bytes arrive, then silence, so the 1000 ms pause limit ends the
    // request well before the handler's 4 s, inside the 3500 ms bound.
    EXPECT_EQ(FailureOf([&] { client.Get(server.Origin() + QStringLiteral("/pause")); }),
              nf_Stalled);
    EXPECT_LT(t.elapsed(), 3500);
    // Releases the /pause handler so the server can stop.
    finished = true;
}

// A body handed to a receiver instead of memory: only the last answer's,
// under the same bound; a receiver that refuses ends the transfer.
TEST(HttpClientBounds, BodyHandedToAReceiver) {
    const QByteArray file(3000, 'f');
    TSimServer server;
    server.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", "/file");
        res.set_content("moved to /file", "text/plain");
    });
    server.Get("/file", [&file](const httplib::Request&, httplib::Response& res) {
        res.set_content(file.toStdString(), "application/octet-stream");
    });
    server.Start();

    TNetHTTPClient client;
    QByteArray received;
    bool take = true;
    // The receiver gets the sending client, appends each piece, and its return value decides
    // whether the transfer goes on.
    client.OnReceiveBody = [&](TObject* Sender, const char* Data, qint64 Size) {
        EXPECT_EQ(Sender, &client);
        received.append(Data, Size);
        return take;
    };
    const THttpResponse r = client.Get(server.Origin() + QStringLiteral("/moved"));
    EXPECT_EQ(r.StatusCode, 200);
    // The body went to the receiver, so the response holds none, and the received bytes are only
    // those of /file, not the redirect's "moved to /file".
    EXPECT_TRUE(r.Body.isEmpty());
    EXPECT_EQ(received, file);

    received.clear();
    client.MaxContentLength = 2999;
    EXPECT_EQ(FailureOf([&] { client.Get(server.Origin() + QStringLiteral("/file")); }),
              nf_TooLarge);
    // The limit holds for a receiver too: it got at most 2999 bytes before the request failed.
    EXPECT_LE(received.size(), 2999);

    client.MaxContentLength = 3000;
    // A receiver that returns false ends the transfer, which is reported as nf_Other.
    take = false;
    EXPECT_EQ(FailureOf([&] { client.Get(server.Origin() + QStringLiteral("/file")); }), nf_Other);
}

TEST(HttpClientProxy, EnvironmentProxyServesOtherHostsNeverTheLoopback) {
    TSimServer proxy;
    // ".*" is a pattern that matches any path, so the proxy answers whatever is asked of it.
    proxy.Get(".*", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("via proxy", "text/plain");
    });
    proxy.Start();
    TSimServer direct;
    direct.Get("/page", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("direct", "text/plain");
    });
    direct.Start();

    const QByteArray proxyUrl = proxy.Origin().toLatin1();
    TEnvOverride http("http_proxy", proxyUrl.constData());
    // Removing both spellings of no_proxy and all_proxy leaves http_proxy as the only proxy
    // setting for this scope.
    TEnvOverride noProxy("no_proxy", nullptr);
    TEnvOverride noProxyUpper("NO_PROXY", nullptr);
    TEnvOverride all("ALL_PROXY", nullptr);
    TEnvOverride allLower("all_proxy", nullptr);

    TNetHTTPClient client;
    // A name that resolves nowhere: only the proxy can answer for it.
    EXPECT_EQ(client.Get(QStringLiteral("http://shop.invalid/orders?page=1")).Body,
              QByteArray("via proxy"));
    ASSERT_EQ(proxy.Requests().size(), 1);
    // The proxy sees the target's host in the Host header, not its own.
    EXPECT_EQ(proxy.Requests()[0].Header(QStringLiteral("Host")), QStringLiteral("shop.invalid"));

    // The loopback is reached directly: 127.0.0.1 answers itself, and
    // 127.0.0.2, where nothing listens, is refused rather than proxied.
    TNetHTTPClient local;
    EXPECT_EQ(local.Get(direct.Origin() + QStringLiteral("/page")).Body, QByteArray("direct"));
    EXPECT_THROW(local.Get(QStringLiteral("http://127.0.0.2:%1/page").arg(direct.Port())),
                 ENetHTTPClientException);
    // The proxy still has only its first request, so neither loopback address was sent through it.
    EXPECT_EQ(proxy.Requests().size(), 1);
}

// ConnectionCount counts the connections the server accepted.
TEST(HttpClientConnections, OneClientKeepsOneConnectionForItsRequests) {
    TSimServer server;
    server.Get("/page", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("page", "text/plain");
    });
    server.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", "/page");
    });
    server.Post("/form", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.body, "text/plain");
    });
    server.Start();
    const QString origin = server.Origin();

    {
        TNetHTTPClient client;
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(client.Get(origin + QStringLiteral("/page?n=%1").arg(i)).Body,
                      QByteArray("page"));
        EXPECT_EQ(server.Requests().size(), 10);
        // Ten requests on one connection show the client reuses it between requests.
        EXPECT_EQ(server.ConnectionCount(), 1);
    }

    // Redirect hops and posts ride the same connection.
    server.ClearRequests();
    {
        TNetHTTPClient client;
        EXPECT_EQ(client.Get(origin + QStringLiteral("/moved")).Body, QByteArray("page"));
        EXPECT_EQ(client.Post(origin + QStringLiteral("/form"), QStringList{"a=1"}).Body,
                  QByteArray("a=1"));
        EXPECT_EQ(client.Get(origin + QStringLiteral("/moved")).Body, QByteArray("page"));
        // The five requests are /moved, /page, /form, /moved and /page again: both redirects need
        // two requests each.
        EXPECT_EQ(server.Requests().size(), 5);
        EXPECT_EQ(server.ConnectionCount(), 1);
    }

    // One client per operation: another client has connections of its own.
    server.ClearRequests();
    TNetHTTPClient a;
    TNetHTTPClient b;
    a.Get(origin + QStringLiteral("/page"));
    b.Get(origin + QStringLiteral("/page"));
    a.Get(origin + QStringLiteral("/page"));
    // Two clients, two connections: a's second request reuses its first connection, and b never
    // shares it.
    EXPECT_EQ(server.ConnectionCount(), 2);
}
