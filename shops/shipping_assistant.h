// Taobao shops handled through the shipping-assistant service ("快递助手")
// the seller subscribes to. The seller signs in once on Taobao's
// authorisation page of the assistant's app; Taobao sends the browser on to
// the assistant's route host, which hands over to the landing page on one of
// the service's hosts. From then on every request goes straight to the
// assistant's web API with the landing page's cookies. One sign-in yields
// every Taobao shop of the assistant account (one per sender entry), all
// sharing one cookie text.
//
// Hosts (service settings): the API host ("kdzs_api", every request until a
// sign-in of this run names its landing host), the web host ("kdzs_web":
// Origin and Referer), the route host ("kdzs_route": the authorisation's
// redirect target, always reached over http), Taobao's authorisation host
// ("taobao_auth") and the service's domain ("kdzs_domain": scheme and host
// under which a landing page must lie).
//
// Deliveries are queued and sent in batches: a workbook made from the
// ":/TAOBAOXLS" template is uploaded to the service's batch import, and every
// order's outcome is reported afterwards through OnGetResult.
#pragma once

#include "engine_loader.h"
#include "shop_manager_base.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>

class TWkePopupPage;
class TNetHTTPClient;

class TTBShop_KDZS : public TShopManagerBase {
  public:
    TTBShop_KDZS();
    ~TTBShop_KDZS() override;

    // Opens Taobao's authorisation page in a pop-up web view and returns at
    // once; spname is not used. Errors after the page exists are swallowed.
    void LoginShop(const QString& spname) override;
    // Appends the waiting trades of the shop at Aindex to ol (one record per
    // merged parcel). Transport failures raise; a trade query or detail
    // request that is not answered with success adds nothing and sets
    // OrdersIncomplete (a shop without waiting trades is no failure).
    void getOrderList(int Aindex, QList<TOrderInfo>& ol) override;
    // The receiver's name and phone of one order; hid is its shipment handle
    // "togetherId,receiverSecret,mobileSecret".
    TAddrInfo DecodeReciever(const QString& shopname, const QString& ordersn,
                             const QString& hid) override;
    using TShopManagerBase::Deliver;
    // Queues one delivery and answers "等待发货..." at once; a change of shop
    // sends the previous shop's queue first, a queue of 100 is sent at once.
    // The queue keeps its shop by name, and each batch goes with the cookie
    // text of the shop of that name when it is sent (a sign-in finishing on
    // the worker thread meanwhile moves shops within the list). A queue whose
    // shop has left the list by then is not sent: each of its orders says so.
    void Deliver(int Aindex, const TDeliverInfo& kdinfo, TResultInfo& res) override;
    void BeginDeliver() override;
    // Sends what is queued.
    void EndDeliver() override;
    // Asks the service for every stored shop whether its sign-in holds.
    void CheckEnableAll() override;
    // Every trade id of the package the shop's handle names and every number
    // of every order of its trades, as the last fetch that listed the
    // package gave them (each once, in the answer's order); empty for a
    // package no fetch of this manager listed.
    QStringList PackageNumbers(const QString& Shop, const QString& Handle) const override;

    // Fetches the shops of the account signed in with the cookie text ck and
    // adds them to the store (the sign-in worker's body).
    void LoadShops(const QString& ck);
    // Sends the queue as one batch with the cookie text ck and reports the
    // outcome of every queued order through OnGetResult, with the order's
    // number as strcode. The service names trades: an outcome reaches the
    // orders whose number is its trade id or whose package (as fetched, see
    // PackageTrades) holds that trade, never an order by its place in the
    // service's lists; an order it cannot be tied to reads "发货结果未知，
    // 请到店铺后台核对" once the batch was delivered, and an outcome no order
    // is tied to is reported by its trade id. An order of a fetched package
    // reads "发货成功" only when every trade of the package is reported
    // shipped, by this batch's result or an earlier one's: the workbook
    // names the order's own number, and an import may take that trade
    // alone. Some trades shipped and the others not named at all read
    // "部分发货：包裹中其余订单未发货，请到店铺后台核对"; a trade sent and not
    // reported leaves the outcome unknown, and a trade failed or refused
    // gives its reason, followed by "；包裹中其余订单未发货，请到店铺后台核对"
    // while another trade of the package is not known shipped: the reason
    // speaks of its own trade alone, and a refusal as shipped already must
    // not read as the package shipped. A trade an earlier batch reported
    // shipped (since the last fetch that listed its package) counts as
    // shipped when the import refuses it: a row of a package shipped in
    // part, delivered again from the same list, reads "部分发货…" again
    // while a trade of it waits and "发货成功" once the rest shipped, never
    // the refusal of the trade that went out before. A batch that stops on
    // the way reports each order it did not deliver with the step it stopped
    // at ("店铺登录已失效，未发货" for a sign-in that has run out); an order
    // whose delivery may have happened without a result says so. The upload
    // and the delivery request are sent once. The batch's workbook stays in
    // the work folder when the batch stops before its result step. A
    // transport failure, after the orders are reported, raises "网络故障".
    void SendDeliverList(const QString& ck);
    // Writes the queue into a new workbook file; true when saved.
    bool MakeDeliverXls(const QString& FileName) const;

    // The URL with every occurrence of the API host's name replaced by the
    // landing host of this run's last sign-in (unchanged before one).
    QString HostUrl(const QString& url) const;
    // The value of the first cookie whose name begins with "rsid_".
    static QString GetQnQueryString(const QString& ck);
    // The fixed display options saved before every trade query (JSON).
    static QString GetPrintSetInfo();
    // Taobao's authorisation address of the assistant's app.
    static QString SignInUrl();
    // True for the service's landing addresses (see doWebLoadEnd).
    static bool IsLandingUrl(const QString& sUrl);
    // The 13-digit random text of a trade query, drawn through the clock.
    static QString QueryRandomText();

    QString Domain() const;
    const QList<TDeliverInfo>& DeliverQueue() const { return FDevilerList; }
    // The name of the shop whose deliveries are queued; empty after
    // BeginDeliver until the first delivery.
    const QString& LastShop() const { return FLastShop; }
    // The trade ids of the package a shipment handle of the shop names, as
    // the last fetch that listed the package gave them; empty for a package
    // no fetch of this manager listed.
    QStringList PackageTrades(const QString& Shop, const QString& Handle) const;
    // The folder where batch workbooks are written ("tmp" in the program
    // folder unless a caller sets another).
    QString WorkDir;

  protected:
    void doWebLoadEnd(TObject* Sender, const QString& sUrl, wkeLoadingResult loadresult);
    void doWebCreateView(TObject* Sender, const QString& sUrl, wkeNavigationType navigationType,
                         PwkeWindowFeatures windowFeatures, wkeWebView& wvw);

  private:
    // A fresh client with the request set-up every request of this manager
    // shares, signed with the cookie text ck.
    std::unique_ptr<TNetHTTPClient> NewClient(const QString& ck) const;
    // A new batch workbook in the work folder, "<n>.xls" with n from 0 to
    // 9998, created empty so that no other batch takes its name.
    QString NewBatchFile() const;
    void ReportResult(bool Success, const QString& Msg, const QString& Number);
    // Sends the queue with the cookie text of its shop, looked up by name and
    // read under one hold of the list; a shop gone from the list sends
    // nothing, and each queued order says it was not shipped.
    void SendQueue();

    QList<TDeliverInfo> FDevilerList;
    // The queue's shop by name: an index taken at one delivery may name
    // another shop at the next, once a sign-in has re-added its shops at the
    // end of the list.
    QString FLastShop;
    // What a fetch told of one package.
    struct TPackage {
        QStringList Trades;  // its trade ids
        QStringList Numbers; // its trade ids and order numbers
        QStringList Shipped; // its trades batches reported shipped since
                             // the fetch
    };
    // Each package fetched, by its shop and its row's shipment handle (the
    // package's id "togetherId" and its receiver's secrets; PackageKey): the
    // handle is the row's own name for the very package it was fetched from
    // and comes back with each delivery, whichever of the package's orders
    // gave the row its number. Two shops may list packages under one handle
    // (without ids, for the same receiver): the shop keeps them apart.
    // Filled and read on the UI thread (order fetch and delivery); a later
    // fetch of a package replaces its entry, and a batch adds the trades it
    // reported shipped.
    QHash<QString, TPackage> FPackages;
    static QString PackageKey(const QString& Shop, const QString& Handle) {
        return Shop + QChar(0) + Handle;
    }
    // Written on the UI thread at a landing, read by the sign-in workers.
    mutable std::mutex FDomainMutex;
    QString FDomain;
};
