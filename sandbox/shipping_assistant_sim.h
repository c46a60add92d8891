// The simulated Taobao shipping-assistant service ("快递助手") with Taobao's
// authorisation page, on 127.0.0.1, four hosts on four ports:
//  - Taobao's authorisation host: "/authorize" of the assistant's app
//    (client id 80285135) shows a sign-in form; a signed-in seller is sent
//    to the app's redirect address with a code;
//  - the assistant's route host: "/forward.jsp" takes the code and sends the
//    browser on to a landing page "http://tb<N>.localhost:<api port>/
//    newIndex/index.xhtml?appkey=...": a host under the service's domain
//    "localhost:<api port>" that resolves to the API host;
//  - the assistant's web host: the address Origin and Referer name;
//  - the API host: the landing page (sets "JSESSIONID" and "rsid_<n>"),
//    senders (the shops), sign-in state, print settings, the trade query and
//    details, receiver decryption and the batch import of a delivery
//    workbook (random token, upload, analyze, list, delivery, results).
// Every API request is checked as the real service would: method, host (the
// API host or the session's landing host), the headers the client lists,
// the session cookies with the matching "qnquerystring", the form members
// in order, and the uploaded workbook read back with the workbook layer.
// Anything else is answered with an error and noted in Rejections().
#pragma once

#include "sim_server.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <vector>

// A sender address of a shop.
struct TKdzsAddress {
    int Id = 0;
    QString Province;
    QString City;
    QString District;
    QString Address;
    QString Name;
    QString Phone;
};

// A Taobao shop of the assistant account (one sender entry).
struct TKdzsShop {
    qint64 TaobaoId = 0;
    QString Nick;
    QList<TKdzsAddress> Senders;
};

struct TKdzsOrder {
    QString Oid;
    QString Title;
    QString Price;
    QString TotalFee;
};

// A trade waiting for shipment (or shipped). Trades of one shop sharing a
// TogetherId form one merged parcel; its receiver is the first trade's.
struct TKdzsTrade {
    qint64 TaobaoId = 0;
    QString Tid;
    QList<TKdzsOrder> Orders;
    qint64 TogetherId = 0;
    QString PayTime; // "yyyy-MM-dd HH:mm:ss"
    QString RealName;
    QString RealPhone;
    QString Province;
    QString City;
    QString District;
    QString Address;
    QString ReceiverSecret; // decrypts to RealName
    QString MobileSecret;   // decrypts to RealPhone
    // State.
    bool Shipped = false;
    QString Courier;
    QString MailNo;
};

// A failure the service shows instead of its normal answer.
using TKdzsFault = TSimFault;

class TSimKdzs {
  public:
    TSimKdzs();
    ~TSimKdzs();
    TSimKdzs(const TSimKdzs&) = delete;
    TSimKdzs& operator=(const TSimKdzs&) = delete;

    // Starts the four hosts (0: ephemeral ports).
    void Start(int AuthPort = 0, int RoutePort = 0, int WebPort = 0, int ApiPort = 0);
    void Stop();

    TSimServer& Auth() { return FAuth; }
    TSimServer& Route() { return FRoute; }
    TSimServer& Web() { return FWeb; }
    TSimServer& Api() { return FApi; }
    // "taobao_auth", "kdzs_route", "kdzs_web", "kdzs_api" and "kdzs_domain",
    // for TServicesOverride or a DRAVIK_SERVICES file.
    QList<QPair<QString, QString>> HostKeys() const;
    // "127.0.0.1:<api port>", and the domain "localhost:<api port>".
    QString ApiAuthority() const;
    QString DomainAuthority() const;

    // ---- seeding
    // The Taobao account the authorisation page accepts (default "tbseller"
    // / "secret"); it signs in the first shop's account.
    void SetAccount(const QString& User, const QString& Password);
    void AddShop(const TKdzsShop& Shop);
    void AddTrades(const QList<TKdzsTrade>& Trades);
    // Trade N of a shop: a single order whose oid is the tid, its own parcel,
    // receiver in clear text and its secrets.
    static TKdzsTrade MakeTrade(qint64 TaobaoId, int N, const QDateTime& PayTime);
    // Two shops with senders ("淘宝演示店一" 2200001 and "淘宝演示店二"
    // 2200002) and Count waiting trades each, paid over the last days.
    void SeedDemo(int Count = 30);
    // A signed-in session without the web sign-in: its cookie text as the
    // landing page leaves it in the browser.
    QString IssueSession();
    // Forgets every session: the next API request is refused.
    void RevokeSessions();

    // ---- failures
    // The next matching requests to Path get the fault.
    void InjectFault(const QString& Path, const TKdzsFault& Fault);
    // The delivery of this trade fails in the delivery results: status 2
    // with Message, or without any "message" when Message is empty.
    void FailDelivery(const QString& Tid, const QString& Message);
    // The batch import lists this trade with Message (it is not delivered).
    void RejectImport(const QString& Tid, const QString& Message);
    // The import's list names the rows of a batch last first instead of in
    // the workbook's order (nothing fixes its order).
    void ListImportLastFirst(bool On);
    // The delivery result names the trades of a batch last first.
    void ListResultsLastFirst(bool On);
    // The import takes a row's whole merged parcel: besides the trade of the
    // row's order it lists, and then ships, every other waiting trade of
    // that parcel, each as an entry of its own under its own trade id (the
    // parcel goes out under one tracking number).
    void ImportWholeParcels(bool On);
    void ClearFaults();

    // ---- what the seller does by hand on the service's site
    // The seller imports a delivery workbook on the service's batch-import
    // page (one the program left in its work folder): the page reads its
    // rows (order number, courier, tracking number, shop nick) and checks
    // them as the batch import does, whole parcels included where it takes
    // them, and the seller delivers every row it lists without a reason.
    // Returns why the page refuses the workbook as a whole (empty when it
    // took it).
    QString ImportByHand(const QByteArray& Workbook);

    // ---- what the service holds now
    TKdzsTrade Trade(const QString& Tid) const;
    bool IsWaiting(const QString& Tid) const;
    int WaitingCount(qint64 TaobaoId) const;
    // The rows of every workbook uploaded, per upload: columns A to F.
    QList<QList<QStringList>> UploadedRows() const;
    QStringList UploadedFileNames() const;
    // The bytes of every workbook uploaded, as they arrived.
    QList<QByteArray> UploadedWorkbooks() const;
    // Why requests were refused, in order ("<path>: <reason>").
    QStringList Rejections() const;
    QList<TRecordedRequest> RequestsTo(const QString& Path) const;
    void ClearRequests();

  private:
    struct TSession {
        QString Token;    // the "rsid_" cookie's value and "qnquerystring"
        QString RsidName; // "rsid_<n>"
        QString JSession;
        QString LandingHost;                    // "tb<N>.localhost:<port>"; empty for IssueSession
        QString Ticket;                         // the landing's one-time ticket
        QHash<QString, QSet<qint64>> CacheKeys; // randCacheKey -> parcels
        QHash<QString, int> Batches;            // random -> index in FBatches
    };
    struct TBatchRow {
        int Id = 0;
        QStringList Cells; // A to F
        QString Tid;
        QString Message;
        // A trade the import added for the parcel of a workbook row.
        bool Companion = false;
    };
    struct TBatch {
        QString Random;
        bool Uploaded = false;
        bool Analyzed = false;
        QList<TBatchRow> Rows;
        QList<int> Delivered; // ids sent to batchDelivery
    };
    struct TPending {
        QString Path;
        TKdzsFault Fault;
    };

    void SignInRoutes();
    void TradeRoutes();
    void BatchRoutes();
    // Applies a pending fault; true when it answered.
    bool Fault(const httplib::Request& Req, httplib::Response& Res);
    // Checks one API request: host, headers, session, form members in order
    // (Fields) and "api_name". Answers the refusal and gives nullptr when it
    // fails; the caller holds no lock. The session stays valid while the
    // simulation lives (sessions are never freed).
    TSession* Check(const httplib::Request& Req, httplib::Response& Res, const TRecordedRequest& R,
                    const QStringList& Fields, const QString& ApiName, bool AfterUpload = false);
    void Refuse(httplib::Response& Res, const QString& Path, const QString& Why, int Status = 400);
    // The trade of a shop of the account by tid or oid; nullptr when none.
    // The caller holds FMutex.
    TKdzsTrade* FindTrade(const QString& Number);
    QString Decrypt(const QString& Secret) const;
    // The index in FBatches of the session's batch that the request's
    // "random" names; -1 when none. The caller holds FMutex.
    int BatchIndex(const TSession& Session, const TRecordedRequest& R) const;
    void Analyze(TBatch& Batch);
    // Ships the trade of an analysed row that the import listed without a
    // reason, with the row's courier and number (unless its delivery is set
    // to fail). The caller holds FMutex.
    void Ship(const TBatchRow& Row);

    TSimServer FAuth;
    TSimServer FRoute;
    TSimServer FWeb;
    TSimServer FApi;

    mutable std::mutex FMutex;
    QString FUser = QStringLiteral("tbseller");
    QString FPassword = QStringLiteral("secret");
    QList<TKdzsShop> FShops;
    QList<TKdzsTrade> FTrades;
    QHash<QString, int> FTradeIndex;  // tid and oids -> index
    QHash<QString, QString> FSecrets; // secret -> clear text
    QStringList FTaobaoSessions;      // authorisation host sign-ins
    QSet<QString> FCodes;
    std::vector<std::unique_ptr<TSession>> FSessions;
    QList<TBatch> FBatches;
    QList<TPending> FFaults;
    QHash<QString, QString> FFailDelivery;
    QHash<QString, QString> FRejectImport;
    bool FListLastFirst = false;
    bool FResultsLastFirst = false;
    bool FWholeParcels = false;
    QList<QList<QStringList>> FUploaded;
    QStringList FUploadedNames;
    QList<QByteArray> FUploadedBytes;
    QStringList FRejections;
    int FSerial = 0;
};
