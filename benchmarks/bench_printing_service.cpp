// Order fetch of the order-printing service manager against the simulated
// service: 10 pages of 200 waiting shipments fetched and parsed by
// getOrderList, beside a plain HTTP client transferring the same ten pages.
// Prints both times and their ratio. Run by hand; not a test.
#include "clock.h"
#include "http_client.h"
#include "printing_service_sim.h"
#include "test_util.h"
#include "printing_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr qint64 KShopId = 8801;
constexpr int KRounds = 41;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TSimDdPrint sim;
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
    TShopInfo info;
    info.ID = KShopId;
    info.Name = shop.Name;
    info.Cookie = cookie;
    info.Enabled = true;
    info.Selected = true;
    mgr.ShopDB()->AddShop(info);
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

    std::vector<double> managerMs;
    std::vector<double> plainMs;
    qint64 bytes = 0;
    for (int round = 0; round < KRounds; ++round) {
        QElapsedTimer t;
        t.start();
        {
            TNetHTTPClient plain;
            plain.CookieManager()->AddServerCookie(QStringLiteral("express_flag=") + token,
                                                   QUrl(sim.WebOrigin()));
            plain.CookieManager()->AddServerCookie(QStringLiteral("AccessToken=") + token,
                                                   QUrl(sim.WebOrigin()));
            bytes = 0;
            for (const QString& u : urls)
                bytes += plain.Get(u).Body.size();
        }
        plainMs.push_back(t.nsecsElapsed() / 1e6);

        t.restart();
        QList<TOrderInfo> orders;
        mgr.getOrderList(index, orders);
        managerMs.push_back(t.nsecsElapsed() / 1e6);
    }
    const double m = Median(managerMs);
    const double p = Median(plainMs);
    std::printf("order fetch, 10 pages x 200 waiting shipments (%lld bytes), median of %d rounds\n",
                static_cast<long long>(bytes), KRounds);
    std::printf("  getOrderList (fetch and parse): %8.2f ms\n", m);
    std::printf("  plain HTTP client (transfer):   %8.2f ms\n", p);
    std::printf("  ratio: %.2fx (aim: at most 1.3x)\n", m / p);
    return 0;
}
