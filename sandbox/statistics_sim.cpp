/*
 * Registers two POST routes on the simulated server, each checking a signed URL-encoded form and
 * storing the records it accepts. ServeRecord builds each route from a field list, a signing word,
 * an optional application check and a store callback. A request passes three checks in order (form
 * shape, Check, signature), and the first reason found is stored in FLastRefusal and answered as a
 * 400 JSON error. Handlers and setters all take FStateMutex before touching the application
 * identity, the skew limit, the stored records or the last refusal, so tests may reconfigure the
 * service while it serves.
 */
#include "statistics_sim.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRegularExpression>
#include <httplib.h>

namespace {

// Signing word of the usage record, placed between code and t before hashing.
const QString KSalt = QStringLiteral("vostrelanik.qz");
// The older record's fixed word.
const QString KVisitWord = QStringLiteral("vostrelanik.visit");

// Why the form is not a URL-encoded post of exactly Names in order; empty
// when it is.
QString FormRefusal(const TRecordedRequest& R, const QStringList& Names) {
    // startsWith lets a charset parameter follow the media type.
    if (!R.Header(QStringLiteral("Content-Type"))
             .startsWith(QLatin1String("application/x-www-form-urlencoded")))
        return QStringLiteral("not a form post");
    // The names are compared as a whole list, so a missing, extra, duplicated or reordered field
    // refuses the post; the reason lists the names that arrived, e.g. "fields out of order:
    // code,appname".
    const QStringList names = R.FormFieldNames();
    if (names != Names)
        return QStringLiteral("fields out of order: ") + names.join(u',');
    return {};
}

// Why t and verify do not sign the record: t must be Unix seconds within
// MaxSkew of the service's clock (0: any time), verify the lower-case MD5 of
// code, Word and t. Empty when they do.
QString SignatureRefusal(const QString& Code, const QString& T, const QString& Verify,
                         const QString& Word, qint64 MaxSkew) {
    // One to twelve ASCII digits only: a sign, blank or fraction fails, and the bound keeps
    // toLongLong far from overflow.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,12}$"));
    if (!digits.match(T).hasMatch())
        return QStringLiteral("t is no time");
    // Example: with MaxSkew 300 and the clock at 1000, t 1250 passes and t 1301 is refused; a
    // MaxSkew of 0 or below skips the check.
    if (MaxSkew > 0 && qAbs(QDateTime::currentSecsSinceEpoch() - T.toLongLong()) > MaxSkew)
        return QStringLiteral("t too far from now");
    // The hash input is the plain concatenation code + Word + t in UTF-8, and toHex gives
    // lower-case digits, so an upper-case verify is refused.
    const QString expected = QString::fromLatin1(
        QCryptographicHash::hash((Code + Word + T).toUtf8(), QCryptographicHash::Md5).toHex());
    if (Verify != expected)
        return QStringLiteral("verify does not match");
    return {};
}

// Every refusal is status 400 with code 1 and the reason as msg; an accepted record answers code 0
// instead.
void Refuse(httplib::Response& Res, const QString& Why) {
    Res.status = 400;
    Res.set_content("{\"code\":1,\"msg\":\"" + Why.toStdString() + "\"}",
                    "application/json; charset=utf-8");
}

} // namespace

TSimStatistics::TSimStatistics() {
    // Usage record: Check compares appname and appkey (fields 0 and 1) with the configured
    // application, read under the state lock.
    ServeRecord(
        "/statistic/index/save",
        {QStringLiteral("appname"), QStringLiteral("appkey"), QStringLiteral("code"),
         QStringLiteral("t"), QStringLiteral("verify")},
        KSalt,
        [this](const TFields& Fields) {
            return Fields[0].second != FAppname || Fields[1].second != FAppkey
                       ? QStringLiteral("unknown application")
                       : QString();
        },
        [this](const TFields& Fields) {
            FRecords << TSimUsageRecord{Fields[0].second, Fields[1].second, Fields[2].second,
                                        Fields[3].second.toLongLong()};
        });
    // The visit record has no Check, so any chanel and softname are taken once the form and the
    // signature hold.
    ServeRecord(KVisitPath,
                {QStringLiteral("chanel"), QStringLiteral("softname"), QStringLiteral("code"),
                 QStringLiteral("t"), QStringLiteral("verify")},
                KVisitWord, {}, [this](const TFields& Fields) {
                    FVisits << TSimVisitRecord{Fields[0].second, Fields[1].second, Fields[2].second,
                                               Fields[3].second.toLongLong()};
                });
}

void TSimStatistics::ServeRecord(const char* Path, const QStringList& Names, const QString& Word,
                                 std::function<QString(const TFields&)> Check,
                                 std::function<void(const TFields&)> Keep) {
    // Names, Word and both callbacks are captured by value, so the handler does not depend on the
    // constructor's arguments living on.
    Post(Path, [this, Names, Word, Check = std::move(Check),
                Keep = std::move(Keep)](const httplib::Request& Req, httplib::Response& Res) {
        // Recording and decoding the form happen before the lock is taken, so only the checks and
        // the stores are serialized.
        const TRecordedRequest r = Record(Req);
        const TFields fields = r.FormFields();
        std::lock_guard<std::mutex> lock(FStateMutex);
        // Order matters: a form that passes FormRefusal holds exactly the five fields of Names, so
        // the fixed indexes used by Check, the signature and Keep exist; Check runs before the
        // signature, so an unknown application is reported as such even with a bad verify.
        QString refusal = FormRefusal(r, Names);
        if (refusal.isEmpty() && Check)
            refusal = Check(fields);
        if (refusal.isEmpty())
            refusal = SignatureRefusal(fields[2].second, fields[3].second, fields[4].second, Word,
                                       FMaxSkew);
        if (!refusal.isEmpty()) {
            // Only refusals overwrite FLastRefusal; an accepted record leaves the previous reason
            // in place.
            FLastRefusal = refusal;
            Refuse(Res, refusal);
            return;
        }
        // Keep runs under FStateMutex, the same lock that Records() and Visits() take.
        Keep(fields);
        Res.set_content("{\"code\":0,\"msg\":\"ok\"}", "application/json; charset=utf-8");
    });
}

QString TSimStatistics::VisitAddress() const {
    // Depends on the port that Start() bound, which Origin() carries.
    return Origin() + QString::fromLatin1(KVisitPath);
}

// Takes effect from the next record checked, since Check reads these fields under the same lock.
void TSimStatistics::SetApplication(const QString& Appname, const QString& Appkey) {
    std::lock_guard<std::mutex> lock(FStateMutex);
    FAppname = Appname;
    FAppkey = Appkey;
}

// 0 or a negative value turns the time check off.
void TSimStatistics::SetMaxSkewSeconds(qint64 Seconds) {
    std::lock_guard<std::mutex> lock(FStateMutex);
    FMaxSkew = Seconds;
}

QList<TSimUsageRecord> TSimStatistics::Records() const {
    std::lock_guard<std::mutex> lock(FStateMutex);
    return FRecords;
}

QList<TSimVisitRecord> TSimStatistics::Visits() const {
    std::lock_guard<std::mutex> lock(FStateMutex);
    return FVisits;
}

QString TSimStatistics::LastRefusal() const {
    std::lock_guard<std::mutex> lock(FStateMutex);
    return FLastRefusal;
}
