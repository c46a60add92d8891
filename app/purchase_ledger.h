// The purchase ledger: every parcel bought for an order, by shop and order
// number, with its courier and tracking number. An order whose delivery
// failed comes back with the next fetch (in this window or after a restart);
// the ledger gives it the purchase it already has, so it is delivered with
// that courier and number and never bought a second time.
//
// The ledger is kept in memory and, once Open has named it, in a small SQLite
// file of its own ("Purchases.db" in the data folder). A file that cannot be
// opened, read or written is reported once through OnError; the ledger then
// goes on in memory for the rest of the session.
#pragma once

#include "shared_types.h"

#include <QHash>
#include <QPair>
#include <QString>
#include <memory>

class QTreeWidget;
class TOstrelSqlite;

class TPurchaseLedger : public TObject {
  public:
    // Entries older than this are dropped when the file is opened.
    static constexpr int KKeepDays = 30;
    // The file's name in the data folder.
    static QString FileName() { return QStringLiteral("Purchases.db"); }

    TPurchaseLedger();
    ~TPurchaseLedger() override;
    TPurchaseLedger(const TPurchaseLedger&) = delete;
    TPurchaseLedger& operator=(const TPurchaseLedger&) = delete;

    // Keeps the ledger in File (created, with its folder, when missing) and
    // loads the purchases it holds from the last KKeepDays days; older ones
    // are dropped. False when the file cannot be used (reported).
    bool Open(const QString& File);
    // Whether purchases are written to a file.
    bool Persistent() const { return FDb != nullptr; }

    // Remembers a purchase (a later one of the same order replaces it).
    void Record(const QString& Shop, const QString& OrderSn, const QString& Courier,
                const QString& Number);
    int Count() const { return static_cast<int>(FItems.size()); }
    // The courier and tracking number of a recorded purchase.
    bool Find(const QString& Shop, const QString& OrderSn, QString& Courier, QString& Number) const;
    // Rows of Orders that match a recorded purchase and are not shipped read
    // "购买成功" again, with their courier and tracking number.
    void Restore(QTreeWidget* Orders) const;

    // The first failure of the file (sender, the text for the status bar).
    TOnShowLogEvent OnError;

  private:
    void Failed(const QString& Reason);

    QHash<QString, QPair<QString, QString>> FItems;
    std::unique_ptr<TOstrelSqlite> FDb;
    QString FFile;
    bool FReported = false;
};
