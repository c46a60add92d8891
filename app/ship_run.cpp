#include "ship_run.h"

#include "error_texts.h"
#include "event_pump.h"
#include "list_views.h"
#include "text_helpers.h"
#include "giftsite_client.h"
#include "shop_manager_base.h"

#include <QTreeWidget>
#include <exception>
#include <stdexcept>

namespace {

const QString KShipped = QStringLiteral("发货成功");
const QString KBought = QStringLiteral("购买成功");
const QString KNotDecrypted = QStringLiteral("收货人解密失败，未购买");
// An order whose earlier purchase may have gone through, not confirmed for
// another: in the list after a fetch, and when the run passes it over.
const QString KUnknownBefore = QStringLiteral("上次购买结果未知，请到礼品网站核对");
const QString KUnknownNotBought = QStringLiteral("购买结果未知，未再次购买，请到礼品网站核对");
// Another running copy's purchase of the order is on its way: in the run,
// and in the list after a fetch.
const QString KBuyingElsewhere = QStringLiteral("正在另一个窗口中购买，未再次购买");
const QString KBuyingElsewhereFetched = QStringLiteral("正在另一个窗口中购买，请稍后重新获取订单");
// The ledger could not claim the order: nothing is bought that could not be
// remembered.
const QString KNotRemembered = QStringLiteral("购买记录无法保存，未购买");
// At most this many orders are named in the question before buying again.
constexpr int KAskLines = 20;
// Set on the tracking-number cell of a row whose purchase succeeded.
const int KPurchaseRole = Qt::UserRole + 1;
// Set on the status cell of a row whose outcome a batching platform
// reported through OnGetResult.
const int KReportedRole = Qt::UserRole + 2;
// Set on the status cell of a row whose order's purchase outcome this
// window saw to be unknown.
const int KUnknownRole = Qt::UserRole + 3;

QString Sub(const QTreeWidgetItem* Row, int Col) {
    return Row->text(Col);
}

} // namespace

TShipRun::TShipRun(QTreeWidget* Orders, TLipinWeb_Q42& Lipin, TShopManagerBase& Shops)
    : Pause([](int ms) { PumpSleep(ms); }), StopRequested([] { return false; }), FOrders(Orders),
      FLipin(Lipin), FShops(Shops) {}

void TShipRun::MarkBought(QTreeWidgetItem* Row, const QString& Courier, const QString& Number) {
    Row->setText(ordcol::Status, KBought);
    Row->setText(ordcol::Courier, Courier);
    Row->setText(ordcol::TrackingNo, Number);
    Row->setData(ordcol::TrackingNo, KPurchaseRole, true);
    Row->setData(ordcol::Status, KUnknownRole, QVariant());
}

void TShipRun::MarkUnknown(QTreeWidgetItem* Row, const QString& Text) {
    Row->setText(ordcol::Status, Text.isEmpty() ? KUnknownBefore : Text);
    Row->setData(ordcol::Status, KUnknownRole, true);
}

bool TShipRun::HoldsPurchase(const QTreeWidgetItem* Row) {
    return Row->data(ordcol::TrackingNo, KPurchaseRole).toBool() &&
           Sub(Row, ordcol::Status) != KShipped;
}

QStringList TShipRun::RowNumbers(const QTreeWidgetItem* Row, const TShopManagerBase& Shops) {
    QStringList numbers = {Sub(Row, ordcol::OrderSn)};
    for (const QString& n : Shops.PackageNumbers(Sub(Row, ordcol::Shop), Sub(Row, ordcol::Handle)))
        if (!numbers.contains(n))
            numbers << n;
    return numbers;
}

namespace {

// The rows of Orders not shipped that Take keeps, and the order each stands
// for, as the ledger is asked about it.
std::pair<QList<QTreeWidgetItem*>, QList<TPurchaseLedger::TOrderNumbers>>
UnshippedRows(QTreeWidget* Orders, const TShopManagerBase& Shops,
              const std::function<bool(const QTreeWidgetItem*)>& Take) {
    std::pair<QList<QTreeWidgetItem*>, QList<TPurchaseLedger::TOrderNumbers>> found;
    for (int i = 0; i < Orders->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = Orders->topLevelItem(i);
        if (Sub(row, ordcol::Status) == KShipped || !Take(row))
            continue;
        found.first << row;
        found.second.append({Sub(row, ordcol::Shop), TShipRun::RowNumbers(row, Shops)});
    }
    return found;
}

} // namespace

void TShipRun::RestorePurchases(QTreeWidget* Orders, const TPurchaseLedger& Ledger,
                                const TShopManagerBase& Shops) {
    if (!Ledger.Persistent())
        return;
    const auto [rows, asked] =
        UnshippedRows(Orders, Shops, [](const QTreeWidgetItem*) { return true; });
    const QList<TPurchaseLedger::TEntry> held = Ledger.Lookup(asked);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        using S = TPurchaseLedger::TState;
        const TPurchaseLedger::TEntry& e = held[i];
        if (e.State == S::Bought)
            MarkBought(rows[i], e.Courier, e.Number);
        else if (e.State == S::Unknown && !HoldsPurchase(rows[i]))
            MarkUnknown(rows[i]);
        else if (e.State == S::Buying && !HoldsPurchase(rows[i]))
            rows[i]->setText(ordcol::Status, KBuyingElsewhereFetched);
    }
}

void TShipRun::BuyOne(int Index, const TAddrInfo& Sender, const TGoodsinfo& Product) {
    QTreeWidgetItem* row = FOrders->topLevelItem(Index);
    if (Sub(row, ordcol::Status) == KShipped)
        return;
    TBuyInfo bi;
    bi.ordersn = Sub(row, ordcol::OrderSn);
    bi.name = Sub(row, ordcol::RecName);
    bi.mobile = Sub(row, ordcol::RecTel);
    bi.Address = Sub(row, ordcol::RecAddress);
    bi.goodsid = Product.id;
    const QString shop = Sub(row, ordcol::Shop);
    // The order is claimed in the ledger, under every number it is known
    // by, before the purchase leaves: bought meanwhile (by another running
    // copy), on its way in another copy, or bought before with an outcome
    // nobody knows and not confirmed again, it is not bought.
    if (Ledger) {
        const QString key = TPurchaseLedger::Key(shop, bi.ordersn);
        QString courier, number;
        try {
            switch (Ledger->Claim(shop, RowNumbers(row, FShops), FConfirmed.contains(key), courier,
                                  number)) {
            case TPurchaseLedger::TClaim::Bought:
                MarkBought(row, courier, number);
                return;
            case TPurchaseLedger::TClaim::Unknown:
                MarkUnknown(row, KUnknownNotBought);
                return;
            case TPurchaseLedger::TClaim::Buying:
                row->setText(ordcol::Status, KBuyingElsewhere);
                return;
            case TPurchaseLedger::TClaim::Granted:
                FConfirmed.remove(key);
                break;
            }
        } catch (const EPurchaseLedgerError& e) {
            row->setText(ordcol::Status, KNotRemembered);
            LedgerFailed(e);
            return;
        }
    }
    TResultInfo res;
    const TBuyOutcome outcome = FLipin.ApiBuy(bi, Sender, res);
    try {
        switch (outcome) {
        case TBuyOutcome::Bought:
            MarkBought(row, res.msg, res.strcode);
            if (Ledger)
                Ledger->Record(shop, bi.ordersn, res.msg, res.strcode);
            break;
        case TBuyOutcome::NotBought:
            row->setText(ordcol::Status, res.msg);
            if (Ledger)
                Ledger->Release(shop, bi.ordersn);
            break;
        case TBuyOutcome::Unknown:
            // The site may have bought: the claim stays, and the order reads
            // "unknown" from now on, here and in every later run.
            MarkUnknown(row, res.msg);
            if (Ledger)
                Ledger->Unresolved(shop, bi.ordersn);
            break;
        }
    } catch (const EPurchaseLedgerError& e) {
        // The purchase stays on the row, and the claim in the file says the
        // order may be bought (settled, when the file still takes that);
        // nothing more is bought in this run.
        LedgerFailed(e);
        try {
            Ledger->Unresolved(shop, bi.ordersn);
        } catch (const EPurchaseLedgerError&) {
        }
    }
    Pause(200);
}

void TShipRun::LedgerFailed(const EPurchaseLedgerError& E) {
    if (FLedgerFailure.isEmpty())
        FLedgerFailure = E.Text();
}

namespace {

// Whether the row holds what this window knows of a purchase: a parcel
// bought, or an outcome seen to be unknown.
bool HoldsKnowledge(const QTreeWidgetItem* Row) {
    return TShipRun::HoldsPurchase(Row) || Row->data(ordcol::Status, KUnknownRole).toBool();
}

// Whether what the row holds is in the file, as Held says the file holds
// the row's order: a parcel needs a purchase there (another copy's claim on
// its way, or this copy's own left standing by a file that refused to settle
// it, is no record of the parcel the window saw bought), and each number the
// row lists leading to a parcel (which Untied tells apart); an unknown
// outcome needs any entry.
bool Written(const QTreeWidgetItem* Row, const TPurchaseLedger::TEntry& Held) {
    using S = TPurchaseLedger::TState;
    if (TShipRun::HoldsPurchase(Row))
        return Held.State == S::Bought;
    return !Row->data(ordcol::Status, KUnknownRole).toBool() || Held.State != S::None;
}

// The parcel Row holds, for its order as Order lists it.
TPurchaseLedger::THeldParcel HeldParcel(const QTreeWidgetItem* Row,
                                        const TPurchaseLedger::TOrderNumbers& Order) {
    return {Order.Shop, Order.Numbers, Sub(Row, ordcol::Courier), Sub(Row, ordcol::TrackingNo)};
}

// The rows of Rows holding a parcel that the file, as Held says, knows the
// order to be bought with: the numbers they list are to lead to it.
std::pair<QList<qsizetype>, QList<TPurchaseLedger::THeldParcel>>
BoughtRows(const QList<QTreeWidgetItem*>& Rows, const QList<TPurchaseLedger::TOrderNumbers>& Orders,
           const QList<TPurchaseLedger::TEntry>& Held) {
    std::pair<QList<qsizetype>, QList<TPurchaseLedger::THeldParcel>> found;
    for (qsizetype i = 0; i < Rows.size(); ++i)
        if (TShipRun::HoldsPurchase(Rows[i]) && Held[i].State == TPurchaseLedger::TState::Bought) {
            found.first << i;
            found.second << HeldParcel(Rows[i], Orders[i]);
        }
    return found;
}

// The rows of Rows holding no parcel whose order the file, as Held says,
// knows only as a purchase with an unknown outcome: the numbers they list
// are to lead to it.
std::pair<QList<qsizetype>, QList<TPurchaseLedger::TOrderNumbers>>
UnknownRows(const QList<QTreeWidgetItem*>& Rows,
            const QList<TPurchaseLedger::TOrderNumbers>& Orders,
            const QList<TPurchaseLedger::TEntry>& Held) {
    std::pair<QList<qsizetype>, QList<TPurchaseLedger::TOrderNumbers>> found;
    for (qsizetype i = 0; i < Rows.size(); ++i)
        if (!TShipRun::HoldsPurchase(Rows[i]) &&
            Held[i].State == TPurchaseLedger::TState::Unknown) {
            found.first << i;
            found.second << Orders[i];
        }
    return found;
}

// Writes what Rows hold and the file, as Held says, does not, and ties each
// number a row holding a parcel lists to its parcel, and each number a row
// read unknown lists to that unknown purchase; Held then says what the file
// holds.
void WriteMissing(TPurchaseLedger& Ledger, const QList<QTreeWidgetItem*>& Rows,
                  const QList<TPurchaseLedger::TOrderNumbers>& Orders,
                  QList<TPurchaseLedger::TEntry>& Held) {
    using S = TPurchaseLedger::TState;
    // Those the file knows bought: a row read bought after a fetch may list
    // numbers its order came to be known by since (a trade merged into its
    // waiting package), which must lead to the parcel it ships with. They
    // are tied after what the file lacks whole is written.
    const QList<TPurchaseLedger::THeldParcel> bought = BoughtRows(Rows, Orders, Held).second;
    for (qsizetype i = 0; i < Rows.size(); ++i) {
        QTreeWidgetItem* row = Rows[i];
        if (Written(row, Held[i]))
            continue;
        if (TShipRun::HoldsPurchase(row)) {
            // Recorded under every number the row lists.
            Held[i] = {S::Bought, Sub(row, ordcol::Courier), Sub(row, ordcol::TrackingNo)};
            Ledger.Record(Orders[i].Shop, Orders[i].Numbers, Held[i].Courier, Held[i].Number);
        } else {
            Ledger.MarkUnknown(Orders[i].Shop, Orders[i].Numbers);
            Held[i].State = S::Unknown;
        }
    }
    Ledger.TieHeld(bought);
    // A trade merged into a package whose purchase is unknown may have its
    // parcel in that purchase: once listed alone (the package split apart,
    // its other trades refunded) it must read unknown too, not free to buy.
    Ledger.TieUnknown(UnknownRows(Rows, Orders, Held).second);
}

} // namespace

void TShipRun::WriteHeld(QTreeWidget* Orders, TPurchaseLedger& Ledger,
                         const TShopManagerBase& Shops) {
    const auto [rows, orders] = UnshippedRows(Orders, Shops, HoldsKnowledge);
    if (rows.isEmpty())
        return;
    QList<TPurchaseLedger::TEntry> held = Ledger.Lookup(orders);
    WriteMissing(Ledger, rows, orders, held);
}

QStringList TShipRun::Unwritten(QTreeWidget* Orders, const TPurchaseLedger& Ledger,
                                const TShopManagerBase& Shops) {
    const auto [rows, orders] = UnshippedRows(Orders, Shops, HoldsKnowledge);
    QList<TPurchaseLedger::TEntry> held(rows.size());
    // Rows holding a parcel, or read unknown, that some number they list
    // does not lead to.
    QSet<qsizetype> loose;
    if (!rows.isEmpty()) {
        try {
            held = Ledger.Lookup(orders);
            const auto [at, parcels] = BoughtRows(rows, orders, held);
            const QList<QStringList> untied = Ledger.Untied(parcels);
            for (qsizetype k = 0; k < at.size(); ++k)
                if (!untied[k].isEmpty())
                    loose.insert(at[k]);
            const auto [unknownAt, unknown] = UnknownRows(rows, orders, held);
            const QList<QStringList> untiedUnknown = Ledger.UntiedUnknown(unknown);
            for (qsizetype k = 0; k < unknownAt.size(); ++k)
                if (!untiedUnknown[k].isEmpty())
                    loose.insert(unknownAt[k]);
        } catch (const EPurchaseLedgerError&) {
            // Nothing can be read: every row counts as not written.
            held = QList<TPurchaseLedger::TEntry>(rows.size());
        }
    }
    QStringList lines;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QTreeWidgetItem* row = rows[i];
        if (Written(row, held[i]) && !loose.contains(i))
            continue;
        const QString order = QStringLiteral("店铺“%1” 订单 %2：")
                                  .arg(Sub(row, ordcol::Shop), Sub(row, ordcol::OrderSn));
        lines << (HoldsPurchase(row)
                      ? order + QStringLiteral("%1，单号 %2")
                                    .arg(Sub(row, ordcol::Courier), Sub(row, ordcol::TrackingNo))
                      : order + QStringLiteral("购买结果未知"));
    }
    return lines;
}

void TShipRun::AskAgain() {
    FConfirmed.clear();
    if (!Ledger)
        return;
    // The ticked rows, and every row that holds what this window knows of a
    // purchase: what the file lacks of it is written first, so that it
    // outlives this window.
    const auto [rows, orders] = UnshippedRows(FOrders, FShops, [](const QTreeWidgetItem* Row) {
        return Row->checkState(ordcol::Caption) == Qt::Checked || HoldsKnowledge(Row);
    });
    QList<TPurchaseLedger::TEntry> held = Ledger->Lookup(orders);
    WriteMissing(*Ledger, rows, orders, held);
    using S = TPurchaseLedger::TState;
    // Only an unknown outcome is asked about: a purchase on its way in
    // another copy is neither asked about nor bought.
    QSet<QString> asked;
    QStringList lines;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QTreeWidgetItem* row = rows[i];
        const QString key = TPurchaseLedger::Key(Sub(row, ordcol::Shop), Sub(row, ordcol::OrderSn));
        if (row->checkState(ordcol::Caption) != Qt::Checked || HoldsPurchase(row) ||
            held[i].State != S::Unknown || asked.contains(key))
            continue;
        asked.insert(key);
        if (lines.size() < KAskLines)
            lines << QStringLiteral("店铺“%1” 订单 %2")
                         .arg(Sub(row, ordcol::Shop), Sub(row, ordcol::OrderSn));
    }
    if (asked.isEmpty())
        return;
    if (asked.size() > lines.size())
        lines << QStringLiteral("……共 %1 个订单").arg(asked.size());
    const QString question =
        QStringLiteral("以下订单上次购买的结果未知，礼品网站可能已经为它们购买过包裹：\n\n") +
        lines.join(u'\n') + QStringLiteral("\n\n请先到礼品网站核对。仍要再次购买这些订单吗？");
    if (ConfirmAgain && ConfirmAgain(question))
        FConfirmed = asked;
}

void TShipRun::ShipRow(int Index, const TAddrInfo& Chosen, const TGoodsinfo& Product) {
    FLeftForStop = false;
    QTreeWidgetItem* row = FOrders->topLevelItem(Index);
    const QString shop = Sub(row, ordcol::Shop);
    if (row->checkState(ordcol::Caption) != Qt::Checked || Sub(row, ordcol::Status) == KShipped)
        return;

    FHandled << Index;
    // A shop deleted after its orders were fetched cannot be shipped to:
    // nothing is bought for its rows.
    if (FShops.GetShopIndexByName(shop) < 0) {
        row->setText(ordcol::Status, QStringLiteral("请先登录店铺"));
        return;
    }
    // A stop that came before anything was sent for this row (while the
    // seller was asked before buying again, while the receiver was
    // decrypted) leaves it, as it leaves the rows after it.
    const auto leftForStop = [this] {
        if (!StopRequested())
            return false;
        FHandled.removeLast();
        FLeftForStop = true;
        return true;
    };
    if (leftForStop())
        return;
    // A receiver comes back with a name and a phone, and with its address
    // where the platform decrypts that too; without them the row's masked
    // one would be bought for.
    bool decrypted = false;
    if (Decode) {
        const TAddrInfo rec =
            FShops.DecodeReciever(shop, Sub(row, ordcol::OrderSn), Sub(row, ordcol::Handle));
        decrypted = !rec.Name.isEmpty() && !rec.Tel.isEmpty() &&
                    (!FShops.DecodesAddress() || !rec.Addrs.isEmpty());
        if (decrypted) {
            row->setText(ordcol::RecName, rec.Name);
            row->setText(ordcol::RecTel, rec.Tel);
            if (!rec.Province.isEmpty()) {
                row->setText(ordcol::RecAddress,
                             rec.Province + u' ' + rec.city + u' ' + rec.area + u' ' + rec.Addrs);
            } else if (!rec.Addrs.isEmpty()) {
                TAddrInfo old;
                SplitAddress(Sub(row, ordcol::RecAddress), old);
                row->setText(ordcol::RecAddress,
                             old.Province + u' ' + old.city + u' ' + old.area + u' ' + rec.Addrs);
            }
        }
    }

    if (Decode && leftForStop())
        return;

    // An order bought before (in this window, or before a restart through
    // the ledger's file) is not bought again: its delivery is retried with
    // the courier and number of that purchase. The same order listed twice
    // gets the purchase its other row made.
    try {
        if (!HoldsPurchase(row) && Ledger) {
            const QStringList numbers = RowNumbers(row, FShops);
            const TPurchaseLedger::TEntry held = Ledger->Lookup(shop, numbers);
            if (held.State == TPurchaseLedger::TState::Bought) {
                MarkBought(row, held.Courier, held.Number);
                // Delivered with that parcel: every number the row lists
                // leads to it first, or a trade of the row that this
                // delivery leaves waiting could be listed alone later and
                // bought for again. Untied, the row keeps its parcel and is
                // not delivered.
                try {
                    Ledger->TieHeld({{shop, numbers, held.Courier, held.Number}});
                } catch (const EPurchaseLedgerError& e) {
                    return LedgerFailed(e);
                }
            } else if (held.State == TPurchaseLedger::TState::Buying) {
                row->setText(ordcol::Status, KBuyingElsewhere);
                return;
            }
        }
    } catch (const EPurchaseLedgerError& e) {
        row->setText(ordcol::Status, KNotRemembered);
        return LedgerFailed(e);
    }
    if (!HoldsPurchase(row)) {
        if (Decode && !decrypted) {
            row->setText(ordcol::Status, KNotDecrypted);
            return;
        }
        TAddrInfo sender;
        if (!Chosen.Name.isEmpty()) {
            sender = Chosen;
        } else {
            TShopInfo info;
            const QString ret = FShops.FindShop(shop, info) ? info.refAddr : QString();
            if (ret.isEmpty()) {
                row->setText(ordcol::Status, QStringLiteral("店铺未设置退货地址"));
                return;
            }
            SplitFullAddress(ret, sender);
        }
        BuyOne(Index, sender, Product);
        if (!HoldsPurchase(row))
            return;
    }

    TDeliverInfo kd;
    kd.ordersn = Sub(row, ordcol::OrderSn);
    kd.expname = Sub(row, ordcol::Courier);
    kd.expnum = Sub(row, ordcol::TrackingNo);
    kd.strcode = shop;
    kd.msg = Sub(row, ordcol::Handle);
    kd.intcode = 0;
    TResultInfo res;
    row->setData(ordcol::Status, KReportedRole, QVariant());
    FShops.Deliver(shop, kd, res);
    // A batching platform may send this very row in a batch before Deliver
    // returns (its queue reached 100): the outcome it reported stands over
    // the waiting text.
    if (!row->data(ordcol::Status, KReportedRole).toBool())
        row->setText(ordcol::Status, res.msg);
    if (res.msg == KShipped)
        row->setData(ordcol::TrackingNo, KPurchaseRole, QVariant());
    Pause(500);
}

bool TShipRun::Run(QString& Error) {
    try {
        TAddrInfo chosen;
        if (AddrIndex >= 0)
            chosen = FLipin.GetAddrList(AddrIndex);
        if (GoodsIndex < 0)
            throw std::runtime_error("未选择快递");
        const TGoodsinfo product = FLipin.GetGoodsList(GoodsIndex);
        FLedgerFailure.clear();
        try {
            AskAgain();
        } catch (const EPurchaseLedgerError& e) {
            LedgerFailed(e);
            Error = e.Text();
            return false;
        }
        FShops.BeginDeliver();
        FHandled.clear();
        FUnreached = 0;
        const int rows = FOrders->topLevelItemCount();
        for (int i = 0; i < rows && i < FOrders->topLevelItemCount(); ++i) {
            ShipRow(i, chosen, product);
            if (!FLedgerFailure.isEmpty())
                break;
            if (StopRequested()) {
                // What the stop left: the ticked orders after this row, and
                // this one when the stop came before it was bought for.
                for (int j = FLeftForStop ? i : i + 1; j < rows && j < FOrders->topLevelItemCount();
                     ++j) {
                    const QTreeWidgetItem* later = FOrders->topLevelItem(j);
                    if (later->checkState(ordcol::Caption) == Qt::Checked &&
                        Sub(later, ordcol::Status) != KShipped)
                        ++FUnreached;
                }
                break;
            }
        }
        FShops.EndDeliver();
        return true;
    } catch (const std::exception& e) {
        // The seller reads what happened; the transport's own words follow.
        Error = SellerErrorText(e);
    } catch (...) {
        Error = QStringLiteral("未知错误");
    }
    return false;
}

bool TShipRun::AllDelivered() const {
    for (int i : FHandled) {
        const QTreeWidgetItem* row = FOrders->topLevelItem(i);
        if (row && Sub(row, ordcol::Status) != KShipped)
            return false;
    }
    return true;
}

void TShipRun::ApplyResult(QTreeWidget* Orders, const TResultInfo& Res) {
    for (int i = 0; i < Orders->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = Orders->topLevelItem(i);
        if (row->text(ordcol::OrderSn) == Res.strcode) {
            row->setText(ordcol::Status, Res.msg);
            row->setData(ordcol::Status, KReportedRole, true);
            // Delivered: the purchase is used up. A failed row keeps it and
            // is delivered with it in the next run, never bought again.
            if (Res.msg == KShipped)
                row->setData(ordcol::TrackingNo, KPurchaseRole, QVariant());
            return;
        }
    }
}
