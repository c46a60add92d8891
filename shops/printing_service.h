// Pinduoduo shops handled through the order-printing service the seller
// subscribes to. The seller signs in on the platform's merchant host, which
// hands the sign-in over to the service; the service's API host then lists
// the seller's shops, tells whether each shop's sign-in still holds, lists
// the shipments waiting to be sent, decrypts receivers and records courier
// and tracking number.
//
// Hosts: the merchant host ("pdd_auth", the sign-in page only), the
// service's web host ("ddprint_web": landing page, cookie address, Origin and
// Referer) and its API host ("ddprint_api": every API path). The service's
// client id on the platform's service market is the setting "ddprint_appid".
#pragma once

#include "engine_loader.h"
#include "json.h"
#include "shop_manager_base.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <memory>

class TWkePopupPage;
class TNetHTTPClient;

class TPDDShop_DUODUO : public TShopManagerBase {
  public:
    TPDDShop_DUODUO();
    ~TPDDShop_DUODUO() override;

    // Opens the sign-in page in a pop-up web view and returns at once. spname
    // only changes the caption (empty for a new shop). Errors are swallowed.
    void LoginShop(const QString& spname) override;
    // Appends the waiting shipments of the shop at Aindex to ol. Network
    // failures, bodies that are not JSON and unreadable confirm times raise;
    // what was appended before stays. A page refused (a status other than
    // 200 on the first page, or on a later one after its retries; a "code"
    // other than 0) ends the fetch with the pages before it and sets
    // OrdersIncomplete.
    void getOrderList(int Aindex, QList<TOrderInfo>& ol) override;
    // The receiver of one shipment in clear text; hid is its shipment id.
    TAddrInfo DecodeReciever(const QString& shopname, const QString& ordersn,
                             const QString& hid) override;
    using TShopManagerBase::Deliver;
    // Records courier and tracking number (kdinfo.msg is the shipment id),
    // then ships out; each request is sent once. Failures of the two
    // requests end in res.msg; a ship-out that left without a readable
    // answer reads that its outcome is unknown.
    void Deliver(int Aindex, const TDeliverInfo& kdinfo, TResultInfo& res) override;
    void BeginDeliver() override;
    void EndDeliver() override;
    // Asks the service for every stored shop whether its sign-in holds.
    void CheckEnableAll() override;

    // The fixed "pati" value every request naming a shop carries.
    QString GetPati(const QString& cookie) const;
    // cookie + ";AccessToken=" + the value of its "express_flag" pair.
    static QString AppendAccessToken(const QString& cookie);
    // Appends the shipments of one page answer that lie inside the 95-day
    // window; a text of 10 characters or fewer gives nothing.
    void ParseShipmentList(const QString& text, QList<TOrderInfo>& ol) const;

    // The merchant sign-in address that hands over to the service.
    static QString SignInUrl();
    // True for the service's landing addresses ("/#/index/...").
    static bool IsLandingUrl(const QString& sUrl);
    // The shipping id of a courier name ("快递" removed; 0 when unknown).
    qint64 ShipCodeOf(const QString& expname) const;
    int ShipCodeCount() const { return static_cast<int>(FShipCodeList.size()); }
    bool ShipCodesLoaded() const { return Fgetshipocde; }

  protected:
    void doWebLoadEnd(TObject* Sender, const QString& sUrl, wkeLoadingResult loadresult);
    // Leaves the view empty for every new window a page asks for, so that it
    // opens in a pop-up window of its own.
    void doWebCreateView(TObject* Sender, const QString& sUrl, wkeNavigationType navigationType,
                         PwkeWindowFeatures windowFeatures, wkeWebView& wvw);
    // Runs the shop-list load of one sign-in (the worker's body).
    void RunSignIn(const QString& cookie);

  private:
    enum class TRequestKind { ShopList, SignInCheck, Shipments, Decrypt, Deliver, Couriers };
    std::unique_ptr<TNetHTTPClient> NewClient(const QString& cookie, TRequestKind kind) const;
    void ReadShipCodeResource();
    void LoadShops(const QString& ck);
    void LoadShipCodes(const QString& cookie);
    // The first day of the 95-day window: today's midnight minus 95 days.
    static QDate WindowStart();
    // Appends the shipments of one parsed answer confirmed on From or later;
    // safe on any thread.
    static void ReadShipments(const TJsonObject& root, const QDate& from, QList<TOrderInfo>& ol);

    bool Fgetshipocde = false;
    QHash<QString, qint64> FShipCodeList;
};
