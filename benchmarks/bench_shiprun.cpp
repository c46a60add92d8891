// One-key-ship run of N orders (default 200) on the simulated services (the
// gift site and the order-printing service with its real platform class),
// with the pauses the run prescribes and the purchase ledger in a file.
// Prints the wall time beside the sum of the pauses plus the services' own time (the same kind of
// purchases and deliveries made back to back without the run), as a ratio.
#include "giftsite_fixture.h"
#include "event_pump.h"
#include "printing_service_sim.h"
#include "test_util.h"
#include "list_views.h"
#include "ship_run.h"
#include "printing_service.h"
#include "stored_shop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTreeWidget>
#include <cstdio>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int n = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200;
    const QString shopName = QStringLiteral("演示店铺");
    TGiftSiteFixture gift;

    TSimDdPrint dd;
    dd.Start();
    TServicesOverride hosts(dd.HostKeys(), dd.ValueKeys());
    const qint64 shopId = 880001;
    TDdShop shop;
    shop.ShopId = QString::number(shopId);
    shop.Name = shopName;
    dd.AddShop(shop);
    // n shipments for the run and n for measuring the service alone.
    QList<TDdShipment> waiting;
    for (int i = 0; i < 2 * n; ++i)
        waiting << TSimDdPrint::MakeShipment(shopId, i,
                                             QDateTime::currentDateTime().addSecs(-60 * (i + 1)));
    dd.AddShipments(waiting);
    QTemporaryDir dir;
    TPDDShop_DUODUO shops;
    shops.LoadFromFile(dir.filePath(QStringLiteral("Multishops.db")));
    StoreSignedInShop(shops, shopId, shopName,
                      TPDDShop_DUODUO::AppendAccessToken(dd.SessionCookieText(dd.IssueToken())));
    QList<TOrderInfo> orders;
    shops.getOrderList(0, orders);
    const QList<TOrderInfo> alone = orders.mid(0, n);
    orders = orders.mid(n, n);

    // The services' own time: purchases and deliveries without the run.
    QElapsedTimer t;
    t.start();
    for (const TOrderInfo& o : alone) {
        TBuyInfo bi;
        bi.ordersn = o.ordersn;
        bi.name = o.rec_name;
        bi.mobile = o.rec_tel;
        bi.Address =
            o.rec_province + u' ' + o.rec_city + u' ' + o.rec_district + u' ' + o.rec_Addrs;
        bi.goodsid = 11;
        TResultInfo res;
        gift.Lipin->ApiBuy(bi, gift.Lipin->GetAddrList(0), res);
        TDeliverInfo kd;
        kd.ordersn = o.ordersn;
        kd.expname = res.msg;
        kd.expnum = res.strcode;
        kd.msg = o.shipment_id;
        kd.strcode = shopName;
        TResultInfo dres;
        shops.Deliver(shopName, kd, dres);
    }
    const double serviceMs = static_cast<double>(t.nsecsElapsed()) / 1e6;

    QTreeWidget list;
    SetupOrderList(&list);
    list.resize(900, 500);
    list.show();
    FillOrderList(shopName, orders, &list);
    SelectAllOrders(&list);
    // The window's run remembers every purchase in its ledger file.
    TPurchaseLedger ledger;
    if (!ledger.Open(dir.filePath(TPurchaseLedger::FileName())))
        return 1;
    TShipRun run(&list, *gift.Lipin, shops);
    run.Ledger = &ledger;
    run.AddrIndex = 0;
    run.GoodsIndex = 0;
    qint64 pausesMs = 0;
    run.Pause = [&](int ms) {
        pausesMs += ms;
        PumpSleep(ms);
    };
    QString error;
    t.restart();
    const bool ok = run.Run(error);
    const double wallMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
    int shipped = 0;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        shipped += list.topLevelItem(i)->text(ordcol::Status) == QStringLiteral("发货成功") ? 1 : 0;
    const double budget = static_cast<double>(pausesMs) + serviceMs;
    std::printf("one-key-ship run: %d orders on the simulated gift site and simulated "
                "order-printing service, %d shipped%s\n",
                n, shipped, ok ? "" : " (run ended by an error)");
    std::printf("  wall time        %10.1f ms\n", wallMs);
    std::printf("  pauses           %10lld ms\n", static_cast<long long>(pausesMs));
    std::printf("  services' time   %10.1f ms\n", serviceMs);
    std::printf("  ratio            %10.3f x (aim: at most 1.05)\n", wallMs / budget);
    return ok && shipped == n ? 0 : 1;
}
