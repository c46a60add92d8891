// The purchase ledger: every parcel bought for an order, by shop and order
// number, with its courier and tracking number, and every order whose
// purchase may have gone through without our knowing (its answer was lost
// or could not be read, or the program stopped while it was on its way). An
// order whose delivery failed comes back with the next fetch (in this
// window, after a restart or in another running copy of the program); the
// ledger gives it the purchase it already has, so it is delivered with that
// courier and number and never bought a second time, and it keeps an order
// whose purchase is unknown from being bought again unless the seller says
// so.
//
// An order may come back under another number: a Taobao row stands for a
// merged parcel and carries its first order's number, and once part of the
// parcel has shipped the next fetch lists it under a number of what is
// left. A purchase is therefore remembered under every number the order was
// known by when it was claimed (its own first, then those the platform
// names for it), and a later row found under any of them is the same
// order.
//
// The ledger lives in a small SQLite file of its own ("Purchases.db" in the
// data folder), and every look-up reads that file: what one running copy
// records, another finds at once. Before a purchase goes out its order is
// claimed in the file; the purchase's outcome then replaces the claim
// (bought), withdraws it (surely not bought) or leaves it standing
// (unknown). A claim that nothing settles is a purchase on its way for as
// long as a purchase request can take; after that, its outcome is unknown.
//
// A file that cannot be opened, or that is damaged, is reported through
// OnError; every operation that needs the file then raises
// EPurchaseLedgerError, so that nothing is bought that could not be
// remembered (and nothing is read from a file whose look-ups may miss or
// mix up entries). Open may be called again; this ledger's own claims not
// yet settled outlive a new Open of the same file.
#pragma once

#include "shared_types.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <stdexcept>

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
    // How long an entry is kept, in days on which the ledger was used: a
    // day counts once, when the clock shows a date later than any it showed
    // before. The longest window any platform fetches is the order-printing
    // service's 95 days, counted from a midnight, so an order bought today
    // can be listed again for up to 96 days; counting days of use instead
    // of reading the date keeps a clock that is or was wrong (a year ahead
    // at one start, months behind when a purchase was made) from dropping
    // an entry early. Entries older than this are dropped when the file is
    // opened.
    static constexpr int KKeepDays = 100;
    // A file of at most this many pages (about 2,000 purchases) is checked
    // whole at every Open, in a few milliseconds; a larger one at the first
    // Open on each date, since a full check reads every page: a quarter of
    // a second for 100,000 purchases, twice what the rest of Open takes.
    qint64 CheckEveryOpenPages = 256;
    // The file's name in the data folder.
    static QString FileName() { return QStringLiteral("Purchases.db"); }
    // One text naming an order of a shop (shop and order number together
    // name an order: the same number in another shop is another order).
    static QString Key(const QString& Shop, const QString& OrderSn) {
        return Shop + QChar(0) + OrderSn;
    }

    // How long a claim that no outcome settled counts as a purchase still on
    // its way (in another running copy), in seconds: a purchase request
    // ends within the HTTP client's two minutes on the whole, and a minute
    // more covers writing its outcome. An older claim is an unknown outcome.
    qint64 InProgressSeconds = 180;

    // What the file holds of an order.
    enum class TState {
        None,    // nothing: the order may be bought
        Bought,  // bought (Courier and Number given)
        Unknown, // a purchase whose outcome nobody knows
        Buying,  // a purchase on its way in another running copy
    };
    struct TEntry {
        TState State = TState::None;
        QString Courier;
        QString Number;
    };
    // An order as a list shows it: its shop and every number it is known
    // by, its own first.
    struct TOrderNumbers {
        QString Shop;
        QStringList Numbers;
    };

    // What a purchase of an order may do, as the file says.
    enum class TClaim {
        Granted, // claimed for this purchase: buy
        Bought,  // bought already (courier and number given): deliver that
        Unknown, // an earlier purchase's outcome is unknown: do not buy
        Buying,  // another running copy is buying it right now: do not buy
    };

    TPurchaseLedger();
    ~TPurchaseLedger() override;
    TPurchaseLedger(const TPurchaseLedger&) = delete;
    TPurchaseLedger& operator=(const TPurchaseLedger&) = delete;

    // Keeps the ledger in File (created, with its folder, when missing) and
    // drops entries older than KKeepDays days of use. False when the file
    // cannot be used or fails its check (reported through OnError;
    // OpenFailure() says why; the file is left as it was). Opening the file
    // this ledger already had keeps its own unsettled claims, so that they
    // are still its own (not another copy's purchases on their way) and
    // Record, Unresolved and Release still settle them.
    bool Open(const QString& File);
    // Whether the ledger has its file.
    bool Persistent() const { return FDb != nullptr; }
    // The file given to the last Open.
    QString File() const { return FFile; }
    // Why the last Open failed, in the seller's words; empty when it did not.
    QString OpenFailure() const { return FOpenFailure; }

    // Before an order's purchase goes out; Numbers as in TOrderNumbers.
    // Granted: the order is now claimed in the file, under each of its
    // numbers, until Record, Release or Unresolved. Bought: Courier and
    // Number are the recorded purchase's. Unknown: an earlier purchase of
    // it may have gone through; with Again (the seller confirmed buying it
    // once more) the claim is granted. Buying: another running copy's
    // purchase of it is on its way; Again does not change that.
    TClaim Claim(const QString& Shop, const QStringList& Numbers, bool Again, QString& Courier,
                 QString& Number);
    TClaim Claim(const QString& Shop, const QString& OrderSn, bool Again, QString& Courier,
                 QString& Number) {
        return Claim(Shop, QStringList{OrderSn}, Again, Courier, Number);
    }
    // The purchase of the order claimed as Numbers[0] went through (or the
    // window holds a purchase the file does not know): the order is bought,
    // known by each of Numbers and each number it was claimed with, whatever
    // entry a number led to before (a later purchase of the same order
    // replaces an earlier one; the claim, or an unknown mark, is dropped).
    // A purchase without a courier and a tracking number (empty, blank or
    // 0) reads as unknown, never as bought.
    void Record(const QString& Shop, const QStringList& Numbers, const QString& Courier,
                const QString& Number);
    void Record(const QString& Shop, const QString& OrderSn, const QString& Courier,
                const QString& Number) {
        Record(Shop, QStringList{OrderSn}, Courier, Number);
    }
    // The window saw a purchase of the order whose outcome is unknown, and
    // the file knows nothing of the order (it was made anew meanwhile): the
    // order is marked unknown, as a settled claim.
    void MarkUnknown(const QString& Shop, const QStringList& Numbers);
    // The claimed purchase surely did not happen (refused, or it never left):
    // this ledger's own claim is withdrawn. An order that was unknown before
    // that claim stays so: the earlier purchase may still have gone through.
    void Release(const QString& Shop, const QString& OrderSn);
    // The claimed purchase's outcome is unknown: the claim stays, and is no
    // longer a purchase on its way.
    void Unresolved(const QString& Shop, const QString& OrderSn);

    // A parcel a row holds for an order: the order as the list shows it,
    // and the parcel's courier and tracking number.
    struct THeldParcel {
        QString Shop;
        QStringList Numbers;
        QString Courier;
        QString Number;
    };
    // The row reads bought with the parcel, so the parcel is what its order
    // ships with, under each number the row lists now: a number the order
    // came to be known by after the purchase (a trade merged into the
    // waiting package later) is tied to the entry the parcel is kept under,
    // as is one that led to an unknown purchase only. A number that leads
    // to another parcel stays with it: never is a number moved off a parcel
    // it was bought with. When no number leads to the parcel (a file that
    // lost it), it is recorded under the numbers that lead to no parcel.
    // Writes nothing when every number leads to a parcel; raises
    // EPurchaseLedgerError when the file cannot take it.
    void TieHeld(const QList<THeldParcel>& Parcels);
    // The numbers of each held parcel, in the order given, that TieHeld
    // would tie (those leading to no parcel); an empty list for a parcel
    // whose numbers are all tied.
    QList<QStringList> Untied(const QList<THeldParcel>& Parcels) const;
    // Each order is read unknown (no number of it leads to a parcel), and
    // that unknown purchase is what it stands for under each number its row
    // lists now: a number the order came to be known by after that
    // purchase (a trade merged into the waiting package later), which
    // leads to no entry, is tied to the unknown entry its other numbers
    // reach (its own number's first), as a claim decided on the row would
    // tie it. Numbers that lead to an entry stay with it; an order one of
    // whose numbers leads to a parcel is left to TieHeld. Writes nothing
    // when no number is loose; raises EPurchaseLedgerError when the file
    // cannot take it.
    void TieUnknown(const QList<TOrderNumbers>& Orders);
    // The numbers of each order, in the order given, that TieUnknown would
    // tie; an empty list for an order with none.
    QList<QStringList> UntiedUnknown(const QList<TOrderNumbers>& Orders) const;

    // What the file holds of each order, in the order given.
    QList<TEntry> Lookup(const QList<TOrderNumbers>& Orders) const;
    TEntry Lookup(const QString& Shop, const QStringList& Numbers) const {
        return Lookup(QList<TOrderNumbers>{{Shop, Numbers}}).value(0);
    }
    // The courier and tracking number of a recorded purchase.
    bool Find(const QString& Shop, const QString& OrderSn, QString& Courier, QString& Number) const;
    // Whether the order's purchase outcome is unknown.
    bool IsUnknown(const QString& Shop, const QString& OrderSn) const;
    // The orders whose purchase is claimed and not settled, as (shop, the
    // number they were first claimed under).
    QList<QPair<QString, QString>> Unknowns() const;
    // The number of recorded purchases that name a parcel.
    int Count() const;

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
    // An entry that one of an order's numbers reaches.
    struct TReached {
        qsizetype Order = 0; // the order's place in the list asked about
        QString OrderSn;     // the number the entry is kept under
        bool Own = false;    // reached by the order's own number
        bool Bought = false;
        QString Courier, Number; // of a purchase
        QString Claim;           // of an unknown one: the claim that wrote it
        qint64 Since = 0;
        bool Inflight = false;
    };
    // Every entry the numbers of each order reach (no order twice per entry).
    static QList<TReached> Reach(TOstrelSqlite& Db, const QList<TOrderNumbers>& Orders);
    // For each held parcel: its numbers that lead to no parcel, and the
    // entry that keeps its parcel among those its numbers reach (empty when
    // none does) or, failing that, the entry the first of those numbers
    // leads to (an unknown purchase; empty when it leads nowhere).
    struct TUntied {
        QStringList Numbers;
        QString Keeper;
        QString FirstLeadsTo;
    };
    static QList<TUntied> FindUntied(TOstrelSqlite& Db, const QList<THeldParcel>& Parcels);
    // For each order read unknown: its numbers that lead to no entry, with
    // the unknown entry they are to lead to (Keeper); no numbers for an
    // order that reaches a parcel or no entry at all.
    static QList<TUntied> FindLoose(TOstrelSqlite& Db, const QList<TOrderNumbers>& Orders);
    // A number of an order and the entry it leads to on its own (none:
    // it leads nowhere).
    struct TLead {
        QString Number;
        std::optional<TReached> Entry;
    };
    // For each order, each of its numbers (once, in order) with what it
    // leads to.
    static QList<QList<TLead>> Leads(TOstrelSqlite& Db, const QList<TOrderNumbers>& Orders);
    // Ties what Find finds loose (per order, the numbers to tie), Apply
    // tying those of order I. Reads first, so that a file where nothing is
    // loose is not written and no write lock taken; then again inside the
    // write transaction, since another copy may have written meanwhile.
    template <typename TFind, typename TApply>
    void TieLoose(const TFind& Find, const TApply& Apply);
    // The numbers of each found, as Untied and UntiedUnknown give them.
    static QList<QStringList> LooseNumbers(const QList<TUntied>& Found);
    // Whether R is another running copy's purchase on its way.
    bool OnItsWay(const TReached& R, qint64 Now) const;
    // Ties each of Numbers to the entry kept under OrderSn, whatever entry
    // it led to before; an unknown entry that no number leads to any more
    // and that no claim is on its way under goes.
    static void Tie(TOstrelSqlite& Db, const QString& Shop, const QStringList& Numbers,
                    const QString& OrderSn);
    // Whether Token names one of this ledger's unsettled claims.
    bool OwnClaim(const QString& Token) const;
    // Checks the whole file when it is due (a small file, or the first Open
    // on date Today; Recorded: the file keeps the date of its last check)
    // and refuses one whose pages do not hold together, raised as the
    // engine's "damaged" error. True when it checked.
    bool Check(TOstrelSqlite& Db, const QString& Today, bool Recorded) const;
    // Numbers without empty ones and repeats, in order.
    static QStringList Distinct(const QStringList& Numbers);
    // Ends this ledger's claim of the order: withdrawn when the purchase
    // surely did not happen (NotBought), left standing as an unknown outcome
    // otherwise.
    void Settle(const QString& Shop, const QString& OrderSn, bool NotBought);

    std::unique_ptr<TOstrelSqlite> FDb;
    QString FFile;
    // Why the file could not be opened; empty when it was, or before Open.
    QString FOpenFailure;
    // A claim of this ledger not yet settled: its token, which ends in
    // "/new" for a claim that no earlier mark stood under (only those are
    // withdrawn by Release), and the numbers the order was claimed with.
    struct TOwnClaim {
        QString Token;
        QStringList Numbers;
    };
    // By order (shop and the number it was claimed as).
    QHash<QString, TOwnClaim> FClaims;
};
