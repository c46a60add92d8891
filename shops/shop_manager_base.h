// The abstract shop-platform manager: the one object through which the main
// window signs shops in, lists them, checks their sign-in state, fetches
// their waiting orders, decrypts receivers and records orders as shipped. It
// owns the shop store; the platform classes override the virtual operations.
//
// A platform constructor runs this constructor first, then sets
// ShopDB()->SetShoptype(...) to its platform's table, then builds its own
// members. A platform class that overrides Deliver(int, ...) should add
// `using TShopManagerBase::Deliver;` so the by-name form stays visible.
#pragma once

#include "shared_types.h"
#include "shop_store.h"

#include <QList>
#include <QString>
#include <memory>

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
    // Appends the waiting orders of the shop at Aindex to ol.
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

    std::unique_ptr<TShopDb> FShopDb;
    bool FDecode = true;
};
