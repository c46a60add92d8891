#include "purchase_ledger.h"
#include "clock.h"
#include "list_views.h"
#include "ship_run.h"
#include "sqlite_base.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTreeWidget>
#include <QUuid>
#include <exception>
#include <sqlite3.h>

namespace {

const QString KShipped = QStringLiteral("发货成功");

// Seconds since 1970 UTC, the time an entry is stored with.
qint64 NowSeconds() {
    return TClock::Instance().NowUtc().toSecsSinceEpoch();
}

// Why the file failed, in the seller's words.
QString Reason(const std::exception& E) {
    const auto* sql = dynamic_cast<const ESQLite3Error*>(&E);
    if (!sql)
        return QString::fromUtf8(E.what());
    QString why;
    switch (sql->Code() & 0xff) {
    case SQLITE_PERM:
    case SQLITE_AUTH:
        why = QStringLiteral("没有访问权限");
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        why = QStringLiteral("文件正被另一个程序使用");
        break;
    case SQLITE_NOMEM:
        why = QStringLiteral("内存不足");
        break;
    case SQLITE_READONLY:
        why = QStringLiteral("文件只读");
        break;
    case SQLITE_IOERR:
        why = QStringLiteral("读写文件出错");
        break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        why = QStringLiteral("文件已损坏");
        break;
    case SQLITE_FULL:
        why = QStringLiteral("磁盘已满");
        break;
    case SQLITE_CANTOPEN:
        why = QStringLiteral("无法打开文件");
        break;
    default:
        why = QStringLiteral("文件内容不是购买记录");
        break;
    }
    return why + QStringLiteral("，错误代码 %1").arg(sql->Code());
}

const QString KCreateBought =
    QStringLiteral("create table if not exists purchases(shop text not null, "
                   "ordersn text not null, courier text not null, tracking text not null, "
                   "bought integer not null, primary key(shop, ordersn))");
// An order claimed for a purchase whose outcome is not (yet) known; claim
// names the claim that wrote it last.
const QString KCreateUnknown =
    QStringLiteral("create table if not exists unknown_purchases(shop text not null, "
                   "ordersn text not null, since integer not null, claim text not null, "
                   "primary key(shop, ordersn))");

} // namespace

EPurchaseLedgerError::EPurchaseLedgerError(const QString& Text)
    : std::runtime_error(Text.toStdString()), FText(Text) {}

TPurchaseLedger::TPurchaseLedger() = default;

TPurchaseLedger::~TPurchaseLedger() = default;

QString TPurchaseLedger::Failure(const std::exception& E) const {
    return QStringLiteral("购买记录文件无法使用（%1：%2）")
        .arg(QDir::toNativeSeparators(FFile), Reason(E));
}

TOstrelSqlite& TPurchaseLedger::Db() const {
    if (!FDb)
        throw EPurchaseLedgerError(FOpenFailure.isEmpty() ? QStringLiteral("购买记录文件未打开")
                                                          : FOpenFailure);
    return *FDb;
}

bool TPurchaseLedger::Open(const QString& File) {
    FDb.reset();
    FFreshClaims.clear();
    FFile = File;
    FOpenFailure.clear();
    try {
        if (!QDir().mkpath(QFileInfo(File).absolutePath()))
            throw std::runtime_error("无法创建文件夹");
        auto db = std::make_unique<TOstrelSqlite>();
        db->SetDBFileName(File);
        const TSqlParams old = {NowSeconds() - qint64(KKeepDays) * 24 * 60 * 60};
        db->DoSqlTransaction(
            {{KCreateBought, {}},
             {KCreateUnknown, {}},
             {QStringLiteral("delete from purchases where bought < ?"), old},
             {QStringLiteral("delete from unknown_purchases where since < ?"), old}});
        // The columns the ledger reads are there.
        TOstrelSqliteQuery q;
        db->DoQuery(q, QStringLiteral("select shop, ordersn, courier, tracking, bought from "
                                      "purchases limit 1"));
        q.Close();
        db->DoQuery(q, QStringLiteral("select shop, ordersn, since, claim from "
                                      "unknown_purchases limit 1"));
        q.Close();
        FDb = std::move(db);
        return true;
    } catch (const std::exception& e) {
        FOpenFailure = Failure(e);
    }
    if (OnError)
        OnError(this, FOpenFailure + QStringLiteral("，为免重复购买，一键发货不会购买包裹"));
    return false;
}

TPurchaseLedger::TClaim TPurchaseLedger::Claim(const QString& Shop, const QString& OrderSn,
                                               bool Again, QString& Courier, QString& Number) {
    const QString key = Key(Shop, OrderSn);
    return WithFile([&](TOstrelSqlite& db) {
        // One transaction decides: a purchase recorded meanwhile by another
        // copy wins; an "unknown" mark is taken over only when Again.
        const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString fresh = token + QStringLiteral("/new");
        const QString again = token + QStringLiteral("/again");
        QList<QPair<QString, TSqlParams>> steps;
        if (Again)
            steps.append({QStringLiteral("update unknown_purchases set claim = ?3, since = ?4 "
                                         "where shop = ?1 and ordersn = ?2"),
                          {Shop, OrderSn, again, NowSeconds()}});
        steps.append({QStringLiteral("insert or ignore into unknown_purchases(shop, ordersn, "
                                     "since, claim) select ?1, ?2, ?4, ?3 where not exists "
                                     "(select 1 from purchases where shop = ?1 and ordersn = ?2)"),
                      {Shop, OrderSn, fresh, NowSeconds()}});
        db.DoSqlTransaction(steps);

        if (Find(Shop, OrderSn, Courier, Number))
            return TClaim::Bought;
        TOstrelSqliteQuery q;
        db.DoQuery(
            q, QStringLiteral("select claim from unknown_purchases where shop = ? and ordersn = ?"),
            {Shop, OrderSn});
        const QString holder = q.Eof() ? QString() : q.FieldAsText(QStringLiteral("claim"));
        q.Close();
        if (holder == fresh) {
            FFreshClaims.insert(key, fresh);
            return TClaim::Granted;
        }
        if (holder == again)
            return TClaim::Granted;
        return TClaim::Unknown;
    });
}

void TPurchaseLedger::Record(const QString& Shop, const QString& OrderSn, const QString& Courier,
                             const QString& Number) {
    WithFile([&](TOstrelSqlite& db) {
        db.DoSqlTransaction(
            {{QStringLiteral("insert or replace into purchases(shop, ordersn, courier, tracking, "
                             "bought) values(?, ?, ?, ?, ?)"),
              {Shop, OrderSn, Courier, Number, NowSeconds()}},
             {QStringLiteral("delete from unknown_purchases where shop = ? and ordersn = ?"),
              {Shop, OrderSn}}});
        FFreshClaims.remove(Key(Shop, OrderSn));
    });
}

void TPurchaseLedger::Release(const QString& Shop, const QString& OrderSn) {
    const QString key = Key(Shop, OrderSn);
    const auto claim = FFreshClaims.constFind(key);
    if (claim == FFreshClaims.constEnd())
        return;
    WithFile([&](TOstrelSqlite& db) {
        db.DoSql(QStringLiteral("delete from unknown_purchases where shop = ? and ordersn = ? "
                                "and claim = ?"),
                 {Shop, OrderSn, *claim});
        FFreshClaims.remove(key);
    });
}

bool TPurchaseLedger::Find(const QString& Shop, const QString& OrderSn, QString& Courier,
                           QString& Number) const {
    return WithFile([&](TOstrelSqlite& db) {
        TOstrelSqliteQuery q;
        db.DoQuery(q,
                   QStringLiteral("select courier, tracking from purchases where shop = ? and "
                                  "ordersn = ?"),
                   {Shop, OrderSn});
        if (q.Eof())
            return false;
        Courier = q.FieldAsText(QStringLiteral("courier"));
        Number = q.FieldAsText(QStringLiteral("tracking"));
        return true;
    });
}

bool TPurchaseLedger::IsUnknown(const QString& Shop, const QString& OrderSn) const {
    return WithFile([&](TOstrelSqlite& db) {
        TOstrelSqliteQuery q;
        db.DoQuery(q,
                   QStringLiteral("select 1 from unknown_purchases where shop = ? and ordersn = ?"),
                   {Shop, OrderSn});
        return !q.Eof();
    });
}

QList<QPair<QString, QString>> TPurchaseLedger::Unknowns() const {
    return WithFile([&](TOstrelSqlite& db) {
        QList<QPair<QString, QString>> list;
        TOstrelSqliteQuery q;
        db.DoQuery(q, QStringLiteral("select shop, ordersn from unknown_purchases order by since"));
        for (; !q.Eof(); q.Next())
            list.append(
                {q.FieldAsText(QStringLiteral("shop")), q.FieldAsText(QStringLiteral("ordersn"))});
        return list;
    });
}

int TPurchaseLedger::Count() const {
    return WithFile([&](TOstrelSqlite& db) {
        TOstrelSqliteQuery q;
        db.DoQuery(q, QStringLiteral("select count(*) as n from purchases"));
        return q.FieldAsInteger(QStringLiteral("n"));
    });
}

void TPurchaseLedger::Restore(QTreeWidget* Orders) const {
    if (!FDb)
        return;
    QHash<QString, QPair<QString, QString>> bought;
    QSet<QString> unknown;
    WithFile([&](TOstrelSqlite& db) {
        TOstrelSqliteQuery q;
        db.DoQuery(q, QStringLiteral("select shop, ordersn, courier, tracking from purchases"));
        for (; !q.Eof(); q.Next())
            bought.insert(Key(q.FieldAsText(QStringLiteral("shop")),
                              q.FieldAsText(QStringLiteral("ordersn"))),
                          {q.FieldAsText(QStringLiteral("courier")),
                           q.FieldAsText(QStringLiteral("tracking"))});
    });
    for (const auto& [shop, sn] : Unknowns())
        unknown.insert(Key(shop, sn));
    for (int i = 0; i < Orders->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = Orders->topLevelItem(i);
        if (row->text(ordcol::Status) == KShipped)
            continue;
        const QString key = Key(row->text(ordcol::Shop), row->text(ordcol::OrderSn));
        const auto it = bought.constFind(key);
        if (it != bought.constEnd())
            TShipRun::MarkBought(row, it->first, it->second);
        else if (unknown.contains(key) && !TShipRun::HoldsPurchase(row))
            TShipRun::MarkUnknown(row);
    }
}
