// A scripted shop-platform manager over a real shop store: the platform's
// operations answer from the script (waiting orders per shop, delivery
// answers, clear receivers) and log what the window asked of them; the shops
// live in a store file in a temporary folder of its own until a window loads
// its own store file.
#pragma once

#include <functional>

#include "http_client.h"
#include "json.h"
#include "sqlite_base.h"
#include "shop_manager_base.h"
#include "shop_store.h"

#include <QDir>
#include <QMap>
#include <QStringList>
#include <QTemporaryDir>
#include <stdexcept>

class TFakeShops : public TShopManagerBase {
  public:
    struct TDelivery {
        QString Shop;
        TDeliverInfo Info;
    };

    TFakeShops() {
        Store(OwnStore(), {});
        LoadFromFile(OwnStore());
    }

    QMap<QString, QList<TOrderInfo>> Orders; // by shop name
    QList<TDelivery> Deliveries;
    QStringList Calls; // "Begin", "End", "Check", "Login:<name>", "Fetch:<i>"
    // Answers of Deliver by order number (default "发货成功"); "throw" raises
    // an error of the program's own, "throw-net" a transport failure,
    // "throw-json" an unreadable answer.
    QMap<QString, QString> DeliverAnswer;
    QString FetchThrowsFor;             // shop name whose fetch raises
    QStringList FetchIncompleteFor;     // shops whose fetch leaves orders out
    bool FetchThrowsNet = false;        // ... with a transport failure
    bool CheckThrows = false;           // the sign-in check raises
    QMap<QString, TAddrInfo> Receivers; // clear receivers by order number
    // Makes this platform one whose decryption gives the address too.
    void SetDecodesAddress(bool Value) { FDecodesAddress = Value; }
    // Runs at the start of a fetch or delivery by index (another thread's
    // sign-in arriving meanwhile, say).
    std::function<void(int Index)> Meanwhile;
    // The other numbers of an order by its shipment handle (a merged
    // parcel's trades and orders).
    QMap<QString, QStringList> Packages;
    QStringList PackageNumbers(const QString&, const QString& Handle) const override {
        return Packages.value(Handle);
    }

    // Stores a shop; its Enabled flag is kept as given.
    TFakeShops& Add(const TShopInfo& Shop) {
        ShopDB()->AddShop(Shop);
        return *this;
    }

    void LoginShop(const QString& Name) override { Calls << QStringLiteral("Login:") + Name; }
    void getOrderList(int Index, QList<TOrderInfo>& Out) override {
        Calls << QStringLiteral("Fetch:%1").arg(Index);
        FOrdersIncomplete = false;
        if (Meanwhile)
            Meanwhile(Index);
        const QString name = getShopInfo(Index).Name;
        FOrdersIncomplete = FetchIncompleteFor.contains(name);
        if (name == FetchThrowsFor && FetchThrowsNet)
            throw ENetHTTPClientException(QStringLiteral("Couldn't connect to server"));
        if (name == FetchThrowsFor)
            throw std::runtime_error("连接超时");
        Out += Orders.value(name);
    }
    TAddrInfo DecodeReciever(const QString&, const QString& OrderSn, const QString&) override {
        if (WhileDecoding)
            WhileDecoding(OrderSn);
        return Receivers.value(OrderSn);
    }
    // Runs while an order's receiver is decrypted (a platform that pumps
    // messages meanwhile lets the seller's input in then).
    std::function<void(const QString& OrderSn)> WhileDecoding;
    using TShopManagerBase::Deliver;
    void Deliver(int Index, const TDeliverInfo& Info, TResultInfo& Res) override {
        if (Meanwhile)
            Meanwhile(Index);
        Deliveries << TDelivery{getShopInfo(Index).Name, Info};
        const QString a = DeliverAnswer.value(Info.ordersn, QStringLiteral("发货成功"));
        if (a == QStringLiteral("throw"))
            throw std::runtime_error("发货接口异常");
        if (a == QStringLiteral("throw-net"))
            throw ENetHTTPClientException(QStringLiteral("Empty reply from server"));
        if (a == QStringLiteral("throw-json"))
            throw EJsonError("应答不是JSON");
        Res.success = a == QStringLiteral("发货成功");
        Res.msg = a;
    }
    void BeginDeliver() override { Calls << QStringLiteral("Begin"); }
    void EndDeliver() override {
        Calls << QStringLiteral("End");
        if (AtEnd)
            AtEnd();
    }
    // Runs at the end of each run's deliveries (a batch being sent, say).
    std::function<void()> AtEnd;
    // A shop is signed in when it holds a cookie.
    void CheckEnableAll() override {
        Calls << QStringLiteral("Check");
        if (CheckThrows)
            throw std::runtime_error("连接超时");
        for (int i = 0; i < ShopCount(); ++i)
            ShopDB()->SetEnable(i, !getShopInfo(i).Cookie.isEmpty());
    }

    // Writes shops into a store file as an earlier run left them, and makes
    // the file log every later tick and deletion (StoreLog).
    static void Store(const QString& File, const QList<TShopInfo>& Shops) {
        TShopDb db;
        db.LoadFromFile(File);
        for (const TShopInfo& s : Shops) {
            db.AddShop(s); // stored ticked
            if (!s.Selected)
                db.SelectShop(s.Name, false);
        }
        TOstrelSqlite sql;
        sql.SetDBFileName(File);
        const QString t = db.TableName();
        sql.DoSql(QStringLiteral("create table if not exists fake_log(entry text)"));
        sql.DoSql(
            QStringLiteral("create trigger if not exists fake_tick after update of Used on %1 "
                           "begin insert into fake_log values('Select:' || old.ShopName || "
                           "':' || new.Used); end")
                .arg(t));
        sql.DoSql(QStringLiteral("create trigger if not exists fake_delete after delete on %1 "
                                 "begin insert into fake_log values('Delete:' || old.ShopName); "
                                 "end")
                      .arg(t));
    }
    // The ticks ("Select:<name>:<0|1>") and deletions ("Delete:<name>") a
    // store file took since Store, in order; every statement counts, also
    // one that writes the value already stored.
    static QStringList StoreLog(const QString& File) {
        TOstrelSqlite sql;
        sql.SetDBFileName(File);
        TOstrelSqliteQuery q;
        sql.DoQuery(q, QStringLiteral("select entry from fake_log order by rowid"));
        QStringList log;
        for (; !q.Eof(); q.Next())
            log << q.FieldAsText(QStringLiteral("entry"));
        return log;
    }
    QString OwnStore() const { return QDir(FDir.path()).filePath(QStringLiteral("Multishops.db")); }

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
        s.Cookie = Enabled ? QStringLiteral("c=1") : QString();
        return s;
    }

  private:
    QTemporaryDir FDir;
};
