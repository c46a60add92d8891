// Pinduoduo shops reached directly through Pinduoduo's merchant back office.
// The seller signs in to each shop on the back office's own login page in a
// pop-up web page; the signed-in page's cookie text is stored with the shop
// and replayed by every later request.
//
// The undelivered-order list and the receiver request carry a request token
// in the header "Anti-Content", made by the script function
// pdd_jiemi(url, nanoFp, apiUid) of the program resource "JS_ANTICONTENT".
// The script runs in a headless page the manager keeps for its whole life;
// tokens are computed on the UI thread.
//
// The back office has one host, the service-host key "pdd_mms"; the origin
// is its scheme and host without a path.
#pragma once

#include "engine_loader.h"
#include "json.h"
#include "shop_manager_base.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <memory>

class TWkePopupPage;
class TNetHTTPClient;

class TPDDShop_MAIN : public TShopManagerBase {
  public:
    // Builds the token page; an unreadable script resource or an engine that
    // cannot start raises.
    TPDDShop_MAIN();
    ~TPDDShop_MAIN() override;

    // ---- sign-in, shops and sign-in state (merchant_backoffice.cpp)

    // Opens the login page in a pop-up web page with a cookie folder of its
    // own and returns at once; spname only changes the caption.
    void LoginShop(const QString& spname) override;
    // Asks the back office for every stored shop whether its cookie still
    // signs it in; an answer that is not successful leaves the flag.
    void CheckEnableAll() override;
    void BeginDeliver() override;
    void EndDeliver() override;

    // The token for a request to url made with the cookie text ck: the
    // values of its first "_nano_fp" and "api_uid" pairs (empty when absent)
    // go to pdd_jiemi as string literals, so no value can change the script.
    // Empty when the script gives no string.
    QString AntiContent(const QString& ck, const QString& url);
    // Reads the signed-in shop of a cookie text and adds it to the store
    // (the sign-in worker's body; transport errors raise).
    void LoadShops(const QString& ck);

    // ---- orders, receivers, shipping (merchant_backoffice_orders.cpp)

    // Appends the undelivered orders of the last seven days by the back
    // office's clock; ol is not cleared. A page whose answer fails is
    // skipped and sets OrdersIncomplete; transport errors raise.
    void getOrderList(int Aindex, QList<TOrderInfo>& ol) override;
    // The receiver in clear text; all fields empty when the answer fails.
    TAddrInfo DecodeReciever(const QString& shopname, const QString& ordersn,
                             const QString& hid) override;
    using TShopManagerBase::Deliver;
    // Ships one order now, the request sent once: "发货成功", the back
    // office's "error_msg", "发货失败" or "网络故障" in res.msg (with the
    // note that the outcome is unknown when the request left).
    void Deliver(int Aindex, const TDeliverInfo& kdinfo, TResultInfo& res) override;
    // Refills the courier list from the back office (transport errors raise).
    void LoadShipCodes(const QString& ck);

    // The undelivered-order query of one page.
    static QString BuildOrderQuery(int Page, qint64 StartMs, qint64 EndMs);
    // The shipping request body with every value as a JSON string.
    static QString BuildShippingJson(const QString& OrderSn, const QString& ShippingName,
                                     int ShippingId, const QString& TrackingNum);
    // The receiver request body.
    static QString BuildReceiverJson(const QString& OrderSn, const QString& Hid);
    // Appends one record per entry of an answer's "list"; Total becomes the
    // answer's "total". Nothing for a text of 10 characters or fewer or an
    // answer without success; raises EJsonError for a longer text that is
    // not a JSON object.
    static void ParseUndeliveredOrders(const QString& Text, QList<TOrderInfo>& List, qint64& Total);
    // The same over the answer's parsed root object.
    static void ReadUndeliveredOrders(const TJsonObject& root, QList<TOrderInfo>& List,
                                      qint64& Total);
    // The records of an answer's "list".
    static void ReadOrderList(const TJsonArray& list, QList<TOrderInfo>& List);
    // A successful answer read in one pass over its UTF-8 bytes, without the
    // document tree (a page of 500 orders in a fraction of the tree's time):
    // the same records and total as ReadUndeliveredOrders (the same cursor
    // and conversions), Listed when its list has entries. Answers false,
    // appending nothing, for text that is not JSON or not laid out plainly
    // (success not the word true, a member given twice, a missing total or
    // list, an entry that is no object, a text member holding an object or
    // array): the tree reads those.
    static bool ScanUndeliveredOrders(const QByteArray& Utf8, QList<TOrderInfo>& List,
                                      qint64& Total, bool& Listed);
    // The order window around the back office's time T (a wall-clock value
    // counted as UTC): StartMs seven days before T, EndMs one minute after.
    static void OrderWindow(const QDateTime& T, qint64& StartMs, qint64& EndMs);
    // The local date-time text of a confirm time in milliseconds since the
    // epoch: short date "yyyy-M-d", a blank and "H:mm:ss"; the time is left
    // out at exactly midnight.
    static QString PayTimeText(qint64 ConfirmMs);

    // ---- addresses and helpers

    static QString Origin();
    // The login page: "/login/?redirectUrl=" + the home address encoded.
    static QString LoginUrl();
    // The home page "/home/", reached once the seller has signed in.
    static QString HomeUrl();
    // Exact comparisons (letter case, query and final "/" included).
    static bool IsLoginUrl(const QString& sUrl);
    static bool IsHomeUrl(const QString& sUrl);
    // The value of the first pair of the cookie text named exactly Name.
    static QString CookieValue(const QString& ck, const QString& Name);
    // Text as a JSON (and JavaScript) string literal, quotes included.
    static QString JsonString(const QString& Text);

    int ShipCodeCount() const { return static_cast<int>(FShipCodeList.size()); }
    // The headless page that holds the token script.
    TWkePopupPage* TokenPage() const { return FPddWeb.get(); }
    // The cookie folder of the last sign-in.
    QString LastCookieFolder() const { return FLastCookieFolder; }
    // Creates the cookie folder of a new sign-in and answers its path: the
    // cookie folder (GetCookiesDir) followed by the decimal Unix seconds of
    // the local clock read as UTC. A folder that exists already (another
    // sign-in within the same second, or one left from before) is never
    // shared: the next free second's name is taken. Raises std::runtime_error
    // when no folder can be created.
    static QString NewCookieFolder();

  protected:
    void InitJsPage();
    void doWebLoadEnd(TObject* Sender, const QString& sUrl, wkeLoadingResult loadresult);
    void RunSignIn(const QString& ck);

  private:
    // Waits (keeping the window alive) until the token page has loaded.
    void WaitForTokenPage();

    std::unique_ptr<TWkePopupPage> FPddWeb;
    bool FTokenPageLoaded = false;
    QHash<QString, int> FShipCodeList;
    QString FLastCookieFolder;
};
