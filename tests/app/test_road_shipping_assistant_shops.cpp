// One Taobao shop stored under two names, on the simulated services with
// the real shipping-assistant platform and the seller's clicks through the
// window system: the seller changed the shop's nick and signed in again,
// so the store keeps the old name beside the new one, both with the shop's
// Taobao id and the account's sign-in.
#include "kdzs_trades.h"
#include "seller_input.h"
#include "shipping_assistant_road.h"

namespace {

// Both names list the shop's waiting package; the seller ticks every row
// and presses 一键发货. The package must get one parcel, and each row the
// outcome of its own delivery.
//
// Disabled: the fetch lists the package once under each name, and the run
// buys a parcel for each row: two parcels for one package (the ledger keeps
// orders by shop name and number, so the second row is another order to
// it). The old name's row goes into a batch of its own under that name,
// which the service refuses; the new name's batch ships the package, and
// its outcome, reported by the order's number alone, reaches the first row
// with that number, the old name's: the new name's row keeps reading
// "等待发货...".
TEST_F(RoadOnTheShippingAssistant, DISABLED_ShopStoredUnderTwoNamesGetsOneParcelPerPackage) {
    const QString cookie = kdzs.IssueSession();
    TKdzsShop shop;
    shop.TaobaoId = 6600001;
    shop.Nick = QStringLiteral("淘宝新店名");
    shop.Senders.append({70, QStringLiteral("浙江省"), QStringLiteral("杭州市"),
                         QStringLiteral("滨江区"), QStringLiteral("江南大道1号"),
                         QStringLiteral("店主"), QStringLiteral("13700000000")});
    kdzs.AddShop(shop);
    const QList<TKdzsTrade> parcel =
        Parcel(shop.TaobaoId, 0, 2, QDateTime::currentDateTime().addSecs(-3600));
    kdzs.AddTrades(parcel);
    kdzs.ImportWholeParcels(true);
    {
        TTBShop_KDZS m;
        m.LoadFromFile(QDir(dir.path()).filePath(QStringLiteral("Multishops.db")));
        for (const QString& name : {QStringLiteral("淘宝旧店名"), shop.Nick}) {
            TShopInfo info;
            info.ID = shop.TaobaoId;
            info.Name = name;
            info.Cookie = cookie;
            m.ShopDB()->AddShop(info);
        }
    }
    ASSERT_NO_FATAL_FAILURE(OpenActive(2));

    ClickOn(form->btn_getorderlist);
    ASSERT_GE(form->Lv_orderlist->topLevelItemCount(), 1);
    ClickOn(form->btn_selectall);
    ClickOn(form->btn_onekeysend);
    ASSERT_FALSE(form->Running());

    EXPECT_EQ(gift.Purchases().size(), 1);
    for (const TKdzsTrade& t : parcel)
        EXPECT_FALSE(kdzs.IsWaiting(t.Tid)) << t.Tid.toStdString();
    for (int r = 0; r < form->Lv_orderlist->topLevelItemCount(); ++r) {
        SCOPED_TRACE(Row(r)->text(ordcol::Shop).toStdString());
        if (Row(r)->text(ordcol::Shop) == shop.Nick) {
            EXPECT_EQ(Row(r)->text(ordcol::Status), QStringLiteral("发货成功"));
        }
        EXPECT_NE(Row(r)->text(ordcol::Status), QStringLiteral("等待发货..."));
    }
}

} // namespace
