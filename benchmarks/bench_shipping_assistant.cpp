// Trade fetch of the shipping-assistant manager against the simulated
// service: 2,000 waiting trades fetched (print settings, query, detail) and
// parsed by getOrderList, beside a plain HTTP client sending the same three
// requests and only transferring the answers, the two measured in turns
// after a few rounds of warming up. Prints both times and their ratio. Run
// by hand; not a test.
#include "bench_stats.h"
#include "clock.h"
#include "http_client.h"
#include "shipping_assistant.h"
#include "shipping_assistant_sim.h"
#include "stored_shop.h"
#include "test_util.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr qint64 KShopId = 7700001;
constexpr int KTrades = 2000;
constexpr int KWarmup = 3;
constexpr int KRounds = 41;

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TSimKdzs sim;
    sim.Start();
    TServicesOverride hosts(sim.HostKeys());
    TKdzsShop shop;
    shop.TaobaoId = KShopId;
    shop.Nick = QStringLiteral("基准淘宝店");
    sim.AddShop(shop);
    const QDateTime paid = QDateTime::currentDateTime().addDays(-3);
    QList<TKdzsTrade> trades;
    for (int i = 0; i < KTrades; ++i)
        trades << TSimKdzs::MakeTrade(KShopId, i, paid);
    sim.AddTrades(trades);

    QTemporaryDir dir;
    TTBShop_KDZS mgr;
    mgr.LoadFromFile(dir.filePath(QStringLiteral("Multishops.db")));
    const int index = StoreSignedInShop(mgr, KShopId, shop.Nick, sim.IssueSession());

    // The three requests the manager sends, replayed as they arrived.
    sim.ClearRequests();
    QList<TOrderInfo> ol;
    mgr.getOrderList(index, ol);
    const QList<TRecordedRequest> sent = sim.Api().Requests();
    if (ol.size() != KTrades || sent.size() != 3 || !sim.Rejections().isEmpty()) {
        std::fprintf(stderr, "unexpected fetch: %lld orders, %lld requests\n",
                     static_cast<long long>(ol.size()), static_cast<long long>(sent.size()));
        return 1;
    }

    std::vector<double> managerMs;
    std::vector<double> plainMs;
    qint64 bytes = 0;
    const auto plainFetch = [&] {
        TNetHTTPClient plain;
        plain.AllowCookies = false;
        bytes = 0;
        for (const TRecordedRequest& r : sent) {
            QString type;
            for (const auto& h : r.Headers) {
                const QString name = h.first.toLower();
                if (name == u"content-type")
                    type = h.second;
                else if (name == u"user-agent")
                    plain.UserAgent = h.second;
                else if (name != u"host" && name != u"content-length")
                    plain.SetCustomHeader(h.first, h.second);
            }
            bytes +=
                plain.Execute(QStringLiteral("POST"), sim.Api().Origin() + r.Path, r.Body, type)
                    .Body.size();
        }
        return true;
    };
    // The fetched records are freed after each round, untimed.
    QList<TOrderInfo> orders;
    const auto managerFetch = [&] {
        mgr.getOrderList(index, orders);
        if (orders.size() != KTrades) {
            std::fprintf(stderr, "a round fetched %lld orders\n",
                         static_cast<long long>(orders.size()));
            return false;
        }
        return true;
    };
    if (!TimeInTurns(
            KWarmup, KRounds, managerFetch, plainFetch, [&] { orders.clear(); }, managerMs,
            plainMs))
        return 1;
    if (!sim.Rejections().isEmpty()) {
        std::fprintf(stderr, "refused: %s\n", qPrintable(sim.Rejections().join(u'\n')));
        return 1;
    }
    const double m = Median(managerMs);
    const double p = Median(plainMs);
    const std::vector<double> ratios = RoundRatios(managerMs, plainMs);
    std::printf("trade fetch, %d waiting trades, 3 requests (%lld bytes), median of %d rounds "
                "in turns after %d to warm up\n",
                KTrades, static_cast<long long>(bytes), KRounds, KWarmup);
    std::printf("  getOrderList (fetch and parse): %8.2f ms\n", m);
    std::printf("  plain HTTP client (transfer):   %8.2f ms\n", p);
    std::printf("  ratio of the rounds: median %.2fx, middle half %.2fx to %.2fx\n",
                Percentile(ratios, 0.5), Percentile(ratios, 0.25), Percentile(ratios, 0.75));
    std::printf("  ratio: %.2fx (aim: at most 1.2x)\n", m / p);
    return 0;
}
