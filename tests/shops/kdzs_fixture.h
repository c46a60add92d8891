// TTBShop_KDZS against the simulated shipping-assistant service without a
// web view: shops are put into the store directly with a session cookie.
#pragma once

#include "clock.h"
#include "http_client.h"
#include "kdzs_trades.h"
#include "shipping_assistant.h"
#include "shipping_assistant_sim.h"
#include "stored_shop.h"
#include "test_util.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// Today in these tests: 2026-12-12 10:00 local.
inline const QDateTime KKdzsNow(QDate(2026, 12, 12), QTime(10, 0));

// Two shops of the delivery tests: their Wangwang nicks and Taobao ids.
inline const QString KShopA = QStringLiteral("甲店旺旺");
inline const QString KShopB = QStringLiteral("乙店旺旺");
inline constexpr qint64 KIdA = 5500001;
inline constexpr qint64 KIdB = 5500002;

// A parcel of Trades trades of the shop Id paid yesterday (see Parcel in
// kdzs_trades.h).
inline QList<TKdzsTrade> Parcel(qint64 Id, int First, int Trades) {
    return Parcel(Id, First, Trades, KKdzsNow.addDays(-1));
}

// Once, a delivery result that names the trade Tid alone, shipped.
inline TKdzsFault ResultNamingOnly(const QString& Tid) {
    return {200,
            QStringLiteral("{\"result\":100,\"data\":{\"dataList\":[{\"tid\":\"%1\","
                           "\"status\":3}]}}")
                .arg(Tid)
                .toUtf8(),
            false, 1};
}

// The delivery of a fetched row, as the one-key ship run makes it.
inline TDeliverInfo DeliverOfRow(const TOrderInfo& Row, const QString& Shop) {
    TDeliverInfo k;
    k.ordersn = Row.ordersn;
    k.expname = QStringLiteral("圆通快递");
    k.expnum = QStringLiteral("YT") + Row.ordersn.right(10);
    k.strcode = Shop;
    k.msg = Row.shipment_id;
    return k;
}

class KdzsFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        sim.Start();
        hosts = std::make_unique<TServicesOverride>(sim.HostKeys());
        TClock::SetInstance(&clock);
        mgr = std::make_unique<TTBShop_KDZS>();
        mgr->LoadFromFile(dir.filePath(QStringLiteral("Multishops.db")));
        mgr->WorkDir = dir.filePath(QStringLiteral("tmp"));
        mgr->OnGetResult = [this](TObject* Sender, const TResultInfo& r) {
            EXPECT_EQ(Sender, mgr.get());
            results << r;
        };
    }
    void TearDown() override {
        mgr.reset();
        TClock::SetInstance(nullptr);
        EXPECT_EQ(sim.Rejections(), AllowedRejections);
    }
    // Ends the delivery queue's batch; true when it ended in a transport
    // failure, which reads "网络故障".
    bool EndDeliverRaised() {
        try {
            mgr->EndDeliver();
        } catch (const ENetHTTPClientException& e) {
            EXPECT_EQ(e.Reason(), QStringLiteral("网络故障"));
            return true;
        }
        return false;
    }
    // A shop at the service and in the store with its own session; returns
    // its store index.
    int AddShop(qint64 id, const QString& nick) {
        TKdzsShop s;
        s.TaobaoId = id;
        s.Nick = nick;
        sim.AddShop(s);
        return StoreSignedInShop(*mgr, id, nick, sim.IssueSession());
    }
    QList<TKdzsTrade> Waiting(qint64 shop, int count, int first = 0) {
        QList<TKdzsTrade> list;
        for (int i = first; i < first + count; ++i)
            list << TSimKdzs::MakeTrade(shop, i, KKdzsNow.addDays(-1));
        sim.AddTrades(list);
        return list;
    }
    static TDeliverInfo DeliverOf(const TKdzsTrade& t, const QString& shop,
                                  const QString& courier = QStringLiteral("圆通快递")) {
        TDeliverInfo k;
        k.ordersn = t.Tid;
        k.expname = courier;
        k.expnum = QStringLiteral("YT") + t.Tid.right(10);
        k.strcode = shop;
        k.msg = QStringLiteral("%1,%2,%3").arg(t.TogetherId).arg(t.ReceiverSecret, t.MobileSecret);
        return k;
    }

    TSimKdzs sim;
    std::unique_ptr<TServicesOverride> hosts;
    TFixedClock clock{KKdzsNow};
    QTemporaryDir dir;
    std::unique_ptr<TTBShop_KDZS> mgr;
    QList<TResultInfo> results;
    // Refusals a test provokes on purpose.
    QStringList AllowedRejections;
};
