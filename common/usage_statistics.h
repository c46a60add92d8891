// The usage record: one signed form post to the statistics service saying
// which program runs on which machine. No state; any thread.
#pragma once

#include <QString>
#include <QStringList>

class TnetStatistic {
  public:
    TnetStatistic() = delete;

    // Posts appname, appkey, code, t (Unix seconds, UTC) and verify (lower
    // case MD5 of code + salt + t) to "/statistic/index/save" of the
    // service's host "tongji". The answer body when the status is 200,
    // otherwise empty. A request that cannot be sent raises.
    static QString Add(const QString& Appname, const QString& Appkey, const QString& machcode);

    // The older form of the record, which nothing in the program sends:
    // posts chanel, softname, code (the machine code), t (Unix seconds, UTC)
    // and verify (lower case MD5 of code + VisitWord + t), in this order, to
    // the whole address "tongji_visit" of the services (path included). The
    // answer is not read. A request that cannot be sent raises.
    static void visit(const QString& chanel, const QString& softname, const QString& machcode);

    // The form lines Add sends for the time T (tests and the service check).
    static QStringList Record(const QString& Appname, const QString& Appkey,
                              const QString& machcode, qint64 T);
    // The form lines visit sends for the time T.
    static QStringList VisitRecord(const QString& chanel, const QString& softname,
                                   const QString& machcode, qint64 T);
    // The signature over a machine code and a time text with a fixed word:
    // Salt for the usage record, VisitWord for the older one.
    static QString Verify(const QString& machcode, const QString& T, const QString& Word = Salt);
    static const QString Salt;
    // The older record's fixed word, in place of Salt.
    static const QString VisitWord;
};

// The machine code of the usage record: the Base64 text of the adapter
// address with every "=" removed.
QString UsageMachineCode(const QString& MacAddress);
