// The one-key-ship run over the ticked rows of the order list: one parcel
// bought on the gift site per row, then the order reported shipped to its
// shop with the courier and tracking number of that purchase. It runs on the
// UI thread; the pauses keep the window alive and are the moments a stop
// request or a tick change can arrive.
#pragma once

#include "purchase_ledger.h"
#include "shared_types.h"

#include <QList>
#include <QSet>
#include <QString>
#include <functional>

class QTreeWidget;
class QTreeWidgetItem;
class TLipinWeb_Q42;
class TShopManagerBase;

class TShipRun {
  public:
    TShipRun(QTreeWidget* Orders, TLipinWeb_Q42& Lipin, TShopManagerBase& Shops);

    // Index of the chosen sender address (-1: none, each shop's return
    // address is the sender) and of the chosen product.
    int AddrIndex = -1;
    int GoodsIndex = -1;
    // Decrypts each receiver before buying. A row whose decryption gives no
    // name or no phone is not bought for ("收货人解密失败，未购买"); a row
    // that already holds a purchase is still delivered with it.
    bool Decode = false;
    // The pause after a purchase (200 ms) and after a delivery (500 ms);
    // PumpSleep unless a test or benchmark replaces it.
    std::function<void(int Milliseconds)> Pause;
    // Read after every row, and before anything is sent for a ticked row
    // (a stop that came before it, or while its receiver was decrypted,
    // leaves that row too).
    std::function<bool()> StopRequested;
    // Where purchases are remembered beyond the current list: bought ones,
    // and those whose outcome is unknown. With a ledger, an order is bought
    // only when the ledger grants it (nothing bought or possibly bought
    // before, or the seller confirmed buying it again), and a purchase that
    // cannot be remembered stops the run after its row.
    TPurchaseLedger* Ledger = nullptr;
    // The seller's say before an order whose earlier purchase has an unknown
    // outcome is bought again: asked once per run, with the question that
    // lists every such ticked order; true buys them once more. Unset, the
    // answer is No.
    std::function<bool(const QString& Question)> ConfirmAgain;

    // The whole run. True when it got to its end (after the last row or a
    // stop request; EndDeliver was called); false when an error ended it,
    // with the reason in Error (EndDeliver is not called then): "网络故障"
    // for a transport failure, the program's own text for its own errors,
    // the technical detail in brackets after either when there is one.
    bool Run(QString& Error);
    // The purchase for one row.
    void BuyOne(int Index, const TAddrInfo& Sender, const TGoodsinfo& Product);
    // After Run: every ticked row the run reached reads "发货成功" (outcomes
    // reported after the fact included).
    bool AllDelivered() const;
    // After Run: why the ledger failed, when it stopped the run (the
    // seller's text); empty otherwise.
    QString LedgerFailure() const { return FLedgerFailure; }
    // After Run: how many ticked orders a stop request left unprocessed
    // (rows after the one the stop came at, and that one when it came
    // before the row was bought for or delivered; not shipped before).
    int Unreached() const { return FUnreached; }

    // A delivery outcome reported after the fact (a batch sent at a shop
    // change, at 100 or after the last row): the first row whose order
    // number equals Res.strcode gets Res.msg as its status; a row whose
    // delivery failed keeps its purchase for the next run.
    static void ApplyResult(QTreeWidget* Orders, const TResultInfo& Res);
    // Whether a row holds a purchase that is not yet delivered (its courier
    // and tracking number are then reused).
    static bool HoldsPurchase(const QTreeWidgetItem* Row);
    // The row holds a purchase: "购买成功", its courier and tracking number.
    static void MarkBought(QTreeWidgetItem* Row, const QString& Courier, const QString& Number);
    // The row's order was bought with an outcome nobody knows: the row says
    // so (Text, or that an earlier purchase's outcome is unknown), and the
    // next run makes sure the ledger knows it too.
    static void MarkUnknown(QTreeWidgetItem* Row, const QString& Text = {});
    // Every number the row's order is known by: its own, then those its
    // platform names for it (the rest of a merged parcel).
    static QStringList RowNumbers(const QTreeWidgetItem* Row, const TShopManagerBase& Shops);
    // After a fetch: rows whose order the ledger holds a purchase for and
    // that are not shipped read "购买成功" again, with its courier and
    // tracking number; rows whose purchase is unknown, or on its way in
    // another running copy, say so.
    static void RestorePurchases(QTreeWidget* Orders, const TPurchaseLedger& Ledger,
                                 const TShopManagerBase& Shops);
    // Writes into the ledger what the rows know of purchases and the file
    // does not (a parcel held on a row, an outcome this window saw to be
    // unknown, a number a row holding a parcel lists that does not lead to
    // a parcel yet, such as a trade merged into a package after its parcel
    // was bought, and one a row read unknown lists that leads nowhere yet,
    // merged into a package after its purchase went unknown): it has to be
    // there before anything lets go of the rows (a fetch, a filter, closing
    // the window) and before a run decides what to buy. Raises
    // EPurchaseLedgerError when the file cannot take it; the rows keep what
    // they hold then. A list without such rows asks nothing of the ledger;
    // one whose rows the file knows whole writes nothing.
    static void WriteHeld(QTreeWidget* Orders, TPurchaseLedger& Ledger,
                          const TShopManagerBase& Shops);
    // The rows that hold what WriteHeld could not write (a row holding a
    // parcel counts as written once the file keeps the parcel and each
    // number it lists leads to a parcel, a row read unknown once each
    // number it lists leads to an entry; every row holding a parcel or an
    // unknown outcome when the file cannot even be read), one
    // line each naming the shop, the order and its courier and tracking
    // number, or that its purchase's outcome is unknown.
    static QStringList Unwritten(QTreeWidget* Orders, const TPurchaseLedger& Ledger,
                                 const TShopManagerBase& Shops);

  private:
    void ShipRow(int Index, const TAddrInfo& Chosen, const TGoodsinfo& Product);
    // Asks the seller once about the ticked orders whose purchase outcome is
    // unknown; those confirmed may be bought again in this run.
    void AskAgain();
    // The ledger failed: the run stops after the current row.
    void LedgerFailed(const EPurchaseLedgerError& E);

    QTreeWidget* FOrders;
    TLipinWeb_Q42& FLipin;
    TShopManagerBase& FShops;
    // The ticked rows the run reached, not shipped before it.
    QList<int> FHandled;
    // Orders (by ledger key) the seller confirmed buying again; each is
    // used up by its next purchase.
    QSet<QString> FConfirmed;
    QString FLedgerFailure;
    int FUnreached = 0;
    // The row ShipRow last looked at was left for a stop, untouched.
    bool FLeftForStop = false;
};
