// The simulated Pinduoduo merchant back office on 127.0.0.1, one host:
//  - the login page "/login/" (sets "_nano_fp"), its form post (signs the
//    seller in with the cookie "PASS_ID" and goes on to the redirect address
//    of this host) and the home page "/home/" (sets "api_uid");
//  - the API: user info, refund addresses, the sign-in check, undelivered
//    orders with paging, the receiver in clear text, the courier list and
//    shipping.
// A strict peer: every API request must come with the browser user agent,
// the headers the client is known to send, a signed-in "PASS_ID" and, on the
// order and receiver requests, an "Anti-Content" token that the back office
// recomputes from the full address and the cookies "_nano_fp" and
// "api_uid" with its own key; anything else (another path or method, a
// wrong header, body or token) gets an error answer. Every answer carries a
// "Date" header from the back office's clock. Tests seed the account, refund
// addresses, orders and couriers, inject faults and read back what arrived.
#pragma once

#include "sim_server.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <mutex>

// One refund address of the account.
struct TMmsRefundAddress {
    int Id = 0;
    QString Province;
    QString City;
    QString District;
    QString Address;
    QString Name;
    QString Phone;
};

// One order of the shop.
struct TMmsOrder {
    QString Id; // the back office's order id ("id")
    QString OrderSn;
    QString GoodsName;
    qint64 GoodsId = 0;
    qint64 ConfirmMs = 0; // milliseconds since the epoch
    QString Remark;
    qint64 OrderAmount = 0; // cents
    qint64 TotalPrice = 0;  // cents
    // Masked receiver as the list shows it.
    QString ReceiverName;
    QString Phone;
    QString Province;
    QString City;
    QString District;
    QString Address;
    // The receiver in clear text.
    QString RealName;
    QString RealMobile;
    QString RealAddress;
    // State.
    bool Shipped = false;
    QString ShippingName;
    int ShippingId = 0;
    QString TrackingNum;
};

// A failure the back office shows instead of its normal answer.
struct TMmsFault : TSimFault {
    bool NoDate = false; // answer normally, but without a "Date" header
    QByteArray Date;     // when not empty: answer normally with this "Date"
};

class TSimMms {
  public:
    TSimMms();
    ~TSimMms();
    TSimMms(const TSimMms&) = delete;
    TSimMms& operator=(const TSimMms&) = delete;

    void Start(int Port = 0);
    void Stop();
    TSimServer& Server() { return FServer; }
    QString Origin() const { return FServer.Origin(); }
    // The host key that points the program here ("pdd_mms").
    QList<QPair<QString, QString>> HostKeys() const;

    // The key of the back office's token: the seed of its key table.
    static constexpr quint32 DefaultTokenSeed = 0x2F6B9C1Du;
    void SetTokenSeed(quint32 Seed);
    // The token the back office expects for a request to Url with those
    // cookie values, recomputed here from the seed.
    static QString Token(const QString& Url, const QString& NanoFp, const QString& ApiUid,
                         quint32 Seed = DefaultTokenSeed);

    // ---- seeding
    // The account of the login page (default "pddseller" / "secret") and its
    // shop's name.
    void SetAccount(const QString& User, const QString& Password, const QString& MallName);
    QString User() const;
    QString Password() const;
    QString MallName() const;
    void SetRefundAddresses(const QList<TMmsRefundAddress>& List);
    void AddOrder(const TMmsOrder& Order);
    void AddOrders(const QList<TMmsOrder>& Orders);
    void ClearOrders();
    // Order number N: ids, goods, a receiver in clear text and masked.
    static TMmsOrder MakeOrder(int N, qint64 ConfirmMs);
    void SetCourierList(const QList<QPair<QString, int>>& Couriers);
    // The back office's clock (UTC); an invalid value: the real clock.
    void SetServerTime(const QDateTime& Utc);
    QDateTime ServerTime() const;
    // A ready-made account for demonstrations: one refund address, Count
    // orders over the last days and the usual couriers.
    void SeedDemo(int Count = 30);

    // A signed-in session without the web sign-in: the cookie text a
    // signed-in page would hold.
    QString IssueSession();
    // Forgets every session: the next API request is refused.
    void RevokeSessions();

    // ---- failures: the next matching requests to Path get the fault.
    void InjectFault(const QString& Path, const TMmsFault& Fault);
    void ClearFaults();

    // ---- what the back office holds now
    TMmsOrder Order(const QString& Id) const;
    int WaitingCount() const;
    QList<TRecordedRequest> RequestsTo(const QString& Path) const {
        return FServer.RequestsTo(Path);
    }
    void ClearRequests() { FServer.ClearRequests(); }

  private:
    void Routes();
    void ApiRoutes();
    bool Fault(const TRecordedRequest& R, httplib::Response& Res);
    // The back office's refusal: "success" false, Code and Msg.
    static void Refuse(httplib::Response& Res, int Code, const QString& Msg, int Status = 200);
    // True when the request carries the user agent, a live session and the
    // Headers listed; else answers the refusal.
    bool Admit(const TRecordedRequest& R, httplib::Response& Res,
               const QList<QPair<QString, QString>>& Headers, bool NeedSession = true) const;
    bool TokenOk(const TRecordedRequest& R, httplib::Response& Res) const;
    bool SignedIn(const TRecordedRequest& R) const;

    TSimServer FServer;
    mutable std::mutex FMutex;
    quint32 FSeed = DefaultTokenSeed;
    QString FUser = QStringLiteral("pddseller");
    QString FPassword = QStringLiteral("secret");
    QString FMallName = QStringLiteral("拼多多官方演示店");
    QList<TMmsRefundAddress> FRefund;
    QList<TMmsOrder> FOrders;
    QList<QPair<QString, int>> FCouriers;
    QStringList FSessions;
    QDateTime FServerTime;
    struct TPending {
        QString Path;
        TMmsFault Fault;
    };
    QList<TPending> FFaults;
};
