// The simulated statistics service on 127.0.0.1: "/statistic/index/save"
// takes one usage record, a URL-encoded form post of exactly the fields
// appname, appkey, code, t and verify in this order. It recomputes verify
// (lower-case MD5 of code, the salt and t) and refuses a record of an
// unknown application, a time too far from its own clock, or anything else
// out of form with status 400 and a JSON error. Accepted records are kept.
// The older record arrives at "/statistic/visit" (VisitAddress()): exactly
// chanel, softname, code, t and verify in this order, verify made with the
// older record's own fixed word in place of the salt; checked and refused
// the same way.
#pragma once

#include "sim_server.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>

struct TSimUsageRecord {
    QString appname;
    QString appkey;
    QString code;
    qint64 t = 0;
};

struct TSimVisitRecord {
    QString chanel;
    QString softname;
    QString code;
    qint64 t = 0;
};

class TSimStatistics : public TSimServer {
  public:
    TSimStatistics();

    // The whole address of the older record, for the key "tongji_visit".
    QString VisitAddress() const;

    // The one application the service knows.
    void SetApplication(const QString& Appname, const QString& Appkey);
    // How far t may lie from the service's clock; 0: any time.
    void SetMaxSkewSeconds(qint64 Seconds);
    QList<TSimUsageRecord> Records() const;
    QList<TSimVisitRecord> Visits() const;
    // Why the last record was refused; empty when none was.
    QString LastRefusal() const;

  private:
    static constexpr const char* KVisitPath = "/statistic/visit";

    using TFields = QList<QPair<QString, QString>>;
    // Serves the signed record posted to Path: a form of exactly Names in
    // order whose last three fields are code, t and verify, verify made with
    // Word. Check, when given, may refuse a well-formed record by its fields
    // (the reason; empty takes it) before its signature is checked; Keep
    // stores a record taken. Both run under the state lock.
    void ServeRecord(const char* Path, const QStringList& Names, const QString& Word,
                     std::function<QString(const TFields&)> Check,
                     std::function<void(const TFields&)> Keep);

    mutable std::mutex FStateMutex;
    QString FAppname = QStringLiteral("Halvane");
    QString FAppkey = QStringLiteral("HALVANE.Q42K");
    qint64 FMaxSkew = 300;
    QList<TSimUsageRecord> FRecords;
    QList<TSimVisitRecord> FVisits;
    QString FLastRefusal;
};
