#include "purchase_ledger.h"
#include "clock.h"
#include "list_views.h"
#include "ship_run.h"
#include "sqlite_base.h"

#include <QDir>
#include <QFileInfo>
#include <QTreeWidget>
#include <exception>

namespace {

const QString KShipped = QStringLiteral("发货成功");

QString LedgerKey(const QString& Shop, const QString& OrderSn) {
    return Shop + QChar(0) + OrderSn;
}

// Seconds since 1970 UTC, the time a purchase is stored with.
qint64 NowSeconds() {
    return TClock::Instance().NowUtc().toSecsSinceEpoch();
}

} // namespace

TPurchaseLedger::TPurchaseLedger() = default;

TPurchaseLedger::~TPurchaseLedger() = default;

bool TPurchaseLedger::Open(const QString& File) {
    FDb.reset();
    FFile = File;
    try {
        QDir().mkpath(QFileInfo(File).absolutePath());
        auto db = std::make_unique<TOstrelSqlite>();
        db->SetDBFileName(File);
        db->DoSql(QStringLiteral("create table if not exists purchases(shop text not null, "
                                 "ordersn text not null, courier text not null, "
                                 "tracking text not null, bought integer not null, "
                                 "primary key(shop, ordersn))"));
        db->DoSql(QStringLiteral("delete from purchases where bought < ?"),
                  {NowSeconds() - qint64(KKeepDays) * 24 * 60 * 60});
        TOstrelSqliteQuery q;
        db->DoQuery(q, QStringLiteral("select shop, ordersn, courier, tracking from purchases "
                                      "order by bought"));
        for (; !q.Eof(); q.Next())
            FItems.insert(LedgerKey(q.FieldAsText(QStringLiteral("shop")),
                                    q.FieldAsText(QStringLiteral("ordersn"))),
                          {q.FieldAsText(QStringLiteral("courier")),
                           q.FieldAsText(QStringLiteral("tracking"))});
        q.Close();
        FDb = std::move(db);
        return true;
    } catch (const std::exception& e) {
        Failed(QString::fromUtf8(e.what()));
    }
    return false;
}

void TPurchaseLedger::Record(const QString& Shop, const QString& OrderSn, const QString& Courier,
                             const QString& Number) {
    FItems.insert(LedgerKey(Shop, OrderSn), {Courier, Number});
    if (!FDb)
        return;
    try {
        FDb->DoSql(QStringLiteral("insert or replace into purchases(shop, ordersn, courier, "
                                  "tracking, bought) values(?, ?, ?, ?, ?)"),
                   {Shop, OrderSn, Courier, Number, NowSeconds()});
    } catch (const std::exception& e) {
        // The purchase is still remembered in memory; the file is not used
        // again in this session.
        FDb.reset();
        Failed(QString::fromUtf8(e.what()));
    }
}

bool TPurchaseLedger::Find(const QString& Shop, const QString& OrderSn, QString& Courier,
                           QString& Number) const {
    const auto it = FItems.constFind(LedgerKey(Shop, OrderSn));
    if (it == FItems.constEnd())
        return false;
    Courier = it->first;
    Number = it->second;
    return true;
}

void TPurchaseLedger::Restore(QTreeWidget* Orders) const {
    if (FItems.isEmpty())
        return;
    for (int i = 0; i < Orders->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = Orders->topLevelItem(i);
        const auto it =
            FItems.constFind(LedgerKey(row->text(ordcol::Shop), row->text(ordcol::OrderSn)));
        if (it != FItems.constEnd() && row->text(ordcol::Status) != KShipped)
            TShipRun::MarkBought(row, it->first, it->second);
    }
}

void TPurchaseLedger::Failed(const QString& Reason) {
    if (FReported)
        return;
    FReported = true;
    if (OnError)
        OnError(this, QStringLiteral("购买记录文件无法使用，本次的购买只记在内存中（%1：%2）")
                          .arg(QDir::toNativeSeparators(FFile), Reason));
}
