// The simulated statistics service on 127.0.0.1: "/statistic/index/save"
// takes one usage record, a URL-encoded form post of exactly the fields
// appname, appkey, code, t and verify in this order. It recomputes verify
// (lower-case MD5 of code, the salt and t) and refuses a record of an
// unknown application, a time too far from its own clock, or anything else
// out of form with status 400 and a JSON error. Accepted records are kept.
#pragma once

#include "sim_server.h"

#include <QList>
#include <QString>
#include <mutex>

struct TSimUsageRecord {
    QString appname;
    QString appkey;
    QString code;
    qint64 t = 0;
};

class TSimStatistics : public TSimServer {
  public:
    TSimStatistics();

    // The one application the service knows.
    void SetApplication(const QString& Appname, const QString& Appkey);
    // How far t may lie from the service's clock; 0: any time.
    void SetMaxSkewSeconds(qint64 Seconds);
    QList<TSimUsageRecord> Records() const;
    // Why the last record was refused; empty when none was.
    QString LastRefusal() const;

  private:
    mutable std::mutex FStateMutex;
    QString FAppname = QStringLiteral("Halvane");
    QString FAppkey = QStringLiteral("HALVANE.Q42K");
    qint64 FMaxSkew = 300;
    QList<TSimUsageRecord> FRecords;
    QString FLastRefusal;
};
