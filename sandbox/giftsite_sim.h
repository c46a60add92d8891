// The simulated gift site: accounts with a balance and sender addresses,
// parcel products for the shop platforms, and purchases that answer with a
// courier and a tracking number. Every request is a signed form post; the
// signature is checked the way the site checks it. Test hooks make the next
// answers refuse, leave out "msg", drop the connection, send the request
// back to where it went, lose the answer after the site has acted, or have
// a gateway in front of the site answer in its place, before or after the
// site has acted.
#pragma once

#include "sim_server.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <mutex>

class TSimGiftSite : public TSimServer {
  public:
    struct TSender {
        int Id = 0;
        QString Name, Mobile, Province, City, District, Address;
    };
    struct TProduct {
        int Id = 0;
        QString Name;    // e.g. "圆通快递(空包)"
        QString Courier; // "kuaidi_name" of a purchase
        qint64 PriceCents = 0;
        QString Tips;
        bool IsPdd = true;
        bool IsTb = true;
    };
    struct TPurchase {
        QString User;
        int ProductId = 0;
        QString ShopOrder;
        QString CourierName, TrackingNo;
        QMap<QString, QString> Fields; // every form field as received
    };
    // What the next answers of one path do instead of the normal answer.
    enum class TFault {
        None,
        Refuse, // "code" 1 with the given "msg"
        NoMsg,  // "code" 0 with neither "data" nor "msg"
        Drop,   // the connection is closed in the middle of the answer
        Status500,
        // Status 307 with the request's own path as "Location": a client
        // that follows it posts the same form again.
        Moved,
        // The request is carried out (a purchase is made), then the
        // connection is closed before a byte of the answer.
        LoseAnswer,
        // A gateway in front of the site answers with the status and body
        // given to SetAnswer; the request never reaches the site (nothing is
        // bought).
        Answer,
        // The request is carried out (a purchase is recorded, the balance
        // taken, a tracking number issued), then a gateway in front of the
        // site answers with the status and body given to SetAnswer instead
        // of the site's answer.
        BuyThenAnswer,
    };

    TSimGiftSite();

    // "127.0.0.1:<port>": what the seller types as the site's domain.
    QString Domain() const;

    void AddAccount(const QString& User, const QString& Password, qint64 BalanceCents);
    void AddSender(const QString& User, const TSender& Sender);
    void AddProduct(const TProduct& Product);
    qint64 BalanceCents(const QString& User) const;

    QList<TPurchase> Purchases() const;
    // Purchases made for one shop order number.
    int PurchaseCount(const QString& ShopOrder) const;

    // Path is "/api/ruanjian/user", "/api/ruanjian/list" or "/api/ruanjian/buy".
    // Times < 0: until cleared.
    void SetFault(const QString& Path, TFault Fault, const QString& Msg = {}, int Times = -1);
    // Sets Answer or BuyThenAnswer on Path. Body is sent as it is, as JSON
    // when it is JSON and as an HTML page otherwise; a 3xx Status carries
    // the request's own path as "Location".
    void SetAnswer(const QString& Path, TFault Fault, int Status, const QString& Body,
                   int Times = -1);
    void ClearFaults();

    // The signature the site expects (computed here on its own).
    static QString ExpectedSign(const QString& User, const QString& Password, const QString& Sid);
    static QString Money(qint64 Cents);

  private:
    struct TAccount {
        QString Password;
        qint64 Balance = 0;
        QList<TSender> Senders;
    };
    struct TFaultState {
        TFault Fault = TFault::None;
        QString Msg; // the body of Answer and BuyThenAnswer
        int Status = 200;
        int Times = 0;
    };
    using THandler = void (TSimGiftSite::*)(const TRecordedRequest&, httplib::Response&);
    // Serves Path with Handle behind the header check and the faults.
    void Route(const QString& Path, THandler Handle);
    // Takes the pending fault of Path (counting it down); None when none.
    TFaultState TakeFault(const QString& Path);
    // The signed account, or nullptr when the signature does not match.
    const TAccount* Signed(const TRecordedRequest& R) const;
    void HandleUser(const TRecordedRequest& R, httplib::Response& Res);
    void HandleList(const TRecordedRequest& R, httplib::Response& Res);
    void HandleBuy(const TRecordedRequest& R, httplib::Response& Res);

    mutable std::recursive_mutex FLock;
    QMap<QString, TAccount> FAccounts;
    QList<TProduct> FProducts;
    QList<TPurchase> FPurchases;
    QMap<QString, TFaultState> FFaults;
    qint64 FNextTracking = 880000000001;
};
