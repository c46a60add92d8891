// Order fetch of the order-printing service manager against the simulated
// service: 10 pages of 200 waiting shipments fetched and parsed by
// getOrderList, beside curl's command-line tool fetching the same ten pages
// with the same cookies over one connection ("curl URL1 ... URL10"). The
// simulated service behaves as a distant one: each new connection costs
// 50 ms (a TCP and TLS handshake), each answer 10 ms; a client that opens a
// connection per page pays for it. Prints both times and their ratio. Run by
// hand; not a test.
#include "bench_stats.h"
#include "clock.h"
#include "http_client.h"
#include "printing_service_sim.h"
#include "stored_shop.h"
#include "test_util.h"
#include "printing_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr qint64 KShopId = 8801;
constexpr int KRounds = 21;
constexpr int KConnectionDelayMs = 50;
constexpr int KAnswerDelayMs = 10;

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty()) {
        std::fprintf(stderr, "curl's command-line tool is needed (Debian package curl)\n");
        return 1;
    }
    TSimDdPrint sim;
    sim.SetDelays(KConnectionDelayMs, KAnswerDelayMs);
    sim.Start();
    TServicesOverride hosts(sim.HostKeys(), sim.ValueKeys());
    TDdShop shop;
    shop.ShopId = QString::number(KShopId);
    shop.Name = QStringLiteral("基准店");
    sim.AddShop(shop);
    const QDateTime confirm = QDateTime::currentDateTime().addDays(-3);
    QList<TDdShipment> list;
    for (int i = 0; i < 2000; ++i)
        list << TSimDdPrint::MakeShipment(KShopId, i, confirm);
    sim.AddShipments(list);

    const QString token = sim.IssueToken();
    const QString cookie = TPDDShop_DUODUO::AppendAccessToken(sim.SessionCookieText(token));
    QTemporaryDir dir;
    TPDDShop_DUODUO mgr;
    mgr.LoadFromFile(dir.filePath(QStringLiteral("Multishops.db")));
    StoreSignedInShop(mgr, KShopId, shop.Name, cookie);
    const int index = mgr.GetShopIndexByName(shop.Name);

    // The same ten addresses the manager asks for.
    sim.ClearRequests();
    QList<TOrderInfo> ol;
    mgr.getOrderList(index, ol);
    QStringList urls;
    for (const TRecordedRequest& r : sim.Api().RequestsTo(QStringLiteral("/single/shipments/get")))
        urls << sim.ApiOrigin() + r.Path + u'?' + r.Query;
    if (ol.size() != 2000 || urls.size() != 10) {
        std::fprintf(stderr, "unexpected fetch: %lld orders, %lld pages\n",
                     static_cast<long long>(ol.size()), static_cast<long long>(urls.size()));
        return 1;
    }

    // curl: every address with its own output, one connection for all.
    QStringList curlArgs{QStringLiteral("--silent"),
                         QStringLiteral("--show-error"),
                         QStringLiteral("--cookie"),
                         QStringLiteral("express_flag=%1; AccessToken=%1").arg(token),
                         QStringLiteral("--write-out"),
                         QStringLiteral("%{http_code} %{num_connects} %{size_download}\\n")};
    for (const QString& u : urls)
        curlArgs << QStringLiteral("--output") << QStringLiteral("/dev/null") << u;

    std::vector<double> managerMs;
    std::vector<double> curlMs;
    qint64 bytes = 0;
    int curlConnects = 0;
    int managerConnections = 0;
    for (int round = 0; round < KRounds; ++round) {
        QElapsedTimer t;
        t.start();
        QProcess p;
        p.start(curl, curlArgs);
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            std::fprintf(stderr, "curl failed: %s\n", p.readAllStandardError().constData());
            return 1;
        }
        curlMs.push_back(t.nsecsElapsed() / 1e6);
        bytes = 0;
        curlConnects = 0;
        for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() != 3)
                continue;
            if (f[0] != "200") {
                std::fprintf(stderr, "curl got status %s\n", f[0].constData());
                return 1;
            }
            curlConnects += f[1].toInt();
            bytes += f[2].toLongLong();
        }

        sim.Api().ClearRequests();
        t.restart();
        QList<TOrderInfo> orders;
        mgr.getOrderList(index, orders);
        managerMs.push_back(t.nsecsElapsed() / 1e6);
        managerConnections = sim.Api().ConnectionCount();
        if (orders.size() != 2000) {
            std::fprintf(stderr, "unexpected fetch: %lld orders\n",
                         static_cast<long long>(orders.size()));
            return 1;
        }
    }
    const double m = Median(managerMs);
    const double c = Median(curlMs);
    std::printf("order fetch, 10 pages x 200 waiting shipments (%lld bytes), median of %d rounds;\n"
                "the service: %d ms per new connection, %d ms per answer\n",
                static_cast<long long>(bytes), KRounds, KConnectionDelayMs, KAnswerDelayMs);
    std::printf("  getOrderList (fetch and parse):  %8.2f ms over %d connection(s)\n", m,
                managerConnections);
    std::printf("  curl URL1 ... URL10 (transfer):  %8.2f ms over %d connection(s)\n", c,
                curlConnects);
    std::printf("  ratio: %.2fx (aim: at most 1.1x)\n", m / c);
    return 0;
}
