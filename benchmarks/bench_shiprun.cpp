// One-key-ship run of N orders (default 200) on the simulated gift site, with
// the pauses the run prescribes. Prints the wall time beside the sum of the
// pauses plus the services' own time (the same purchases and deliveries
// made back to back without the run), as a ratio.
#include "FakeShops.h"
#include "GiftSiteFixture.h"
#include "Platform.Pump.h"
#include "appcom.listviews.h"
#include "appcom.shiprun.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTreeWidget>
#include <cstdio>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int n = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200;

    TGiftSiteFixture gift;
    TFakeShops shops;
    shops.Shops << TFakeShops::Shop(
        QStringLiteral("演示店铺"),
        QStringLiteral("江苏省 苏州市 工业园区 星湖街1号 店长 13700000001"));
    QList<TOrderInfo> orders;
    for (int i = 0; i < n; ++i)
        orders << TFakeShops::Order(QStringLiteral("B%1").arg(i, 6, 10, QLatin1Char('0')));

    // The services' own time: the same requests without the run.
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i) {
        TBuyInfo bi;
        bi.ordersn = QStringLiteral("warm-%1").arg(i);
        bi.name = QStringLiteral("李四");
        bi.mobile = QStringLiteral("13900000002");
        bi.Address = QStringLiteral("广东省 深圳市 南山区 科技园8栋");
        bi.goodsid = 11;
        TResultInfo res;
        gift.Lipin->ApiBuy(bi, gift.Lipin->GetAddrList(0), res);
        TDeliverInfo kd;
        kd.ordersn = bi.ordersn;
        TResultInfo dres;
        shops.Deliver(QStringLiteral("演示店铺"), kd, dres);
    }
    const double serviceMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
    shops.Deliveries.clear();

    QTreeWidget list;
    SetupOrderList(&list);
    list.resize(900, 500);
    list.show();
    FillOrderList(QStringLiteral("演示店铺"), orders, &list);
    SelectAllOrders(&list);
    TShipRun run(&list, *gift.Lipin, shops);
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
    std::printf("one-key-ship run: %d orders, %d shipped%s\n", n, shipped,
                ok ? "" : " (run ended by an error)");
    std::printf("  wall time        %10.1f ms\n", wallMs);
    std::printf("  pauses           %10lld ms\n", static_cast<long long>(pausesMs));
    std::printf("  services' time   %10.1f ms\n", serviceMs);
    std::printf("  ratio            %10.3f x (aim: at most 1.05)\n", wallMs / budget);
    return ok && shipped == n ? 0 : 1;
}
