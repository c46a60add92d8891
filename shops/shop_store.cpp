#include "shop_store.h"

#include "encode_decode.h"
#include "sqlite_base.h"

#include <stdexcept>

// The table layout and the stored forms are those of the store files already
// on the sellers' machines: decimal ShopId, Base64 Cookie with its "\r\n"
// line breaks, Used 0 or 1. Values are bound as parameters, so a name with a
// double quote (or one that equals a column name) is stored as it is; only
// the table name, which comes from our own list, is put into the text.

namespace {

const char* const SqlCreate =
    "Create Table IF NOT EXISTS %1(Id INTEGER PRIMARY KEY  AUTOINCREMENT,ShopId Integer, "
    "ShopName TEXT,RefAddr Text ,Cookie TEXT ,Used INTEGER Default 1  );";
const char* const SqlInsert =
    "Insert into %1(ShopId, ShopName ,Cookie,Refaddr ,Used) values(?,?,?,?,1 );";
const char* const SqlDelete = "delete from %1 where Shopname=?;";
const char* const SqlTick = "update %1 set Used=? where Shopname=?;";
const char* const SqlCookie = "update %1 set Cookie=? where Shopname=?;";
const char* const SqlSelectAll = "select * from %1";

} // namespace

TShopDb::TShopDb() : FDb(std::make_unique<TOstrelSqlite>()), FTableName(QStringLiteral("pdd")) {}

TShopDb::~TShopDb() = default;

int TShopDb::ShopCount() const {
    std::lock_guard lock(FLock);
    return static_cast<int>(FShops.size());
}

TShopPlatform TShopDb::Shoptype() const {
    std::lock_guard lock(FLock);
    return FShoptype;
}

void TShopDb::SetShoptype(TShopPlatform Value) {
    std::lock_guard lock(FLock);
    FShoptype = Value;
    switch (Value) {
    case spf_PDD_DDDD:
        FTableName = QStringLiteral("pdd_dddd");
        break;
    case spf_TB_KDZS:
        FTableName = QStringLiteral("taobao_kdzs");
        break;
    case spf_PDD_MAIN:
        FTableName = QStringLiteral("pdd_main");
        break;
    }
}

QString TShopDb::TableName() const {
    std::lock_guard lock(FLock);
    return FTableName;
}

void TShopDb::LoadFromFile(const QString& dbfn) {
    std::lock_guard lock(FLock);
    FDb->SetDBFileName(dbfn);
    FDb->DoSql(QString::fromLatin1(SqlCreate).arg(FTableName));
    ReloadShops();
}

void TShopDb::ReloadShops() {
    std::lock_guard lock(FLock);
    QList<TShopInfo> shops;
    {
        TOstrelSqliteQuery q;
        FDb->DoQuery(q, QString::fromLatin1(SqlSelectAll).arg(FTableName));
        while (!q.Eof()) {
            TShopInfo s;
            s.ID = q.FieldAsInt64(QStringLiteral("ShopId"));
            s.Name = q.FieldAsText(QStringLiteral("Shopname"));
            s.Cookie = Base64DecodeText(q.FieldAsText(QStringLiteral("Cookie")));
            s.Selected = q.FieldAsInt64(QStringLiteral("Used")) == 1;
            s.refAddr = q.FieldAsText(QStringLiteral("Refaddr"));
            shops.append(s);
            q.Next();
        }
    }
    // The list is replaced only once the whole table was read.
    FShops = shops;
}

void TShopDb::AddShop(const TShopInfo& Ashop) {
    std::lock_guard lock(FLock);
    const int old = IndexOfName(Ashop.Name);
    // Rows of that name go even when our list does not hold it (another
    // manager on the same table may have stored it): one row per name.
    QList<QPair<QString, TSqlParams>> statements;
    statements.append({QString::fromLatin1(SqlDelete).arg(FTableName), {Ashop.Name}});
    statements.append({QString::fromLatin1(SqlInsert).arg(FTableName),
                       {QVariant::fromValue<qint64>(Ashop.ID), Ashop.Name,
                        Base64EncodeText(Ashop.Cookie), Ashop.refAddr}});
    FDb->DoSqlTransaction(statements);
    if (old >= 0)
        FShops.removeAt(old);
    FShops.append(Ashop);
}

void TShopDb::DeleteShop(int AIndex) {
    std::lock_guard lock(FLock);
    if (AIndex < 0 || AIndex >= FShops.size())
        return;
    FDb->DoSql(QString::fromLatin1(SqlDelete).arg(FTableName), {FShops[AIndex].Name});
    FShops.removeAt(AIndex);
}

void TShopDb::DeleteShop(const QString& Ashop) {
    std::lock_guard lock(FLock);
    const int i = IndexOfName(Ashop);
    if (i >= 0)
        DeleteShop(i);
}

void TShopDb::DeleteDisabled() {
    std::lock_guard lock(FLock);
    for (int i = static_cast<int>(FShops.size()) - 1; i >= 0; --i) {
        if (!FShops[i].Enabled)
            DeleteShop(i);
    }
}

void TShopDb::SelectShop(int AIndex, bool bEnable) {
    std::lock_guard lock(FLock);
    CheckIndex(AIndex);
    FDb->DoSql(QString::fromLatin1(SqlTick).arg(FTableName),
               {bEnable ? 1 : 0, FShops[AIndex].Name});
    FShops[AIndex].Selected = bEnable;
}

void TShopDb::SelectShop(const QString& Ashop, bool bEnable) {
    std::lock_guard lock(FLock);
    const int i = IndexOfName(Ashop);
    if (i >= 0)
        SelectShop(i, bEnable);
}

void TShopDb::SaveCookie(int AIndex, const QString& Acookie) {
    std::lock_guard lock(FLock);
    CheckIndex(AIndex);
    FDb->DoSql(QString::fromLatin1(SqlCookie).arg(FTableName),
               {Base64EncodeText(Acookie), FShops[AIndex].Name});
    FShops[AIndex].Cookie = Acookie;
}

void TShopDb::SaveCookie(const QString& Ashop, const QString& Acookie) {
    std::lock_guard lock(FLock);
    const int i = IndexOfName(Ashop);
    if (i >= 0)
        SaveCookie(i, Acookie);
}

void TShopDb::SetEnable(int AIndex, bool bEnable) {
    std::lock_guard lock(FLock);
    if (AIndex >= 0 && AIndex < FShops.size())
        FShops[AIndex].Enabled = bEnable;
}

void TShopDb::SetEnable(const QString& Ashop, bool bEnable) {
    std::lock_guard lock(FLock);
    SetEnable(IndexOfName(Ashop), bEnable);
}

void TShopDb::SetShopId(int Aindex, qint64 sid) {
    std::lock_guard lock(FLock);
    if (Aindex >= 0 && Aindex < FShops.size())
        FShops[Aindex].ID = sid;
}

int TShopDb::GetShopIndexByName(const QString& spname) const {
    std::lock_guard lock(FLock);
    return IndexOfName(spname);
}

TShopInfo TShopDb::getShopInfo(int Index) const {
    std::lock_guard lock(FLock);
    CheckIndex(Index);
    return FShops[Index];
}

QList<TShopInfo> TShopDb::ShopList() const {
    std::lock_guard lock(FLock);
    // A list of its own, not one sharing our block: detaching a shared copy
    // later, outside the lock, would read the block while AddShop grows it.
    QList<TShopInfo> copy;
    copy.reserve(FShops.size());
    for (const TShopInfo& s : FShops)
        copy.append(s);
    return copy;
}

int TShopDb::IndexOfName(const QString& spname) const {
    for (int i = 0; i < FShops.size(); ++i) {
        if (FShops[i].Name == spname)
            return i;
    }
    return -1;
}

void TShopDb::CheckIndex(int Index) const {
    if (Index < 0 || Index >= FShops.size())
        throw std::out_of_range(
            QStringLiteral("List index out of bounds (%1)").arg(Index).toStdString());
}
