// A scripted shop-platform manager: shops in memory, waiting orders per
// shop, and a log of what the window asked of it.
#pragma once

#include "appcom.shopport.h"

#include <QMap>
#include <stdexcept>

class TFakeShops : public TShopPort {
  public:
    struct TDelivery {
        QString Shop;
        TDeliverInfo Info;
    };

    QList<TShopInfo> Shops;
    QMap<QString, QList<TOrderInfo>> Orders; // by shop name
    QList<TDelivery> Deliveries;
    // Load, DeleteDisabled, Select:<i>:<flag> and Events are logged too; Deliver logs nothing here
    // and records into Deliveries instead.
    QStringList Calls; // "Begin", "End", "Check", "Login:<name>", "Delete:<i>", "Fetch:<i>"
    // Answers of Deliver by order number (default "发货成功"); "throw" raises.
    QMap<QString, QString> DeliverAnswer;
    QString FetchThrowsFor; // shop name whose fetch raises

    int ShopCount() const override { return static_cast<int>(Shops.size()); }
    int EnableCount() const override {
        int n = 0;
        for (const auto& s : Shops)
            n += s.Enabled ? 1 : 0;
        return n;
    }
    // Only this accessor checks the index, throwing std::out_of_range; the index-taking operations
    // below index Shops directly.
    TShopInfo getShopInfo(int Index) const override {
        if (Index < 0 || Index >= Shops.size())
            throw std::out_of_range("List index out of bounds");
        return Shops[Index];
    }
    // The first shop with that name wins; -1 when none matches.
    int GetShopIndexByName(const QString& Name) const override {
        for (int i = 0; i < Shops.size(); ++i)
            if (Shops[i].Name == Name)
                return i;
        return -1;
    }
    void LoadFromFile(const QString&) override { Calls << QStringLiteral("Load"); }
    void LoginShop(const QString& Name) override { Calls << QStringLiteral("Login:") + Name; }
    // Signing in is faked by the cookie alone, so a shop built by Shop is enabled exactly when it
    // was built enabled.
    void CheckEnableAll() override {
        Calls << QStringLiteral("Check");
        for (auto& s : Shops)
            s.Enabled = !s.Cookie.isEmpty();
    }
    void DeleteShop(int Index) override {
        Calls << QStringLiteral("Delete:%1").arg(Index);
        Shops.removeAt(Index);
    }
    void DeleteDisabled() override {
        Calls << QStringLiteral("DeleteDisabled");
        Shops.removeIf([](const TShopInfo& s) { return !s.Enabled; });
    }
    void SelectShop(int Index, bool Selected) override {
        Calls << QStringLiteral("Select:%1:%2").arg(Index).arg(Selected);
        Shops[Index].Selected = Selected;
    }
    // The call is logged before the throw, and the throw comes before anything is appended. Orders
    // are added to Out, not replacing it, and a shop without scripted orders adds nothing.
    void getOrderList(int Index, QList<TOrderInfo>& Out) override {
        Calls << QStringLiteral("Fetch:%1").arg(Index);
        if (Shops[Index].Name == FetchThrowsFor)
            throw std::runtime_error("连接超时");
        Out += Orders.value(Shops[Index].Name);
    }
    QMap<QString, TAddrInfo> Receivers; // clear receivers by order number
    // An order without a scripted receiver decodes to a default TAddrInfo.
    TAddrInfo DecodeReciever(const QString&, const QString& OrderSn, const QString&) override {
        return Receivers.value(OrderSn);
    }
    void BeginDeliver() override { Calls << QStringLiteral("Begin"); }
    // An unknown shop returns without recording a delivery and leaves Res as it was.
    void Deliver(const QString& ShopName, const TDeliverInfo& Info, TResultInfo& Res) override {
        if (GetShopIndexByName(ShopName) < 0)
            return;
        Deliveries << TDelivery{ShopName, Info};
        // Any answer other than the success text sets success false and becomes the message.
        // "throw" raises only after the delivery is recorded.
        const QString a = DeliverAnswer.value(Info.ordersn, QStringLiteral("发货成功"));
        if (a == QStringLiteral("throw"))
            throw std::runtime_error("发货接口异常");
        Res.success = a == QStringLiteral("发货成功");
        Res.msg = a;
    }
    void EndDeliver() override { Calls << QStringLiteral("End"); }
    void SetEvents(TNotifyEvent, TOnShowLogEvent, TOnGetResultEvent) override {
        Calls << QStringLiteral("Events");
    }

    static TOrderInfo Order(const QString& Sn, const QString& Receiver = QStringLiteral("李四")) {
        TOrderInfo o;
        o.ordersn = Sn;
        o.goodsID = 1001;
        o.Name = QStringLiteral("纯棉T恤");
        o.rec_name = Receiver;
        o.rec_tel = QStringLiteral("13900000002");
        o.rec_province = QStringLiteral("广东省");
        o.rec_city = QStringLiteral("深圳市");
        o.rec_district = QStringLiteral("南山区");
        o.rec_Addrs = QStringLiteral("科技园8栋");
        o.paytime = QStringLiteral("2020-12-12 10:00:00");
        o.order_amount = QStringLiteral("19.90");
        o.goods_amount = QStringLiteral("0.00");
        // The handle is derived from the number: Order("A1") gets "H-A1".
        o.shipment_id = QStringLiteral("H-") + Sn;
        return o;
    }
    static TShopInfo Shop(const QString& Name, const QString& RefAddr, bool Enabled = true,
                          bool Selected = true) {
        TShopInfo s;
        s.Name = Name;
        s.refAddr = RefAddr;
        s.Enabled = Enabled;
        s.Selected = Selected;
        // Only an enabled shop gets a cookie, so CheckEnableAll keeps its enabled state.
        s.Cookie = Enabled ? QStringLiteral("c=1") : QString();
        return s;
    }
};
