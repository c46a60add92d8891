// The purchase ledger: every parcel bought for an order, by shop and order
// number, with its courier and tracking number, and every order whose
// purchase may have gone through without our knowing (its answer was lost,
// or the program stopped while it was on its way). An order whose delivery
// failed comes back with the next fetch (in this window, after a restart or
// in another running copy of the program); the ledger gives it the purchase
// it already has, so it is delivered with that courier and number and never
// bought a second time, and it keeps an order whose purchase is unknown from
// being bought again unless the seller says so.
//
// The ledger lives in a small SQLite file of its own ("Purchases.db" in the
// data folder), and every look-up reads that file: what one running copy
// records, another finds at once. Before a purchase goes out its order is
// claimed in the file as "unknown"; the purchase's outcome then replaces
// the claim (bought) or withdraws it (surely not bought). A claim that
// nothing replaces stays "unknown": a lost answer, a crash or another copy
// buying the same order at the same moment all end there.
//
// A file that cannot be opened is reported once through OnError; every
// operation that needs the file then raises EPurchaseLedgerError, so that
// nothing is bought that could not be remembered.
#pragma once

#include "shared_types.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <memory>
#include <stdexcept>

class QTreeWidget;
class TOstrelSqlite;

// The ledger's file cannot be read or written. Text() says so in the
// seller's words, with the file and the reason.
class EPurchaseLedgerError : public std::runtime_error {
  public:
    explicit EPurchaseLedgerError(const QString& Text);
    QString Text() const { return FText; }

  private:
    QString FText;
};

class TPurchaseLedger : public TObject {
  public:
    // How long an entry is kept. The longest window any platform fetches is
    // the order-printing service's 95 days, counted from a midnight: an
    // order bought today can be listed again for up to 96 days, and its
    // purchase must still be known then. Entries older than this are dropped
    // when the file is opened.
    static constexpr int KKeepDays = 100;
    // The file's name in the data folder.
    static QString FileName() { return QStringLiteral("Purchases.db"); }
    // One text naming an order of a shop (shop and order number together
    // name an order: the same number in another shop is another order).
    static QString Key(const QString& Shop, const QString& OrderSn) {
        return Shop + QChar(0) + OrderSn;
    }

    // What a purchase of an order may do, as the file says.
    enum class TClaim {
        Granted, // claimed for this purchase: buy
        Bought,  // bought already (courier and number given): deliver that
        Unknown, // an earlier purchase's outcome is unknown: do not buy
    };

    TPurchaseLedger();
    ~TPurchaseLedger() override;
    TPurchaseLedger(const TPurchaseLedger&) = delete;
    TPurchaseLedger& operator=(const TPurchaseLedger&) = delete;

    // Keeps the ledger in File (created, with its folder, when missing) and
    // drops entries older than KKeepDays days. False when the file cannot be
    // used (reported through OnError).
    bool Open(const QString& File);
    // Whether the ledger has its file.
    bool Persistent() const { return FDb != nullptr; }

    // Before an order's purchase goes out. Granted: the order is now marked
    // "unknown" in the file, until Record or Release. Bought: Courier and
    // Number are the recorded purchase's. Unknown: an earlier purchase of it
    // (of this or another running copy) may have gone through; with Again
    // (the seller confirmed buying it once more) the claim is granted.
    TClaim Claim(const QString& Shop, const QString& OrderSn, bool Again, QString& Courier,
                 QString& Number);
    // The purchase went through: the order is bought (a later purchase of
    // the same order replaces an earlier one; an "unknown" mark is dropped).
    void Record(const QString& Shop, const QString& OrderSn, const QString& Courier,
                const QString& Number);
    // The claimed purchase surely did not happen (refused, or it never left):
    // this ledger's own claim is withdrawn. An order that was "unknown"
    // before that claim stays so: the earlier purchase may still have gone
    // through.
    void Release(const QString& Shop, const QString& OrderSn);

    // The courier and tracking number of a recorded purchase.
    bool Find(const QString& Shop, const QString& OrderSn, QString& Courier, QString& Number) const;
    // Whether the order's purchase outcome is unknown.
    bool IsUnknown(const QString& Shop, const QString& OrderSn) const;
    // The orders whose purchase outcome is unknown, as (shop, order number).
    QList<QPair<QString, QString>> Unknowns() const;
    // The number of recorded purchases.
    int Count() const;
    // Rows of Orders that match a recorded purchase and are not shipped read
    // "购买成功" again, with their courier and tracking number; rows whose
    // purchase is unknown say so. Nothing happens without a file.
    void Restore(QTreeWidget* Orders) const;

    // Set when Open fails (sender, the text for the status bar).
    TOnShowLogEvent OnError;

  private:
    // The seller's text for a failure of the file.
    QString Failure(const std::exception& E) const;
    // Runs Body on the file; a failure of the file (or no file) rises as
    // EPurchaseLedgerError in the seller's words.
    template <typename F> auto WithFile(F&& Body) const {
        TOstrelSqlite& db = Db();
        try {
            return Body(db);
        } catch (const EPurchaseLedgerError&) {
            throw;
        } catch (const std::exception& e) {
            throw EPurchaseLedgerError(Failure(e));
        }
    }
    TOstrelSqlite& Db() const;

    std::unique_ptr<TOstrelSqlite> FDb;
    QString FFile;
    // Why the file could not be opened; empty when it was, or before Open.
    QString FOpenFailure;
    // The claims of this ledger that were new (no "unknown" mark stood
    // before them), by order: only those are withdrawn by Release.
    QHash<QString, QString> FFreshClaims;
};
