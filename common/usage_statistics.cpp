/*
 * Builds and posts signed form records to the statistics service. Record and VisitRecord assemble
 * the form lines for a given time. Verify signs them with a lower-case MD5 of the machine code, a
 * fixed word and the time text. Add and visit stamp the current UTC seconds from the shared clock
 * and post the lines.
 */
#include "usage_statistics.h"
#include "clock.h"
#include "encode_decode.h"
#include "http_client.h"
#include "service_hosts.h"

const QString TnetStatistic::Salt = QStringLiteral("vostrelanik.qz");
const QString TnetStatistic::VisitWord = QStringLiteral("vostrelanik.visit");

QString TnetStatistic::Verify(const QString& machcode, const QString& T, const QString& Word) {
    // The hash covers the machine code, then the word, then the time text, in that order.
    return StrToMD5(machcode + Word + T).toLower();
}

QStringList TnetStatistic::Record(const QString& Appname, const QString& Appkey,
                                  const QString& machcode, qint64 T) {
    // The time is signed as the same decimal text that the t line sends, so both lines carry
    // identical digits.
    const QString t = QString::number(T);
    return {QStringLiteral("appname=") + Appname, QStringLiteral("appkey=") + Appkey,
            QStringLiteral("code=") + machcode, QStringLiteral("t=") + t,
            QStringLiteral("verify=") + Verify(machcode, t)};
}

QString TnetStatistic::Add(const QString& Appname, const QString& Appkey, const QString& machcode) {
    TNetHTTPClient http;
    const qint64 t = TClock::Instance().NowUtc().toSecsSinceEpoch();
    // Every value is percent-encoded: a machine code holding "+", "/" or "="
    // reaches the service as it was signed.
    const THttpResponse r =
        http.Post(ServiceOrigin(QStringLiteral("tongji")) + QStringLiteral("/statistic/index/save"),
                  Record(Appname, Appkey, machcode, t));
    // Any status other than 200 gives an empty string, which looks the same as an empty body.
    return r.StatusCode == 200 ? r.ContentAsString() : QString();
}

QStringList TnetStatistic::VisitRecord(const QString& chanel, const QString& softname,
                                       const QString& machcode, qint64 T) {
    const QString t = QString::number(T);
    return {QStringLiteral("chanel=") + chanel, QStringLiteral("softname=") + softname,
            QStringLiteral("code=") + machcode, QStringLiteral("t=") + t,
            QStringLiteral("verify=") + Verify(machcode, t, VisitWord)};
}

void TnetStatistic::visit(const QString& chanel, const QString& softname, const QString& machcode) {
    TNetHTTPClient http;
    const qint64 t = TClock::Instance().NowUtc().toSecsSinceEpoch();
    http.Post(ServiceOrigin(QStringLiteral("tongji_visit")),
              VisitRecord(chanel, softname, machcode, t));
}

QString UsageMachineCode(const QString& MacAddress) {
    // Base64 padding is stripped: a 17-character ASCII address encodes to 24 characters ending in
    // one "=", which leaves 23.
    return Base64EncodeText(MacAddress).remove(u'=');
}
