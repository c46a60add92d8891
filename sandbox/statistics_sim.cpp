#include "statistics_sim.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRegularExpression>
#include <httplib.h>

namespace {

const QString KSalt = QStringLiteral("vostrelanik.qz");

} // namespace

TSimStatistics::TSimStatistics() {
    Post("/statistic/index/save", [this](const httplib::Request& Req, httplib::Response& Res) {
        const TRecordedRequest r = Record(Req);
        QString refusal;
        const auto fields = r.FormFields();
        const QStringList order = {QStringLiteral("appname"), QStringLiteral("appkey"),
                                   QStringLiteral("code"), QStringLiteral("t"),
                                   QStringLiteral("verify")};
        QStringList names;
        for (const auto& f : fields)
            names << f.first;
        std::lock_guard<std::mutex> lock(FStateMutex);
        if (!r.Header(QStringLiteral("Content-Type"))
                 .startsWith(QLatin1String("application/x-www-form-urlencoded")))
            refusal = QStringLiteral("not a form post");
        else if (names != order)
            refusal = QStringLiteral("fields out of order: ") + names.join(u',');
        const QString code = fields.value(2).second;
        const QString t = fields.value(3).second;
        const QString verify = fields.value(4).second;
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,12}$"));
        if (refusal.isEmpty() && (fields[0].second != FAppname || fields[1].second != FAppkey))
            refusal = QStringLiteral("unknown application");
        if (refusal.isEmpty() && !digits.match(t).hasMatch())
            refusal = QStringLiteral("t is no time");
        if (refusal.isEmpty() && FMaxSkew > 0 &&
            qAbs(QDateTime::currentSecsSinceEpoch() - t.toLongLong()) > FMaxSkew)
            refusal = QStringLiteral("t too far from now");
        const QString expected = QString::fromLatin1(
            QCryptographicHash::hash((code + KSalt + t).toUtf8(), QCryptographicHash::Md5).toHex());
        if (refusal.isEmpty() && verify != expected)
            refusal = QStringLiteral("verify does not match");
        if (!refusal.isEmpty()) {
            FLastRefusal = refusal;
            Res.status = 400;
            Res.set_content("{\"code\":1,\"msg\":\"" + refusal.toStdString() + "\"}",
                            "application/json; charset=utf-8");
            return;
        }
        FRecords << TSimUsageRecord{fields[0].second, fields[1].second, code, t.toLongLong()};
        Res.set_content("{\"code\":0,\"msg\":\"ok\"}", "application/json; charset=utf-8");
    });
}

void TSimStatistics::SetApplication(const QString& Appname, const QString& Appkey) {
    std::lock_guard<std::mutex> lock(FStateMutex);
    FAppname = Appname;
    FAppkey = Appkey;
}

void TSimStatistics::SetMaxSkewSeconds(qint64 Seconds) {
    std::lock_guard<std::mutex> lock(FStateMutex);
    FMaxSkew = Seconds;
}

QList<TSimUsageRecord> TSimStatistics::Records() const {
    std::lock_guard<std::mutex> lock(FStateMutex);
    return FRecords;
}

QString TSimStatistics::LastRefusal() const {
    std::lock_guard<std::mutex> lock(FStateMutex);
    return FLastRefusal;
}
