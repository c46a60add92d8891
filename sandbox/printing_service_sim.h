// The simulated Pinduoduo order-printing service on 127.0.0.1, three hosts on
// three ports:
//  - the platform's merchant host: the sign-in page ("/login"), which signs
//    the seller in and hands over to the service-market authorisation
//    ("/service-market/auth"), which sends the browser to the service's OAuth
//    address with a code;
//  - the service's web host: the OAuth address ("/oauth/pinduoduo/") that
//    sets the session cookies ("express_flag" among them) and sends the
//    browser on to the landing page "/#/index/home";
//  - the service's API host: shops and facilities, the shops' sign-in state,
//    waiting shipments with paging, receiver decryption, the courier list,
//    tracking numbers and ship-out.
// The API answers only requests whose "AccessToken" cookie and
// "express_flag" cookie name a token the web host issued, and whose "pati"
// is the client's fixed value. State changes as a real service's would: a
// shipped shipment stops waiting. Tests seed accounts, shops, shipments and
// couriers, inject failures, and read back what arrived (the servers record
// every request).
#pragma once

#include "sim_server.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>

// One shop of the seller at the service.
struct TDdShop {
    // The platform's shop id as the shop list gives it. Sent as a JSON
    // number when it reads as one (and ShopIdAsText is false), else as text.
    QString ShopId;
    bool ShopIdAsText = false;
    QString Name;
    int Enabled = 1;        // "enabled" of the shop list
    bool Authorized = true; // the sign-in state the shipment statistics report
    // The shop's first facility (sender and return address); none when
    // FacilityId is 0.
    int FacilityId = 0;
    QString Province;
    QString City;
    QString District;
    QString Address;
    QString SenderName;
    QString SenderMobile;
};

// One shipment of a shop.
struct TDdShipment {
    QString ShipmentId;
    qint64 ShopId = 0;
    QString GoodsName;
    qint64 GoodsId = 0;
    QString OrderSn; // "platform_order_sns"
    // Masked receiver as the list shows it.
    QString ReceiveName;
    QString Mobile;
    QString ShippingAddress;
    QString Province;
    QString City;
    QString District;
    QString ConfirmTime; // "yyyy-MM-dd HH:mm:ss"
    QString SellerNote;
    QString PayAmount;
    QString GoodsAmount;
    // Receiver in clear text, what decryption gives.
    QString RealName;
    QString RealPhone;
    QString RealAddress;
    // State.
    QString TrackingNumber;
    qint64 ShippingId = 0;
    bool Shipped = false;
};

// A failure the service shows instead of its normal answer.
using TDdFault = TSimFault;

class TSimDdPrint {
  public:
    TSimDdPrint();
    ~TSimDdPrint();
    TSimDdPrint(const TSimDdPrint&) = delete;
    TSimDdPrint& operator=(const TSimDdPrint&) = delete;

    // Starts the three hosts (0: ephemeral ports).
    void Start(int AuthPort = 0, int WebPort = 0, int ApiPort = 0);
    void Stop();
    // Delays of a distant service, for benchmarks, on all three hosts (see
    // TSimServer::SetDelays); set before Start().
    void SetDelays(int ConnectionMs, int AnswerMs);

    TSimServer& Auth() { return FAuth; }
    TSimServer& Web() { return FWeb; }
    TSimServer& Api() { return FApi; }
    const TSimServer& Auth() const { return FAuth; }
    const TSimServer& Web() const { return FWeb; }
    const TSimServer& Api() const { return FApi; }
    QString AuthOrigin() const { return FAuth.Origin(); }
    QString WebOrigin() const { return FWeb.Origin(); }
    QString ApiOrigin() const { return FApi.Origin(); }
    // Host keys and setting values that point the program at this service
    // ("pdd_auth", "ddprint_web", "ddprint_api"; "ddprint_appid"), for
    // TServicesOverride or a DRAVIK_SERVICES file.
    QList<QPair<QString, QString>> HostKeys() const;
    QList<QPair<QString, QString>> ValueKeys() const;

    // The client id of the service on the platform's service market; the
    // authorisation refuses any other.
    QString AppId() const;
    void SetAppId(const QString& Id);
    // The "pati" value every shop request must carry.
    static QString Pati();

    // ---- seeding
    // The seller account the sign-in page accepts (default "seller" /
    // "secret").
    void SetAccount(const QString& User, const QString& Password);
    // Adds a shop, or replaces the one with the same ShopId.
    void AddShop(const TDdShop& Shop);
    void SetShopAuthorized(const QString& ShopId, bool Authorized);
    void AddShipment(const TDdShipment& Shipment);
    void AddShipments(const QList<TDdShipment>& Shipments);
    // A generated shipment number N of a shop: ids, order number, goods and
    // a receiver in clear text and masked.
    static TDdShipment MakeShipment(qint64 ShopId, int N, const QDateTime& ConfirmTime);
    // A ready-made seller for demonstrations: two shops with facilities
    // (ids 880001 and 880002) and Count waiting shipments each, confirmed
    // over the last days.
    void SeedDemo(int Count = 30);
    // The service's own courier list ("/shipping/setting/unAdd/list").
    void SetCourierList(const QList<QPair<QString, qint64>>& Couriers);
    // A signed-in session without the web sign-in: the token, and the cookie
    // text a sign-in page would hold for it (the caller appends
    // ";AccessToken=" + token as the client does).
    QString IssueToken();
    QString SessionCookieText(const QString& Token) const;
    // Forgets every issued token: the next API request is refused.
    void RevokeTokens();

    // ---- failures
    // The next matching requests to Path (on any of the three hosts) get the
    // fault instead of the normal answer.
    void InjectFault(const QString& Path, const TDdFault& Fault);
    void ClearFaults();

    // ---- what the service holds now
    TDdShipment Shipment(const QString& ShipmentId) const;
    bool IsWaiting(const QString& ShipmentId) const;
    int WaitingCount(qint64 ShopId) const;
    // Every request of the three hosts whose path is Path, in arrival order
    // per host (merchant, web, API).
    QList<TRecordedRequest> RequestsTo(const QString& Path) const;
    void ClearRequests();

  private:
    void Routes();
    // Applies a pending fault for the request; true when it answered.
    bool Fault(const httplib::Request& Req, httplib::Response& Res);
    // True when the request's cookies name an issued token; else answers the
    // refusal.
    bool SignedIn(const TRecordedRequest& R, httplib::Response& Res) const;
    bool PatiOk(const TRecordedRequest& R, httplib::Response& Res) const;
    // The waiting or shipped shipment Id of shop ShopId; nullptr when there
    // is none. The caller holds FMutex.
    TDdShipment* ShipmentOfShop(const QString& Id, qint64 ShopId);

    TSimServer FAuth;
    TSimServer FWeb;
    TSimServer FApi;

    mutable std::mutex FMutex;
    QString FAppId;
    QString FUser = QStringLiteral("seller");
    QString FPassword = QStringLiteral("secret");
    QList<TDdShop> FShops;
    QList<TDdShipment> FShipments;
    QHash<QString, int> FShipmentIndex;
    QList<QPair<QString, qint64>> FCouriers;
    QStringList FSellerSessions;    // merchant host sign-ins
    QHash<QString, QString> FCodes; // OAuth code -> state
    QStringList FTokens;
    struct TPending {
        QString Path;
        TDdFault Fault;
    };
    QList<TPending> FFaults;
    int FSerial = 0;
};
