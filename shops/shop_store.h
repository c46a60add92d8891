// The shop store: the signed-in shops of one shop platform, as a list in
// memory and one table of the SQLite file "Multishops.db". Every change goes
// to the file at once and to the list.
//
// The sign-in worker thread adds shops while the UI thread reads the list and
// ticks shops: one lock guards the list and the connection, so every
// operation here may be called from any thread.
#pragma once

#include "shared_types.h"

#include <QList>
#include <QString>
#include <memory>
#include <mutex>

class TOstrelSqlite;

class TShopDb {
  public:
    TShopDb();
    ~TShopDb();
    TShopDb(const TShopDb&) = delete;
    TShopDb& operator=(const TShopDb&) = delete;

    int ShopCount() const;
    TShopPlatform Shoptype() const;
    // Chooses the table: "pdd_dddd", "taobao_kdzs" or "pdd_main"; any other
    // value leaves the table name as it was ("pdd" until first set).
    void SetShoptype(TShopPlatform Value);
    QString TableName() const;
    TShopInfo Shops(int Index) const { return getShopInfo(Index); }

    // Opens (creating when missing) the store file, creates the table when
    // missing and loads its shops.
    void LoadFromFile(const QString& dbfn);
    // Reads the table again: Enabled False and RefId 0 for every shop.
    void ReloadShops();
    // Replaces a stored shop of the same name (the shop moves to the end) and
    // writes Used 1. Delete and insert run in one transaction: when the insert
    // fails, the old shop stays in the file and in the list.
    void AddShop(const TShopInfo& Ashop);
    // Nothing for an index out of range or an unknown name.
    void DeleteShop(int AIndex);
    void DeleteShop(const QString& Ashop);
    // Removes every shop whose Enabled is not set.
    void DeleteDisabled();
    // Ticks or unticks; the list changes only when the file did. An index out
    // of range raises std::out_of_range; an unknown name does nothing.
    void SelectShop(int AIndex, bool bEnable);
    void SelectShop(const QString& Ashop, bool bEnable);
    // Replaces the stored cookie; the list changes only when the file did.
    void SaveCookie(int AIndex, const QString& Acookie);
    void SaveCookie(const QString& Ashop, const QString& Acookie);
    // Memory only; nothing for an index out of range or an unknown name.
    void SetEnable(int AIndex, bool bEnable);
    void SetEnable(const QString& Ashop, bool bEnable);
    void SetShopId(int Aindex, qint64 sid);

    // The first index whose Name equals spname exactly (case-sensitive); -1.
    int GetShopIndexByName(const QString& spname) const;
    // A copy of the shop at Index; std::out_of_range outside 0..ShopCount-1.
    TShopInfo getShopInfo(int Index) const;
    // A copy of the whole list taken under the lock, for walks that must not
    // see another thread's change halfway.
    QList<TShopInfo> ShopList() const;
    // Keeps the list as it is (another thread's sign-in waits) while the
    // caller works with a shop by its index: looking a shop up, then using
    // the index for a request, must reach the same shop.
    std::unique_lock<std::recursive_mutex> HoldList() const {
        return std::unique_lock<std::recursive_mutex>(FLock);
    }

  private:
    int IndexOfName(const QString& spname) const;
    void CheckIndex(int Index) const;

    mutable std::recursive_mutex FLock;
    QList<TShopInfo> FShops;
    TShopPlatform FShoptype = spf_PDD_DDDD;
    std::unique_ptr<TOstrelSqlite> FDb;
    QString FTableName;
};
