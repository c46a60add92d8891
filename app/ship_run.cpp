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
// Set on the tracking-number cell of a row whose purchase succeeded.
const int KPurchaseRole = Qt::UserRole + 1;
// Set on the status cell of a row whose outcome a batching platform
// reported through OnGetResult.
const int KReportedRole = Qt::UserRole + 2;

QString Sub(const QTreeWidgetItem* Row, int Col) {
    return Row->text(Col);
}

// The reason a run ended, for the status bar.
} // namespace

TShipRun::TShipRun(QTreeWidget* Orders, TLipinWeb_Q42& Lipin, TShopManagerBase& Shops)
    : Pause([](int ms) { PumpSleep(ms); }), StopRequested([] { return false; }), FOrders(Orders),
      FLipin(Lipin), FShops(Shops) {}

void TShipRun::MarkBought(QTreeWidgetItem* Row, const QString& Courier, const QString& Number) {
    Row->setText(ordcol::Status, KBought);
    Row->setText(ordcol::Courier, Courier);
    Row->setText(ordcol::TrackingNo, Number);
    Row->setData(ordcol::TrackingNo, KPurchaseRole, true);
}

bool TShipRun::HoldsPurchase(const QTreeWidgetItem* Row) {
    return Row->data(ordcol::TrackingNo, KPurchaseRole).toBool() &&
           Sub(Row, ordcol::Status) != KShipped;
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
    TResultInfo res;
    FLipin.ApiBuy(bi, Sender, res);
    if (res.success) {
        MarkBought(row, res.msg, res.strcode);
        if (Ledger)
            Ledger->Record(Sub(row, ordcol::Shop), bi.ordersn, res.msg, res.strcode);
    } else {
        row->setText(ordcol::Status, res.msg);
    }
    Pause(200);
}

void TShipRun::ShipRow(int Index, const TAddrInfo& Chosen, const TGoodsinfo& Product) {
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

    // An order bought before (in this window, or before a restart through
    // the ledger's file) is not bought again: its delivery is retried with
    // the courier and number of that purchase. The same order listed twice
    // gets the purchase its other row made.
    QString courier, number;
    if (!HoldsPurchase(row) && Ledger &&
        Ledger->Find(shop, Sub(row, ordcol::OrderSn), courier, number))
        MarkBought(row, courier, number);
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
        FShops.BeginDeliver();
        FHandled.clear();
        const int rows = FOrders->topLevelItemCount();
        for (int i = 0; i < rows && i < FOrders->topLevelItemCount(); ++i) {
            ShipRow(i, chosen, product);
            if (StopRequested())
                break;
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
