// The abstract shop-platform manager: the one object through which the main
// window signs shops in, lists them, checks their sign-in state, fetches
// their waiting orders, decrypts receivers and records orders as shipped. It
// owns the shop store; the platform classes override the virtual operations.
//
// A platform constructor runs this constructor first, then sets
// ShopDB()->SetShoptype(...) to its platform's table, then builds its own
// members. A platform class that overrides Deliver(int, ...) should add
// `using TShopManagerBase::Deliver;` so the by-name form stays visible.
//
// The platforms sign in through pop-up web pages; the bookkeeping of those
// pages and of the workers that load the shops of a sign-in lives here.
#pragma once

#include "engine_loader.h"
#include "shared_types.h"
#include "shop_store.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TWkePopupPage;

class TShopManagerBase : public TObject {
  public:
    TShopManagerBase();
    ~TShopManagerBase() override;
    TShopManagerBase(const TShopManagerBase&) = delete;
    TShopManagerBase& operator=(const TShopManagerBase&) = delete;

    // ---- the virtual operations, in this order

    // Opens the platform's sign-in page and returns at once; spname (a stored
    // shop signed in again, or empty for a new shop) only changes the caption.
    // When the sign-in completes, a worker thread loads the shops into
    // ShopDB()->AddShop and calls doOnLogined.
    virtual void LoginShop(const QString& spname) = 0;
    // Fires OnShopLogin(this) when a handler is set; runs on the worker thread.
    virtual void doOnLogined();
    // Appends the waiting orders of the shop at Aindex to ol; tells through
    // OrdersIncomplete (below) whether it had to leave some out.
    virtual void getOrderList(int Aindex, QList<TOrderInfo>& ol) = 0;
    // The receiver of one order in clear text; hid is the order's shipment_id.
    virtual TAddrInfo DecodeReciever(const QString& shopname, const QString& ordersn,
                                     const QString& hid) = 0;
    // Records one order of the shop at Aindex as shipped.
    virtual void Deliver(int Aindex, const TDeliverInfo& kdinfo, TResultInfo& res) = 0;
    // Called once before and once after every one-key-ship run.
    virtual void BeginDeliver();
    virtual void EndDeliver();
    // Sets every stored shop's Enabled flag from the platform's answer.
    virtual void CheckEnableAll() = 0;

    // ---- beyond those

    // The other numbers under which the order a shipment handle of the shop
    // (by name) names may be listed again by a later fetch (a merged
    // parcel's trade ids and the numbers of all its orders), as the last
    // fetch gave them; empty for a platform whose orders are listed under
    // one number only.
    virtual QStringList PackageNumbers(const QString& Shop, const QString& Handle) const {
        Q_UNUSED(Shop);
        Q_UNUSED(Handle);
        return {};
    }

    // ---- forwarding operations

    void LoadFromFile(const QString& fn);
    void ReloadShops();
    void DeleteDisabled();
    void DeleteShop(int Aindex);
    // Delivers through the shop named spname; an unknown name sends nothing
    // and leaves res as it was.
    void Deliver(const QString& spname, const TDeliverInfo& kdinfo, TResultInfo& res);
    // The first shop whose Name equals spname exactly (case-sensitive); -1.
    int GetShopIndexByName(const QString& spname) const;
    // A copy of the shop at Index; std::out_of_range outside 0..ShopCount-1.
    TShopInfo getShopInfo(int Index) const;
    // A copy of the first shop named spname exactly, found and read under one
    // hold of the list (a sign-in on the worker thread re-adds its shops at
    // the end, so an index found first may name another shop when it is
    // read); false when no shop has that name.
    bool FindShop(const QString& spname, TShopInfo& Shop) const;
    // The same, raising std::out_of_range (the seller's text) when no shop
    // has that name.
    TShopInfo ShopByName(const QString& spname) const;
    TShopInfo Shops(int Index) const { return getShopInfo(Index); }

    int ShopCount() const;
    int EnableCount() const;
    int SelectCount() const;
    TShopPlatform Shoptype() const;
    void SetShoptype(TShopPlatform Value);
    // Kept for the settings it stands for; no operation reads it.
    bool OrderDecode() const { return FDecode; }
    void SetOrderDecode(bool Value) { FDecode = Value; }
    TShopDb* ShopDB() const { return FShopDb.get(); }
    // Whether the last getOrderList left out waiting orders of its shop: a
    // page the service kept refusing (after the platform's retries) or
    // answered with a failure was given up, while the pages before or after
    // it were kept (so the list may hold some of the shop's orders, or none
    // of them). A platform's getOrderList clears it when it starts and sets
    // it where it gives a page up; a platform that never gives a page up
    // never sets it. It speaks of a getOrderList that returned (one that
    // raised has told its error). UI thread, as getOrderList.
    bool OrdersIncomplete() const { return FOrdersIncomplete; }
    // Whether DecodeReciever gives the street address too: where it does, a
    // receiver that comes back without one is not whole (the listed address
    // is masked), and nothing may be bought for it.
    bool DecodesAddress() const { return FDecodesAddress; }

    // ---- sign-in pages

    // The sign-in page opened last while it is not yet closed; else nullptr.
    TWkePopupPage* SignInPage() const;
    // Waits until every sign-in worker started so far has ended.
    void WaitForSignIns();

    // ---- events; the first argument is this manager

    // A sign-in completed (fired on the sign-in worker thread: a handler must
    // only post to the UI thread).
    TNotifyEvent OnShopLogin;
    // Trace texts of the platform classes.
    TOnShowLogEvent OnShowLog;
    // Late results of deliveries of a batching platform.
    TOnGetResultEvent OnGetResult;

  protected:
    // Raises the trace event when a handler is set.
    void ShowLog(const QString& Text);
    // Calls Check once for each shop stored when it is called, found again by
    // its name (a shop gone by then is passed over), with its index and a
    // copy of it, while holding the list: a sign-in finishing on the worker
    // thread re-adds its shops at the end of the list, so an index taken
    // before a request could name another shop by the time its answer is
    // stored (a valid shop marked signed out, another asked twice). The
    // sign-in waits for the answer in hand, and what it stores stands
    // afterwards. Pause, when given, runs after each shop checked, with the
    // list released.
    void CheckShopsByName(const std::function<void(int Index, const TShopInfo& Shop)>& Check,
                          const std::function<void()>& Pause = {});
    // Set by the platforms whose decryption gives the address (see
    // DecodesAddress).
    bool FDecodesAddress = false;
    // See OrdersIncomplete; written by getOrderList on the UI thread only.
    bool FOrdersIncomplete = false;

    // The sign-in pages opened; a page is closed at its landing and freed at
    // the next sign-in (or with the manager).
    struct TSignInPage {
        std::unique_ptr<TWkePopupPage> Page;
        bool Landed = false;
        bool Closed = false;
    };
    // Frees the pages closed at their landing (never from inside their own
    // handler) and adds a new page, which it returns.
    TWkePopupPage* AddSignInPage();
    // Marks Page landed. False when it is no sign-in page of this manager or
    // has landed already: the waits of a landing process messages and the
    // page may report further loads meanwhile, so a landing acts once.
    bool MarkLanded(TWkePopupPage* Page);
    // Marks Page closed (FPages may have grown since its landing).
    void MarkClosed(TWkePopupPage* Page);
    // Runs Body on a sign-in worker thread of its own.
    void StartSignInWorker(std::function<void()> Body);
    // For the destructors: a sign-in worker still loading shops writes to
    // the store, so every worker ends first; then every page is closed.
    void CloseSignIns();
    // The set-up of a sign-in page that opens every new window a page asks
    // for in a pop-up window of its own: the shops' agent, a visible window,
    // the shared cookie folder "Cookies" beside the program without the jar
    // of an earlier sign-in, the two handlers; then shows it, loads Url,
    // sets Caption and places the 1000 x 800 window 50 pixels right of the
    // middle of the work area.
    static void ShowPopupSignInPage(TWkePopupPage* Page, const QString& Url, const QString& Caption,
                                    TOnLoadEndEvent OnLoadEnd, TOnCreateViewEvent OnCreateView);

    std::unique_ptr<TShopDb> FShopDb;
    bool FDecode = true;
    std::vector<TSignInPage> FPages;
    std::mutex FThreadsMutex;
    std::vector<std::thread> FThreads;
};
