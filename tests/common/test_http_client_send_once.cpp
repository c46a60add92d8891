// Requests that buy or ship reach their service at most once: against a
// loopback service that carries a request out and then closes the connection
// without a byte of answer, on a connection the client has already used.
#include "http_client.h"
#include "raw_listener.h"
#include "sim_server.h"

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <httplib.h>

namespace {

// A service with a read ("/read") and an order ("/order") that loses its
// first answer after it has been carried out.
class SendOnce : public ::testing::Test {
  protected:
    void SetUp() override {
        server.Get("/read", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("page", "text/plain");
        });
        server.Post("/order", [this](const httplib::Request&, httplib::Response& res) {
            if (carriedOut++ == 0)
                simulated::LoseAnswer(res);
            res.set_content("ordered", "text/plain");
        });
        server.Post("/moved", [](const httplib::Request&, httplib::Response& res) {
            res.status = 307;
            res.set_header("Location", "/order");
            res.set_content("moved to /order", "text/plain");
        });
        server.Start();
        ASSERT_TRUE(dir.isValid());
        workbook = dir.filePath(QStringLiteral("batch.xls"));
        QFile f(workbook);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("XLS");
    }
    QString Url(const char* Path) const { return server.Origin() + QString::fromLatin1(Path); }

    TSimServer server;
    std::atomic<int> carriedOut{0};
    QTemporaryDir dir;
    QString workbook;
};

} // namespace

TEST_F(SendOnce, LostAnswerOnAKeptConnectionIsNotSentAgain) {
    enum class TBody { Form, Multipart };
    const struct {
        const char* name;
        bool once;
        TBody body;
        int arrivals;
    } cases[] = {
        // A read may be sent again: libcurl does so on a fresh connection
        // when the kept one dies before any answer, a multipart body (read
        // again from its file) as well as a form.
        {"plain form", false, TBody::Form, 2},
        {"plain multipart", false, TBody::Multipart, 2},
        {"once form", true, TBody::Form, 1},
        {"once multipart", true, TBody::Multipart, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        carriedOut = 0;
        server.ClearRequests();
        TNetHTTPClient client;
        ASSERT_EQ(client.Get(Url("/read")).Body, QByteArray("page")); // the kept connection
        client.SendOnce = c.once;
        bool raised = false;
        try {
            THttpResponse r;
            if (c.body == TBody::Form) {
                r = client.Post(Url("/order"), QStringList{QStringLiteral("order=1")});
            } else {
                TMultipartFormData form;
                form.AddFile(QStringLiteral("Filedata"), workbook);
                r = client.Post(Url("/order"), form);
            }
            EXPECT_EQ(r.Body, QByteArray("ordered"));
        } catch (const ENetHTTPClientException& e) {
            raised = true;
            EXPECT_TRUE(e.RequestSent());
        }
        EXPECT_EQ(raised, c.once);
        EXPECT_EQ(carriedOut, c.arrivals);
        EXPECT_EQ(server.RequestsTo(QStringLiteral("/order")).size(), c.arrivals);
        // The client goes on serving reads.
        client.SendOnce = false;
        EXPECT_EQ(client.Get(Url("/read")).Body, QByteArray("page"));
    }
}

TEST_F(SendOnce, EachGoesOnAConnectionOfItsOwnAndReadsKeepTheirs) {
    carriedOut = 1; // answers normally
    TNetHTTPClient client;
    client.Get(Url("/read"));
    client.Get(Url("/read"));
    EXPECT_EQ(server.ConnectionCount(), 1);
    client.SendOnce = true;
    client.Post(Url("/order"), QStringList{QStringLiteral("order=1")});
    client.Post(Url("/order"), QStringList{QStringLiteral("order=2")});
    EXPECT_EQ(server.ConnectionCount(), 3);
}

TEST_F(SendOnce, RedirectThatWouldPostAgainIsReturnedAsItIs) {
    carriedOut = 1;
    TNetHTTPClient client;
    client.SendOnce = true;
    const THttpResponse r = client.Post(Url("/moved"), QStringList{QStringLiteral("order=1")});
    EXPECT_EQ(r.StatusCode, 307);
    EXPECT_TRUE(server.RequestsTo(QStringLiteral("/order")).isEmpty());
    // Without the flag the body follows a 307, as browsers do.
    client.SendOnce = false;
    EXPECT_EQ(client.Post(Url("/moved"), QStringList{QStringLiteral("order=1")}).Body,
              QByteArray("ordered"));
}

// The redirect that is not followed is the last answer: its body goes where
// the last answer's body goes, to the receiver when there is one.
TEST_F(SendOnce, RedirectReturnedAsItIsHandsItsBodyToTheReceiver) {
    TNetHTTPClient client;
    client.SendOnce = true;
    QByteArray received;
    client.OnReceiveBody = [&](TObject*, const char* Data, qint64 Size) {
        received.append(Data, Size);
        return true;
    };
    const THttpResponse r = client.Post(Url("/moved"), QStringList{QStringLiteral("order=1")});
    EXPECT_EQ(r.StatusCode, 307);
    EXPECT_TRUE(r.Body.isEmpty());
    EXPECT_EQ(received, QByteArray("moved to /order"));
    EXPECT_TRUE(server.RequestsTo(QStringLiteral("/order")).isEmpty());
}

TEST_F(SendOnce, FailureTellsWhetherTheRequestCanHaveArrived) {
    TSimServer dropping;
    dropping.Post("/order", [](const httplib::Request&, httplib::Response& res) {
        simulated::AnswerFault(res, TSimFault{200, {}, true, 1});
    });
    dropping.Start();
    // Held for the whole test: a port a stopped server gave back could be
    // taken by another test's listener meanwhile.
    TRefusingPort closed;
    ASSERT_NE(closed.Port(), 0);
    const QString refused = QStringLiteral("http://127.0.0.1:%1/order").arg(closed.Port());
    TRawListener silent;
    ASSERT_NE(silent.Port(), 0);
    const struct {
        const char* name;
        QString url;
        bool sent;
    } cases[] = {
        {"refused connection", refused, false},
        {"answer lost", Url("/order"), true},
        {"answer cut short", dropping.Origin() + QStringLiteral("/order"), true},
        {"no such scheme", QStringLiteral("ftp://127.0.0.1/order"), false},
        // The stall bound ends the secure connection before a byte of the
        // request has left.
        {"handshake never answered",
         QStringLiteral("https://127.0.0.1:%1/order").arg(silent.Port()), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        carriedOut = 0;
        TNetHTTPClient client;
        client.ResponseTimeout = 1000;
        // A request this client sent before does not count for this one.
        ASSERT_EQ(client.Get(Url("/read")).Body, QByteArray("page"));
        client.SendOnce = true;
        try {
            client.Post(c.url, QStringList{QStringLiteral("order=1")});
            ADD_FAILURE() << "answered";
        } catch (const ENetHTTPClientException& e) {
            EXPECT_EQ(e.RequestSent(), c.sent) << e.Reason().toStdString();
        }
    }
}
