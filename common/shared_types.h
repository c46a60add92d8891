// Shared records and events of the application: plain structs passed by value
// and copied out of lists.
#pragma once

#include <QList>
#include <QString>
#include <functional>

// Root of our classes that raise events: every event's first argument is the
// object that fired it.
class TObject {
  public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

// The three shop platforms, in the order the login window lists them.
enum TShopPlatform { spf_PDD_DDDD = 0, spf_TB_KDZS = 1, spf_PDD_MAIN = 2 };

// One signed-in shop.
struct TShopInfo {
    qint64 ID = 0;
    QString Name;
    QString Cookie;
    int RefId = 0;
    bool Enabled = false;  // sign-in state, memory only
    bool Selected = false; // ticked, stored
    QString refAddr;       // province city district address name phone, blank-separated
};

// One waiting order.
struct TOrderInfo {
    qint64 goodsID = 0;
    QString Name;
    QString orderid;
    QString ordersn;
    QString rec_name;
    QString rec_province;
    QString rec_city;
    QString rec_district;
    QString rec_Addrs;
    QString rec_tel;
    QString paytime;
    QString buymemo;
    QString shipment_id;
    QString order_amount;
    QString goods_amount;
    QString refund;
    QString refundID;
};

// One delivery.
struct TDeliverInfo {
    QString ordersn;
    QString expname;
    QString expnum;
    QString msg;     // carries the platform's shipment handle
    QString strcode; // shop name
    int intcode = 0;
};

struct TAddrInfo {
    int ID = 0;
    QString sId;
    QString Name;
    QString Tel;
    QString Province;
    QString city;
    QString area;
    QString Addrs;
};

struct TGoodsinfo {
    int id = 0;
    QString name;
    QString fullname;
    QString price;
    QString tip;
};

struct TExpressInfo {
    int id = 0;
    QString name;
    QString fullname;
    QString price;
};

struct TStoreInfo {
    int id = 0;
    QString name;
    QString Province;
    QString city;
    QString area;
    QString Addrs;
    QString reserve;
};

struct TBuyInfo {
    QString ordersn;
    int expid = 0;
    int storeid = 0;
    int addrid = 0;
    int goodsid = 0;
    QString sparam;
    QString name;
    QString mobile;
    QString Address;
};

// Outcome of a purchase (msg = courier, strcode = tracking number) or of a
// delivery (msg = status text, strcode = order id).
struct TResultInfo {
    bool success = false;
    QString msg;
    QString strcode;
    int intcode = 0;
};

using TOnShowLogEvent = std::function<void(TObject* Sender, const QString& Text)>;
using TOnGetResultEvent = std::function<void(TObject* Sender, const TResultInfo& Result)>;
