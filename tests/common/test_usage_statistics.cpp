// The usage record against the strict simulated statistics service.
#include "clock.h"
#include "encode_decode.h"
#include "http_client.h"
#include "net_helpers.h"
#include "statistics_sim.h"
#include "test_util.h"
#include "usage_statistics.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// Each test starts its own simulated service. Point sends the "tongji" service name to the
// simulator's origin, and the override lives as long as the fixture. Tests that post to a URL
// directly do not call Point.
class UsagePost : public ::testing::Test {
  protected:
    void SetUp() override { Service.Start(); }

    TSimStatistics Service;
    // Set after the service has its port.
    std::unique_ptr<TServicesOverride> Pointed;
    void Point() {
        Pointed = std::make_unique<TServicesOverride>(
            QList<QPair<QString, QString>>{{QStringLiteral("tongji"), Service.Origin()}});
    }

    // A form posted as it is, and why the service refuses it.
    struct TRefusedForm {
        const char* Name;
        QStringList Lines;
        const char* Refusal;
    };
    // Each form posted to Url is refused with status 400 for its reason.
    void ExpectRefused(const QString& Url, const QList<TRefusedForm>& Cases) {
        // A fresh client is used for each case. LastRefusal is read right after each post, since
        // the next post replaces it.
        for (const TRefusedForm& c : Cases) {
            TNetHTTPClient http;
            EXPECT_EQ(http.Post(Url, c.Lines).StatusCode, 400) << c.Name;
            EXPECT_EQ(Service.LastRefusal(), QString::fromUtf8(c.Refusal)) << c.Name;
        }
    }
};

TEST_F(UsagePost, SignedRecordAcceptedWithFieldsInOrder) {
    Point();
    // A machine code holding "+", "/" and a blank-looking character: sent
    // percent-encoded, so the service's signature check holds.
    const QString code = QStringLiteral("QUEt+Qi/DLTAx");
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    // Add returns the service's answer body as text.
    const QString answer =
        TnetStatistic::Add(QStringLiteral("Halvane"), QStringLiteral("HALVANE.Q42K"), code);
    EXPECT_EQ(answer, QStringLiteral("{\"code\":0,\"msg\":\"ok\"}"))
        << Service.LastRefusal().toStdString();
    ASSERT_EQ(Service.Records().size(), 1);
    const TSimUsageRecord rec = Service.Records()[0];
    EXPECT_EQ(rec.code, code);
    // t is current Unix seconds: it falls within five seconds of the time taken before the call.
    EXPECT_LE(qAbs(rec.t - before), 5);

    const TRecordedRequest req = Service.RequestsTo(QStringLiteral("/statistic/index/save"))[0];
    EXPECT_EQ(req.Method, QStringLiteral("POST"));
    // The service checks field order, so Add must send the fields in exactly this order.
    EXPECT_EQ(req.FormFieldNames(), (QStringList{"appname", "appkey", "code", "t", "verify"}));
    // '+' and '/' arrive as %2B and %2F. The '&' after the code shows the next field follows it.
    EXPECT_TRUE(req.Body.contains("code=QUEt%2BQi%2FDLTAx&")) << req.Body.toStdString();
    // verify is lower-case MD5 hex of the code, the fixed word and the t text, joined in that
    // order.
    EXPECT_EQ(req.Param(QStringLiteral("verify")),
              StrToMD5(code + QStringLiteral("vostrelanik.qz") + req.Param(QStringLiteral("t")))
                  .toLower());
}

TEST_F(UsagePost, TimeIsUtcSeconds) {
    Point();
    Service.SetMaxSkewSeconds(0);
    // 2020-12-13 08:00 in UTC+8 is 00:00 UTC.
    TFixedClock clock(QDateTime(QDate(2020, 12, 13), QTime(8, 0), QTimeZone(8 * 3600)));
    TClock::SetInstance(&clock);
    TnetStatistic::Add(QStringLiteral("Halvane"), QStringLiteral("HALVANE.Q42K"),
                       QStringLiteral("abc"));
    // The instance is cleared before the local clock is destroyed at the end of the test.
    TClock::SetInstance(nullptr);
    ASSERT_EQ(Service.Records().size(), 1);
    EXPECT_EQ(Service.Records()[0].t,
              QDateTime(QDate(2020, 12, 13), QTime(0, 0), Qt::UTC).toSecsSinceEpoch());
}

TEST_F(UsagePost, EmptyMachineCodeIsStillSent) {
    Point();
    // The code is empty, yet the record is still posted and the answer is not empty.
    EXPECT_FALSE(TnetStatistic::Add(QStringLiteral("Halvane"), QStringLiteral("HALVANE.Q42K"), {})
                     .isEmpty());
    ASSERT_EQ(Service.Records().size(), 1);
    EXPECT_TRUE(Service.Records()[0].code.isEmpty());
}

TEST_F(UsagePost, RefusedRecordGivesEmptyText) {
    Point();
    // An application the service does not know: status 400.
    EXPECT_TRUE(
        TnetStatistic::Add(QStringLiteral("Other"), QStringLiteral("KEY"), QStringLiteral("x"))
            .isEmpty());
    EXPECT_EQ(Service.LastRefusal(), QStringLiteral("unknown application"));
    EXPECT_TRUE(Service.Records().isEmpty());
}

TEST_F(UsagePost, ServiceIsStrict) {
    // Forms are posted straight to the save path, so Point is not needed. good is the signature
    // for code "abc".
    const QString url = Service.Origin() + QStringLiteral("/statistic/index/save");
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QString t = QString::number(now);
    const QString good = TnetStatistic::Verify(QStringLiteral("abc"), t);
    // The forged case sends code "abd" with the signature made for "abc". A missing field is
    // reported as bad order listing the four sent. The old time is signed correctly, but t is an
    // hour off.
    const QList<TRefusedForm> cases = {
        {"forged verify",
         {"appname=Halvane", "appkey=HALVANE.Q42K", "code=abd", "t=" + t, "verify=" + good},
         "verify does not match"},
        {"fields out of order",
         {"appkey=HALVANE.Q42K", "appname=Halvane", "code=abc", "t=" + t, "verify=" + good},
         "fields out of order: appkey,appname,code,t,verify"},
        {"a field missing",
         {"appname=Halvane", "appkey=HALVANE.Q42K", "code=abc", "t=" + t},
         "fields out of order: appname,appkey,code,t"},
        {"an old time",
         {"appname=Halvane", "appkey=HALVANE.Q42K", "code=abc", "t=" + QString::number(now - 3600),
          "verify=" + TnetStatistic::Verify(QStringLiteral("abc"), QString::number(now - 3600))},
         "t too far from now"},
    };
    ExpectRefused(url, cases);
    // A "+" sent as it is reads as a blank: the signature fails.
    TNetHTTPClient raw;
    const QString plus = QStringLiteral("a+b");
    // The '+' is left unencoded, so form decoding reads "a b". The service then checks the
    // signature made for "a+b" against "a b" and refuses.
    const QByteArray body = "appname=Halvane&appkey=HALVANE.Q42K&code=a+b&t=" + t.toUtf8() +
                            "&verify=" + TnetStatistic::Verify(plus, t).toUtf8();
    EXPECT_EQ(raw.Execute(QStringLiteral("POST"), url, body,
                          QStringLiteral("application/x-www-form-urlencoded"))
                  .StatusCode,
              400);
    // None of the refused posts left a record.
    EXPECT_TRUE(Service.Records().isEmpty());
}

TEST_F(UsagePost, OlderRecordSignedWithItsOwnWord) {
    // The older record goes to the "tongji_visit" name, pointed at the simulator's visit address.
    TServicesOverride pointed({{QStringLiteral("tongji_visit"), Service.VisitAddress()}});
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    // Codes holding "+", "/" and "=" reach the service as signed; an empty
    // one is still sent.
    for (const QString& code : {QStringLiteral("QUEt+Qi/DLTAx=="), QString()})
        TnetStatistic::visit(QStringLiteral("渠道 7&x"), QStringLiteral("Halvane"), code);
    ASSERT_EQ(Service.Visits().size(), 2) << Service.LastRefusal().toStdString();
    // Visits are stored apart from usage records.
    EXPECT_TRUE(Service.Records().isEmpty());
    const TSimVisitRecord rec = Service.Visits()[0];
    EXPECT_EQ(rec.chanel, QStringLiteral("渠道 7&x"));
    EXPECT_EQ(rec.softname, QStringLiteral("Halvane"));
    EXPECT_EQ(rec.code, QStringLiteral("QUEt+Qi/DLTAx=="));
    EXPECT_LE(qAbs(rec.t - before), 5);
    EXPECT_TRUE(Service.Visits()[1].code.isEmpty());

    const TRecordedRequest req = Service.RequestsTo(QStringLiteral("/statistic/visit"))[0];
    EXPECT_EQ(req.Method, QStringLiteral("POST"));
    EXPECT_EQ(req.FormFieldNames(), (QStringList{"chanel", "softname", "code", "t", "verify"}));
    // Signed as the usage record is, with the older record's word.
    const QString t = req.Param(QStringLiteral("t"));
    // The older record is signed the same way, but with VisitWord in place of Salt. The check
    // below shows the two words differ, so signing with the wrong one would fail.
    EXPECT_EQ(req.Param(QStringLiteral("verify")),
              StrToMD5(rec.code + TnetStatistic::VisitWord + t).toLower());
    EXPECT_NE(TnetStatistic::VisitWord, TnetStatistic::Salt);

    // No service: the error rises.
    Service.Stop();
    EXPECT_THROW(
        TnetStatistic::visit(QStringLiteral("c"), QStringLiteral("s"), QStringLiteral("x")),
        ENetHTTPClientException);
}

TEST_F(UsagePost, OlderRecordServiceIsStrict) {
    const QString url = Service.VisitAddress();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QString t = QString::number(now);
    // Record and VisitRecord build the form lines for a given time. The usage form posted here is
    // refused for its field order. In the order case, only the verify line comes from VisitRecord,
    // so the signature is valid and only the order is wrong.
    const QList<TRefusedForm> cases = {
        {"signed with the usage record's salt",
         {"chanel=c", "softname=s", "code=abc", "t=" + t,
          "verify=" + TnetStatistic::Verify(QStringLiteral("abc"), t)},
         "verify does not match"},
        {"fields of the usage record",
         TnetStatistic::Record(QStringLiteral("Halvane"), QStringLiteral("HALVANE.Q42K"),
                               QStringLiteral("abc"), now),
         "fields out of order: appname,appkey,code,t,verify"},
        {"fields out of order",
         {"softname=s", "chanel=c", "code=abc", "t=" + t,
          TnetStatistic::VisitRecord(QStringLiteral("c"), QStringLiteral("s"),
                                     QStringLiteral("abc"), now)
              .last()},
         "fields out of order: softname,chanel,code,t,verify"},
        {"an old time",
         TnetStatistic::VisitRecord(QStringLiteral("c"), QStringLiteral("s"), QStringLiteral("abc"),
                                    now - 3600),
         "t too far from now"},
    };
    ExpectRefused(url, cases);
    // None of the refused posts left a visit.
    EXPECT_TRUE(Service.Visits().isEmpty());
}

TEST(MachineCode, Base64OfTheAdapterAddressWithoutPadding) {
    const QString mac = GetMacAddress();
    // GetMacAddress may give empty text, so the format is checked only when there is an address:
    // six upper-case hex pairs joined by hyphens.
    if (!mac.isEmpty()) {
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^([0-9A-F]{2}-){5}[0-9A-F]{2}$"))
                        .match(mac)
                        .hasMatch())
            << mac.toStdString();
    }
    // The 17-character address takes 24 Base64 characters ending in one '='. Dropping the '='
    // leaves the 23 characters expected here.
    EXPECT_EQ(UsageMachineCode(QStringLiteral("00-1A-2B-3C-4D-5E")),
              QStringLiteral("MDAtMUEtMkItM0MtNEQtNUU"));
    // One byte would take "==" padding in Base64; none may remain.
    EXPECT_FALSE(UsageMachineCode(QStringLiteral("0")).contains(u'='));
}

} // namespace
