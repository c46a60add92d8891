#include "purchase_ledger.h"
#include "clock.h"
#include "parcel_text.h"
#include "sqlite_base.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QUuid>
#include <exception>
#include <optional>
#include <sqlite3.h>

namespace {

// Seconds since 1970 UTC, the time a claim is stamped with.
qint64 NowSeconds() {
    return TClock::Instance().NowUtc().toSecsSinceEpoch();
}

// Today's local date as the day counter compares dates ("yyyy-MM-dd").
QString Today() {
    return TClock::Instance().Now().date().toString(Qt::ISODate);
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

// A purchase bought for an order; day is the day of use it was written on.
const QString KCreateBought =
    QStringLiteral("create table if not exists purchases(shop text not null, "
                   "ordersn text not null, courier text not null, tracking text not null, "
                   "bought integer not null, day integer not null default 0, "
                   "primary key(shop, ordersn))");
// An order claimed for a purchase whose outcome is not (yet) known; claim
// names the claim that wrote it last, inflight is 1 while that purchase may
// still be on its way.
const QString KCreateUnknown =
    QStringLiteral("create table if not exists unknown_purchases(shop text not null, "
                   "ordersn text not null, since integer not null, claim text not null, "
                   "inflight integer not null default 0, day integer not null default 0, "
                   "primary key(shop, ordersn))");
// Every number an order is known by, with the number its entry is kept
// under (the one it was first claimed or recorded as).
const QString KCreateNumbers =
    QStringLiteral("create table if not exists order_numbers(shop text not null, "
                   "number text not null, ordersn text not null, primary key(shop, number))");
// The numbers of one entry, found from the entry.
const QString KIndexNumbers = QStringLiteral(
    "create index if not exists order_numbers_entry on order_numbers(shop, ordersn)");
// The day counter: the latest date the ledger was used on, and how many
// such dates there were; checked is the date the whole file was last found
// sound on.
const QString KCreateDays =
    QStringLiteral("create table if not exists ledger_days(id integer primary key, "
                   "last text not null, count integer not null, checked text not null "
                   "default '')");

// The current day of use, inside a statement.
const QString KDay = QStringLiteral("(select count from ledger_days where id = 1)");
using TSteps = QList<QPair<QString, TSqlParams>>;

// Moves the day counter on when today is a date later than any before.
TSteps DaySteps() {
    const QString today = Today();
    return {{QStringLiteral("insert or ignore into ledger_days(id, last, count) values(1, ?, 0)"),
             {today}},
            {QStringLiteral("update ledger_days set count = count + 1, last = ?1 "
                            "where id = 1 and last < ?1"),
             {today}}};
}

// A JSON array of texts, as one statement parameter.
QString JsonTexts(const QStringList& Texts) {
    return QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(Texts)).toJson(QJsonDocument::Compact));
}

// The names of a table's columns; empty when there is no such table.
QSet<QString> Columns(TOstrelSqlite& Db, const QString& Table) {
    QSet<QString> names;
    TOstrelSqliteQuery q;
    Db.DoQuery(q, QStringLiteral("select name from pragma_table_info(?)"), {Table});
    for (; !q.Eof(); q.Next())
        names.insert(q.FieldAsText(QStringLiteral("name")));
    return names;
}

const QString KFresh = QStringLiteral("/new");
const QString KAgain = QStringLiteral("/again");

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
    // The window opens its file again after the file failed; a claim whose
    // settling the file refused is still this ledger's own there.
    if (QFileInfo(File).absoluteFilePath() != QFileInfo(FFile).absoluteFilePath())
        FClaims.clear();
    FFile = File;
    FOpenFailure.clear();
    try {
        if (!QDir().mkpath(QFileInfo(File).absolutePath()))
            throw std::runtime_error("无法创建文件夹");
        auto db = std::make_unique<TOstrelSqlite>();
        db->SetDBFileName(File);
        const QSet<QString> bought = Columns(*db, QStringLiteral("purchases"));
        const QSet<QString> unknown = Columns(*db, QStringLiteral("unknown_purchases"));
        const bool numbered = !Columns(*db, QStringLiteral("order_numbers")).isEmpty();
        const QSet<QString> days = Columns(*db, QStringLiteral("ledger_days"));
        const QString today = Today();
        const bool checked = Check(*db, today, days.contains(QStringLiteral("checked")));
        // One transaction: a file of another layout fails at the reads of
        // the columns the ledger needs and is left exactly as it was.
        TSteps steps = {
            {KCreateBought, {}},
            {KCreateUnknown, {}},
            {KCreateNumbers, {}},
            {KIndexNumbers, {}},
            {KCreateDays, {}},
            {QStringLiteral("select shop, ordersn, courier, tracking, bought from purchases "
                            "limit 1"),
             {}},
            {QStringLiteral("select shop, ordersn, since, claim from unknown_purchases limit 1"),
             {}},
            {QStringLiteral("select shop, number, ordersn from order_numbers limit 1"), {}},
            {QStringLiteral("select id, last, count from ledger_days limit 1"), {}},
        };
        // A file written before entries had days and claims a state: its
        // entries start their days now, its claims are settled unknowns,
        // and each entry is known by its own number.
        if (!bought.isEmpty() && !bought.contains(QStringLiteral("day")))
            steps.append({QStringLiteral("alter table purchases add column day integer not null "
                                         "default 0"),
                          {}});
        if (!unknown.isEmpty() && !unknown.contains(QStringLiteral("inflight")))
            steps.append({QStringLiteral("alter table unknown_purchases add column inflight "
                                         "integer not null default 0"),
                          {}});
        if (!unknown.isEmpty() && !unknown.contains(QStringLiteral("day")))
            steps.append({QStringLiteral("alter table unknown_purchases add column day integer "
                                         "not null default 0"),
                          {}});
        if (!days.isEmpty() && !days.contains(QStringLiteral("checked")))
            steps.append({QStringLiteral("alter table ledger_days add column checked text not "
                                         "null default ''"),
                          {}});
        if (!numbered)
            steps << TSteps{
                {QStringLiteral("insert or ignore into order_numbers(shop, number, "
                                "ordersn) select shop, ordersn, ordersn from purchases"),
                 {}},
                {QStringLiteral("insert or ignore into order_numbers(shop, number, "
                                "ordersn) select shop, ordersn, ordersn from "
                                "unknown_purchases"),
                 {}}};
        steps << DaySteps();
        if (checked)
            steps.append(
                {QStringLiteral("update ledger_days set checked = ? where id = 1"), {today}});
        // Entries too old go with their numbers (found from the entries, so
        // that a start reads no more than the entries themselves). An order
        // kept in both tables (a purchase without a parcel, claimed again
        // later and left unknown) keeps its numbers while its younger half
        // stays.
        const TSqlParams keep = {KKeepDays};
        const QStringList tables = {QStringLiteral("purchases"),
                                    QStringLiteral("unknown_purchases")};
        for (qsizetype i = 0; i < tables.size(); ++i) {
            const QString& t = tables[i];
            const QString& other = tables[1 - i];
            steps << TSteps{
                {QStringLiteral("delete from order_numbers where rowid in (select n.rowid from ") +
                     t +
                     QStringLiteral(" e join order_numbers n on n.shop = e.shop and n.ordersn = "
                                    "e.ordersn where e.day < ") +
                     KDay + QStringLiteral(" - ?1 and not exists (select 1 from ") + other +
                     QStringLiteral(" o where o.shop = e.shop and o.ordersn = e.ordersn and "
                                    "o.day >= ") +
                     KDay + QStringLiteral(" - ?1))"),
                 keep},
                {QStringLiteral("delete from ") + t + QStringLiteral(" where day < ") + KDay +
                     QStringLiteral(" - ?"),
                 keep}};
        }
        db->DoSqlTransaction(steps);
        FDb = std::move(db);
        return true;
    } catch (const std::exception& e) {
        FOpenFailure = Failure(e);
    }
    if (OnError)
        OnError(this, FOpenFailure + QStringLiteral("，为免重复购买，一键发货不会购买包裹"));
    return false;
}

bool TPurchaseLedger::Check(TOstrelSqlite& Db, const QString& Today, bool Recorded) const {
    // Bit flips in an index leave entries that a full scan still reads but
    // look-ups miss, or find another order's entry under a number: such a
    // file would let an order be bought twice. Only a full check sees that
    // (the quick one does not compare an index with its table).
    TOstrelSqliteQuery q;
    Db.DoQuery(q, QStringLiteral("select page_count as pages from pragma_page_count"));
    const qint64 pages = q.FieldAsInt64(QStringLiteral("pages"));
    q.Close();
    if (pages > CheckEveryOpenPages && Recorded) {
        Db.DoQuery(q, QStringLiteral("select checked from ledger_days where id = 1"));
        const bool done = !q.Eof() && q.FieldAsText(QStringLiteral("checked")) == Today;
        q.Close();
        if (done)
            return false;
    }
    Db.DoQuery(q, QStringLiteral("pragma integrity_check"));
    for (; !q.Eof(); q.Next()) {
        const QString problem = q.FieldAsText(QStringLiteral("integrity_check"));
        if (problem != QStringLiteral("ok"))
            throw ESQLite3Error(SQLITE_CORRUPT, problem);
    }
    return true;
}

QList<TPurchaseLedger::TReached> TPurchaseLedger::Reach(TOstrelSqlite& Db,
                                                        const QList<TOrderNumbers>& Orders) {
    QJsonArray asked;
    for (qsizetype i = 0; i < Orders.size(); ++i) {
        bool first = true;
        for (const QString& n : Orders[i].Numbers) {
            if (!n.isEmpty())
                asked.append(QJsonArray{static_cast<qint64>(i), Orders[i].Shop, n, first ? 1 : 0});
            first = false;
        }
    }
    QList<TReached> reached;
    if (asked.isEmpty())
        return reached;
    // Each number reaches the entry it is kept under, or the entry of its
    // own name (a file whose entries know no other numbers). A purchase
    // without a courier and a tracking number (empty, blank or 0: what the
    // program wrote for a success without a parcel before it knew better)
    // is no parcel to deliver: it reads as a purchase whose outcome is
    // unknown. Whether it holds a parcel is read by the rule the gift-site
    // client reads a purchase's answer by.
    TOstrelSqliteQuery q;
    Db.DoQuery(
        q,
        QStringLiteral(
            "with q(i, shop, number, own) as (select json_extract(value, '$[0]'), "
            "json_extract(value, '$[1]'), json_extract(value, '$[2]'), json_extract(value, "
            "'$[3]') from json_each(?1)), c(i, shop, ordersn, own) as (select q.i, q.shop, "
            "coalesce(n.ordersn, q.number), q.own from q left join order_numbers n on n.shop = "
            "q.shop and n.number = q.number) select c.i as i, c.ordersn as ordersn, max(c.own) as "
            "own, p.ordersn is not null as purchased, p.courier as courier, p.tracking as "
            "tracking, "
            "u.claim as claim, u.since as since, u.inflight as inflight from c left join "
            "purchases p on p.shop = c.shop and p.ordersn = c.ordersn left join "
            "unknown_purchases u on u.shop = c.shop and u.ordersn = c.ordersn where p.ordersn is "
            "not null or u.ordersn is not null group by c.i, c.ordersn order by c.i"),
        {QString::fromUtf8(QJsonDocument(asked).toJson(QJsonDocument::Compact))});
    for (; !q.Eof(); q.Next()) {
        TReached r;
        r.Order = q.FieldAsInteger(QStringLiteral("i"));
        r.OrderSn = q.FieldAsText(QStringLiteral("ordersn"));
        r.Own = q.FieldAsInteger(QStringLiteral("own")) != 0;
        if (q.FieldAsInteger(QStringLiteral("purchased")) != 0) {
            r.Courier = ParcelCourier(q.FieldAsText(QStringLiteral("courier")));
            r.Number = ParcelNumber(q.FieldAsText(QStringLiteral("tracking")));
            r.Bought = IsParcel(r.Courier, r.Number);
        }
        r.Claim = q.FieldAsText(QStringLiteral("claim"));
        r.Since =
            q.FieldIsNull(QStringLiteral("since")) ? 0 : q.FieldAsInt64(QStringLiteral("since"));
        r.Inflight = !q.FieldIsNull(QStringLiteral("inflight")) &&
                     q.FieldAsInteger(QStringLiteral("inflight")) != 0;
        reached.append(r);
    }
    return reached;
}

bool TPurchaseLedger::OnItsWay(const TReached& R, qint64 Now) const {
    // A claim of another copy, younger than a purchase can take, is that
    // copy's purchase on its way; this ledger's own claims are not (its
    // purchases are made one at a time, and each is settled before the
    // next look-up).
    if (R.Bought || !R.Inflight || OwnClaim(R.Claim))
        return false;
    // A stamp as far from now as a damaged or edited file may hold is no
    // purchase on its way, and its distance from now does not fit.
    qint64 age = 0;
    if (qSubOverflow(Now, R.Since, &age))
        return false;
    return age > -InProgressSeconds && age < InProgressSeconds;
}

bool TPurchaseLedger::OwnClaim(const QString& Token) const {
    for (const TOwnClaim& c : FClaims)
        if (c.Token == Token)
            return true;
    return false;
}

TPurchaseLedger::TClaim TPurchaseLedger::Claim(const QString& Shop, const QStringList& Numbers,
                                               bool Again, QString& Courier, QString& Number) {
    const QStringList numbers = Distinct(Numbers);
    const QString own = Numbers.value(0);
    const QString key = Key(Shop, own);
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const qint64 now = NowSeconds();
    TClaim result = TClaim::Unknown;
    QString held;
    WithFile([&](TOstrelSqlite& db) {
        // One transaction reads what the order's numbers reach and decides:
        // a purchase recorded (by any copy) wins; another copy's purchase on
        // its way is left to it; an unknown purchase is taken over only when
        // Again; with nothing reached the order is claimed afresh.
        db.DoInTransaction([&] {
            for (const auto& [sql, params] : DaySteps())
                db.DoSql(sql, params);
            const QList<TReached> reached = Reach(db, {{Shop, numbers}});
            // The order's numbers all name the entry K from now on: what
            // the row is (bought, unknown, or bought now) holds for each.
            const auto tie = [&](const QString& K) { Tie(db, Shop, numbers, K); };
            const TReached* bought = nullptr;
            for (const TReached& r : reached)
                if (r.Bought && (!bought || r.Own))
                    bought = &r;
            if (bought) {
                tie(bought->OrderSn);
                Courier = bought->Courier;
                Number = bought->Number;
                result = TClaim::Bought;
                return;
            }
            for (const TReached& r : reached)
                if (OnItsWay(r, now)) {
                    result = TClaim::Buying;
                    return;
                }
            if (!reached.isEmpty()) {
                // The order's own entry when it has one.
                const TReached* k = &reached.first();
                for (const TReached& r : reached)
                    if (r.Own)
                        k = &r;
                tie(k->OrderSn);
                if (!Again)
                    return;
                held = token + KAgain;
                // An entry may be unknown as a purchase without a parcel,
                // with no claim standing yet.
                db.DoSql(QStringLiteral("insert into unknown_purchases(shop, ordersn, since, "
                                        "claim, inflight, day) values(?1, ?2, ?3, ?4, 1, ") +
                             KDay +
                             QStringLiteral(") on conflict(shop, ordersn) do update set claim "
                                            "= ?4, since = ?3, inflight = 1"),
                         {Shop, k->OrderSn, now, held});
                result = TClaim::Granted;
                return;
            }
            tie(own);
            held = token + KFresh;
            db.DoSql(QStringLiteral("insert into unknown_purchases(shop, ordersn, since, claim, "
                                    "inflight, day) values(?, ?, ?, ?, 1, ") +
                         KDay + u')',
                     {Shop, own, now, held});
            result = TClaim::Granted;
        });
    });
    if (result == TClaim::Granted)
        FClaims.insert(key, {held, numbers});
    return result;
}

void TPurchaseLedger::Record(const QString& Shop, const QStringList& Numbers,
                             const QString& Courier, const QString& Number) {
    const QString own = Numbers.value(0);
    const QString key = Key(Shop, own);
    const TOwnClaim claim = FClaims.value(key);
    const QString& token = claim.Token;
    // The purchase is the row's: each number it was claimed with leads to
    // it, also when the caller names the order by its own number only.
    const QStringList numbers = Distinct(Numbers + claim.Numbers);
    WithFile([&](TOstrelSqlite& db) {
        db.DoInTransaction([&] {
            for (const auto& [sql, params] : DaySteps())
                db.DoSql(sql, params);
            // The entry this ledger's claim stands on; without a claim, the
            // one the order's numbers reach (its own number's first), else
            // its own number.
            QString k;
            if (!token.isEmpty()) {
                TOstrelSqliteQuery q;
                db.DoQuery(q,
                           QStringLiteral("select ordersn from unknown_purchases where claim = ?"),
                           {token});
                if (!q.Eof())
                    k = q.FieldAsText(QStringLiteral("ordersn"));
            }
            if (k.isEmpty()) {
                for (const TReached& r : Reach(db, {{Shop, numbers}}))
                    if (k.isEmpty() || r.Own)
                        k = r.OrderSn;
            }
            if (k.isEmpty())
                k = own;
            Tie(db, Shop, numbers, k);
            db.DoSql(QStringLiteral("insert or replace into purchases(shop, ordersn, courier, "
                                    "tracking, bought, day) values(?, ?, ?, ?, ?, ") +
                         KDay + u')',
                     {Shop, k, Courier, Number, NowSeconds()});
            db.DoSql(QStringLiteral("delete from unknown_purchases where shop = ? and ordersn = ?"),
                     {Shop, k});
        });
        FClaims.remove(key);
    });
}

void TPurchaseLedger::MarkUnknown(const QString& Shop, const QStringList& Numbers) {
    const QStringList numbers = Distinct(Numbers);
    const QString own = Numbers.value(0);
    WithFile([&](TOstrelSqlite& db) {
        db.DoInTransaction([&] {
            for (const auto& [sql, params] : DaySteps())
                db.DoSql(sql, params);
            if (!Reach(db, {{Shop, numbers}}).isEmpty())
                return;
            Tie(db, Shop, numbers, own);
            db.DoSql(
                QStringLiteral("insert into unknown_purchases(shop, ordersn, since, claim, "
                               "inflight, day) values(?, ?, ?, ?, 0, ") +
                    KDay + u')',
                {Shop, own, NowSeconds(),
                 QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral("/seen")});
        });
    });
}

void TPurchaseLedger::Tie(TOstrelSqlite& Db, const QString& Shop, const QStringList& Numbers,
                          const QString& OrderSn) {
    // A number left on an entry of its own (one trade's unknown purchase,
    // before its trade was merged into this row's package) would read as
    // that entry's outcome once this one is decided, and be bought again.
    QStringList left;
    TOstrelSqliteQuery q;
    Db.DoQuery(q,
               QStringLiteral("select distinct ordersn from order_numbers where shop = ?1 and "
                              "ordersn <> ?2 and number in (select value from json_each(?3))"),
               {Shop, OrderSn, JsonTexts(Numbers)});
    for (; !q.Eof(); q.Next())
        left << q.FieldAsText(QStringLiteral("ordersn"));
    q.Close();
    Db.DoSql(QStringLiteral("insert or replace into order_numbers(shop, number, ordersn) select "
                            "?1, value, ?2 from json_each(?3)"),
             {Shop, OrderSn, JsonTexts(Numbers)});
    if (left.isEmpty())
        return;
    // An unknown entry no number leads to any more stands for nothing this
    // entry does not: it goes, unless a claim (another copy's, or this
    // one's not yet settled) still stands on it. A bought entry stays: it
    // is a parcel, and another number may still lead to it.
    Db.DoSql(QStringLiteral("delete from unknown_purchases where shop = ?1 and inflight = 0 and "
                            "ordersn in (select value from json_each(?2)) and not exists (select "
                            "1 from order_numbers n where n.shop = ?1 and n.ordersn = "
                            "unknown_purchases.ordersn)"),
             {Shop, JsonTexts(left)});
}

QList<QList<TPurchaseLedger::TLead>> TPurchaseLedger::Leads(TOstrelSqlite& Db,
                                                            const QList<TOrderNumbers>& Orders) {
    // Each number is asked about alone: what it reaches is the entry it
    // leads to itself, not one the order's other numbers lead to.
    QList<TOrderNumbers> asked;
    QList<QList<TLead>> leads(Orders.size());
    QList<std::pair<qsizetype, qsizetype>> at; // order and number of each asked
    for (qsizetype i = 0; i < Orders.size(); ++i)
        for (const QString& n : Distinct(Orders[i].Numbers)) {
            at.append({i, leads[i].size()});
            leads[i].append({n, std::nullopt});
            asked.append({Orders[i].Shop, {n}});
        }
    for (const TReached& r : Reach(Db, asked))
        leads[at[r.Order].first][at[r.Order].second].Entry = r;
    return leads;
}

QList<TPurchaseLedger::TUntied> TPurchaseLedger::FindUntied(TOstrelSqlite& Db,
                                                            const QList<THeldParcel>& Parcels) {
    QList<TOrderNumbers> orders;
    for (const THeldParcel& p : Parcels)
        orders.append({p.Shop, p.Numbers});
    const QList<QList<TLead>> leads = Leads(Db, orders);
    QList<TUntied> found(Parcels.size());
    for (qsizetype i = 0; i < Parcels.size(); ++i) {
        TUntied& u = found[i];
        for (const TLead& l : leads[i]) {
            if (l.Entry && l.Entry->Bought) {
                if (u.Keeper.isEmpty() && l.Entry->Courier == ParcelCourier(Parcels[i].Courier) &&
                    l.Entry->Number == ParcelNumber(Parcels[i].Number))
                    u.Keeper = l.Entry->OrderSn;
                continue;
            }
            if (u.Numbers.isEmpty())
                u.FirstLeadsTo = l.Entry ? l.Entry->OrderSn : QString();
            u.Numbers << l.Number;
        }
    }
    return found;
}

QList<TPurchaseLedger::TUntied> TPurchaseLedger::FindLoose(TOstrelSqlite& Db,
                                                           const QList<TOrderNumbers>& Orders) {
    const QList<QList<TLead>> leads = Leads(Db, Orders);
    QList<TUntied> found(Orders.size());
    for (qsizetype i = 0; i < Orders.size(); ++i) {
        TUntied u;
        bool parcel = false;
        for (const TLead& l : leads[i]) {
            if (!l.Entry)
                u.Numbers << l.Number;
            else if (l.Entry->Bought)
                parcel = true;
            else if (u.Keeper.isEmpty())
                u.Keeper = l.Entry->OrderSn; // the numbers come own number first
        }
        if (!parcel && !u.Keeper.isEmpty())
            found[i] = u;
    }
    return found;
}

template <typename TFind, typename TApply>
void TPurchaseLedger::TieLoose(const TFind& Find, const TApply& Apply) {
    const auto anyLoose = [](const QList<TUntied>& Found) {
        for (const TUntied& u : Found)
            if (!u.Numbers.isEmpty())
                return true;
        return false;
    };
    WithFile([&](TOstrelSqlite& db) {
        // Read first: orders whose numbers all lead where they should (every
        // run's rows but those a fetch brought back under new numbers) write
        // nothing and take no write lock.
        if (!anyLoose(Find(db)))
            return;
        db.DoInTransaction([&] {
            for (const auto& [sql, params] : DaySteps())
                db.DoSql(sql, params);
            // Again inside the transaction: another copy may have written
            // since.
            const QList<TUntied> found = Find(db);
            for (qsizetype i = 0; i < found.size(); ++i)
                if (!found[i].Numbers.isEmpty())
                    Apply(db, i, found[i]);
        });
    });
}

QList<QStringList> TPurchaseLedger::LooseNumbers(const QList<TUntied>& Found) {
    QList<QStringList> numbers;
    for (const TUntied& u : Found)
        numbers << u.Numbers;
    return numbers;
}

void TPurchaseLedger::TieHeld(const QList<THeldParcel>& Parcels) {
    TieLoose([&](TOstrelSqlite& Db) { return FindUntied(Db, Parcels); },
             [&](TOstrelSqlite& Db, qsizetype I, const TUntied& U) {
                 const THeldParcel& p = Parcels[I];
                 QString k = U.Keeper;
                 if (k.isEmpty()) {
                     // The file lost the parcel: it is kept again, over the
                     // unknown purchase the first loose number leads to (the
                     // parcel settles it) or under that number.
                     k = U.FirstLeadsTo.isEmpty() ? U.Numbers[0] : U.FirstLeadsTo;
                     Db.DoSql(QStringLiteral("insert or replace into purchases(shop, ordersn, "
                                             "courier, tracking, bought, day) values(?, ?, ?, ?, "
                                             "?, ") +
                                  KDay + u')',
                              {p.Shop, k, p.Courier, p.Number, NowSeconds()});
                     Db.DoSql(QStringLiteral(
                                  "delete from unknown_purchases where shop = ? and ordersn = ?"),
                              {p.Shop, k});
                 }
                 Tie(Db, p.Shop, U.Numbers, k);
             });
}

QList<QStringList> TPurchaseLedger::Untied(const QList<THeldParcel>& Parcels) const {
    return WithFile([&](TOstrelSqlite& db) { return LooseNumbers(FindUntied(db, Parcels)); });
}

void TPurchaseLedger::TieUnknown(const QList<TOrderNumbers>& Orders) {
    // A parcel recorded meanwhile by another copy is left to TieHeld.
    TieLoose([&](TOstrelSqlite& Db) { return FindLoose(Db, Orders); },
             [&](TOstrelSqlite& Db, qsizetype I, const TUntied& U) {
                 Tie(Db, Orders[I].Shop, U.Numbers, U.Keeper);
             });
}

QList<QStringList> TPurchaseLedger::UntiedUnknown(const QList<TOrderNumbers>& Orders) const {
    return WithFile([&](TOstrelSqlite& db) { return LooseNumbers(FindLoose(db, Orders)); });
}

QStringList TPurchaseLedger::Distinct(const QStringList& Numbers) {
    QStringList numbers;
    for (const QString& n : Numbers)
        if (!n.isEmpty() && !numbers.contains(n))
            numbers << n;
    return numbers;
}

void TPurchaseLedger::Release(const QString& Shop, const QString& OrderSn) {
    Settle(Shop, OrderSn, true);
}

void TPurchaseLedger::Unresolved(const QString& Shop, const QString& OrderSn) {
    Settle(Shop, OrderSn, false);
}

void TPurchaseLedger::Settle(const QString& Shop, const QString& OrderSn, bool NotBought) {
    const QString key = Key(Shop, OrderSn);
    const auto claim = FClaims.constFind(key);
    if (claim == FClaims.constEnd())
        return;
    WithFile([&](TOstrelSqlite& db) {
        // Only a claim that no earlier mark stood under is withdrawn, and
        // with it the numbers it tied together; over an earlier unknown
        // purchase, which may still have gone through, it only stops being
        // on its way.
        if (NotBought && claim->Token.endsWith(KFresh)) {
            db.DoInTransaction([&] {
                db.DoSql(QStringLiteral("delete from order_numbers where shop = ?1 and ordersn = "
                                        "(select ordersn from unknown_purchases where claim = ?2) "
                                        "and not exists (select 1 from purchases p where p.shop "
                                        "= ?1 and p.ordersn = order_numbers.ordersn)"),
                         {Shop, claim->Token});
                db.DoSql(QStringLiteral("delete from unknown_purchases where claim = ?"),
                         {claim->Token});
            });
        } else {
            db.DoSql(QStringLiteral("update unknown_purchases set inflight = 0 where claim = ?"),
                     {claim->Token});
        }
        FClaims.remove(key);
    });
}

QList<TPurchaseLedger::TEntry> TPurchaseLedger::Lookup(const QList<TOrderNumbers>& Orders) const {
    QList<TEntry> found(Orders.size());
    const qint64 now = NowSeconds();
    WithFile([&](TOstrelSqlite& db) {
        for (const TReached& r : Reach(db, Orders)) {
            TEntry& e = found[r.Order];
            // Numbers that reach two parcels: the order's own number's
            // parcel, as a claim decides.
            if (r.Bought && (e.State != TState::Bought || r.Own)) {
                e.State = TState::Bought;
                e.Courier = r.Courier;
                e.Number = r.Number;
            } else if (!r.Bought && e.State != TState::Bought) {
                if (OnItsWay(r, now))
                    e.State = TState::Buying;
                else if (e.State == TState::None)
                    e.State = TState::Unknown;
            }
        }
    });
    return found;
}

bool TPurchaseLedger::Find(const QString& Shop, const QString& OrderSn, QString& Courier,
                           QString& Number) const {
    const TEntry e = Lookup(Shop, {OrderSn});
    if (e.State != TState::Bought)
        return false;
    Courier = e.Courier;
    Number = e.Number;
    return true;
}

bool TPurchaseLedger::IsUnknown(const QString& Shop, const QString& OrderSn) const {
    const TState s = Lookup(Shop, {OrderSn}).State;
    return s == TState::Unknown || s == TState::Buying;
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
        db.DoQuery(q, QStringLiteral("select courier, tracking from purchases"));
        int n = 0;
        for (; !q.Eof(); q.Next())
            n += IsParcel(q.FieldAsText(QStringLiteral("courier")),
                          q.FieldAsText(QStringLiteral("tracking")));
        return n;
    });
}
