// The one-key-ship run over the ticked rows of the order list: one parcel
// bought on the gift site per row, then the order reported shipped to its
// shop with the courier and tracking number of that purchase. It runs on the
// UI thread; the pauses keep the window alive and are the moments a stop
// request or a tick change can arrive.
#pragma once

#include "shared_types.h"

#include <QHash>
#include <QPair>
#include <QString>
#include <functional>

class QTreeWidget;
class QTreeWidgetItem;
class TLipinWeb_Q42;
class TShopManagerBase;

// The purchases made while the window is open, by shop and order number. A
// fetch clears the order list; an order that comes back (its delivery failed,
// or the seller fetched again before shipping) gets the courier and tracking
// number it was bought with, so it is delivered with them and never bought a
// second time.
class TPurchaseLedger {
  public:
    void Record(const QString& Shop, const QString& OrderSn, const QString& Courier,
                const QString& Number);
    int Count() const { return static_cast<int>(FItems.size()); }
    // The courier and tracking number of a recorded purchase.
    bool Find(const QString& Shop, const QString& OrderSn, QString& Courier, QString& Number) const;
    // Rows of Orders that match a recorded purchase and are not shipped read
    // "购买成功" again, with their courier and tracking number.
    void Restore(QTreeWidget* Orders) const;

  private:
    QHash<QString, QPair<QString, QString>> FItems;
};

class TShipRun {
  public:
    TShipRun(QTreeWidget* Orders, TLipinWeb_Q42& Lipin, TShopManagerBase& Shops);

    // Index of the chosen sender address (-1: none, each shop's return
    // address is the sender) and of the chosen product.
    int AddrIndex = -1;
    int GoodsIndex = -1;
    // Decrypts each receiver before buying.
    bool Decode = false;
    // The pause after a purchase (200 ms) and after a delivery (500 ms);
    // PumpSleep unless a test or benchmark replaces it.
    std::function<void(int Milliseconds)> Pause;
    // Read after every row.
    std::function<bool()> StopRequested;
    // Where successful purchases are remembered beyond the current list.
    TPurchaseLedger* Ledger = nullptr;

    // The whole run. True when it got to its end (after the last row or a
    // stop request; EndDeliver was called); false when an error ended it,
    // with the reason in Error (EndDeliver is not called then).
    bool Run(QString& Error);
    // The purchase for one row.
    void BuyOne(int Index, const TAddrInfo& Sender, const TGoodsinfo& Product);

    // A delivery outcome reported after the fact (a batch sent at a shop
    // change, at 100 or after the last row): the first row whose order
    // number equals Res.strcode gets Res.msg as its status; a row whose
    // delivery failed keeps its purchase for the next run.
    static void ApplyResult(QTreeWidget* Orders, const TResultInfo& Res);
    // Whether a row holds a purchase made in this window that is not yet
    // delivered (its courier and tracking number are then reused).
    static bool HoldsPurchase(const QTreeWidgetItem* Row);

  private:
    void ShipRow(int Index, const TAddrInfo& Chosen, const TGoodsinfo& Product);

    QTreeWidget* FOrders;
    TLipinWeb_Q42& FLipin;
    TShopManagerBase& FShops;
};
