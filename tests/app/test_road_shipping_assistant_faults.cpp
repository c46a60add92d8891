// A package of two trades for one receiver (one row of the order list, one
// gift parcel) whose first 一键发货 meets an ordinary fault at one step of
// the batch delivery, on the simulated services with the real
// shipping-assistant platform and the seller's clicks through the window
// system. Whatever the seller does next (press again on the same list,
// fetch and press, restart the window, fetch and press) and then until
// nothing waits, a row never reads as shipped while a trade of its package
// waits, every trade goes out under the tracking number of the one parcel
// bought, and no second parcel is bought.
#include "kdzs_trades.h"
#include "seller_input.h"
#include "shipping_assistant_road.h"

#include <QDir>
#include <QFile>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>

namespace {

// The ways a step of the batch fails once.
enum class TFault {
    Status502, // the service answers 502 and does nothing
    Lost,      // the service acts, and every answer of the step is lost
    Result101, // the answer's "result" says the sign-in ran out
    // The upload answers 502, and the seller imports the workbook the
    // program kept by hand on the service's site.
    Status502ThenByHand,
};

struct TBatchFault {
    const char* Step; // the path under "/batchImportDelivery/"
    TFault Fault;
};

// What the seller does after the press that met the fault.
enum class TNext { PressAgain, FetchAndPress, RestartFetchAndPress };

const QString KShipped = QStringLiteral("发货成功");
const QString KRestWaits = QStringLiteral("；包裹中其余订单未发货，请到店铺后台核对");

// Whether a row's text tells the seller that its order went out:
// "发货成功", or a reason of the service saying that it shipped already,
// with no word that something has not gone or is not known.
bool ReadsShipped(const QString& Text) {
    if (Text == KShipped)
        return true;
    return Text.contains(QStringLiteral("已发货")) && !Text.contains(QStringLiteral("未发货")) &&
           !Text.contains(QStringLiteral("未知"));
}

std::string FaultName(const TBatchFault& F) {
    const char* kinds[] = {"502", "AnswerLost", "Result101", "502ThenImportedByHand"};
    return std::string(F.Step) + "_" + kinds[static_cast<int>(F.Fault)];
}

// How a failing case names its parameters.
void PrintTo(const TBatchFault& F, std::ostream* Out) {
    *Out << FaultName(F);
}
void PrintTo(TNext Next, std::ostream* Out) {
    const char* nexts[] = {"PressAgain", "FetchAndPress", "RestartFetchAndPress"};
    *Out << nexts[static_cast<int>(Next)];
}

class RoadOfABatchFault : public RoadOnTheShippingAssistant {
  protected:
    void TearDown() override {
        form.reset();
        EXPECT_EQ(kdzs.Rejections(), AllowedRejections);
        RoadOnTheGiftSite::TearDown();
    }

    // The shop, its package of two trades on the service (which imports the
    // workbook's trade alone or the whole package), the window open and
    // active, the package fetched as one row.
    void OpenOnAPackage(bool WholeImport) {
        StoreShops({0});
        parcel = Parcel(6600001, 0, 2, QDateTime::currentDateTime().addSecs(-3600));
        kdzs.AddTrades(parcel);
        kdzs.ImportWholeParcels(WholeImport);
        ASSERT_NO_FATAL_FAILURE(OpenActive());
        Fetch();
        ASSERT_EQ(form->Lv_orderlist->topLevelItemCount(), 1);
        ASSERT_EQ(Row(0)->text(ordcol::OrderSn), parcel[0].Orders[0].Oid);
    }
    void Fetch() { ClickOn(form->btn_getorderlist); }
    // Every row ticked ("全选订单" ticks or unticks them all, as the first
    // row is), then 一键发货.
    void Press() {
        if (form->Lv_orderlist->topLevelItemCount() > 0 &&
            Row(0)->checkState(ordcol::Caption) != Qt::Checked)
            ClickOn(form->btn_selectall);
        for (int r = 0; r < form->Lv_orderlist->topLevelItemCount(); ++r)
            ASSERT_EQ(Row(r)->checkState(ordcol::Caption), Qt::Checked) << r;
        ClickOn(form->btn_onekeysend);
        ASSERT_FALSE(form->Running());
    }
    void FetchAndPress() {
        Fetch();
        ASSERT_NO_FATAL_FAILURE(CheckRows("fetched"));
        ASSERT_NO_FATAL_FAILURE(Press());
    }

    // The step fails once as Fault says; the first press meets it. The
    // faults are gone afterwards, and a workbook kept after a failed upload
    // has been imported by hand where the fault says so.
    void FirstPressMeets(const TBatchFault& Fault) {
        TKdzsFault f;
        f.Times = 1;
        switch (Fault.Fault) {
        case TFault::Status502:
        case TFault::Status502ThenByHand:
            f.Status = 502;
            break;
        case TFault::Lost:
            // A read the client sends again by itself loses its answer again.
            f.LoseAnswer = true;
            f.Times = -1;
            break;
        case TFault::Result101:
            f.Status = 200;
            f.Body =
                QStringLiteral("{\"result\":101,\"message\":\"登录已失效，请重新登录\"}").toUtf8();
            break;
        }
        const QString step = QString::fromLatin1(Fault.Step);
        kdzs.InjectFault(QStringLiteral("/batchImportDelivery/") + step, f);
        // Without the import's analysis the service refuses to list it.
        if (step == u"analyze" && Fault.Fault == TFault::Status502)
            AllowedRejections << QStringLiteral("/batchImportDelivery/getList: not analyzed");
        ASSERT_NO_FATAL_FAILURE(Press());
        kdzs.ClearFaults();
        ASSERT_EQ(gift.Purchases().size(), 1);
        if (Fault.Fault == TFault::Status502ThenByHand) {
            const QDir kept(QDir(dir.path()).filePath(QStringLiteral("tmp")));
            const QStringList books = kept.entryList({QStringLiteral("*.xls")}, QDir::Files);
            ASSERT_EQ(books.size(), 1);
            QFile book(kept.filePath(books[0]));
            ASSERT_TRUE(book.open(QIODevice::ReadOnly));
            ASSERT_EQ(kdzs.ImportByHand(book.readAll()), QString());
        }
    }

    // Whether a trade of the package waits at the service.
    bool AnyWaits() const {
        for (const TKdzsTrade& t : parcel)
            if (kdzs.IsWaiting(t.Tid))
                return true;
        return false;
    }
    // Every row of the list stands for the package; none reads as shipped
    // while a trade of it waits at the service, and no second parcel was
    // bought.
    void CheckRows(const char* Stage) {
        SCOPED_TRACE(Stage);
        QStringList numbers;
        for (const TKdzsTrade& t : parcel)
            numbers << t.Orders[0].Oid;
        const bool waits = AnyWaits();
        for (int r = 0; r < form->Lv_orderlist->topLevelItemCount(); ++r) {
            const QString number = Row(r)->text(ordcol::OrderSn);
            const QString text = Row(r)->text(ordcol::Status);
            EXPECT_TRUE(numbers.contains(number)) << number.toStdString();
            if (waits) {
                EXPECT_FALSE(ReadsShipped(text))
                    << number.toStdString() << " " << text.toStdString();
            }
        }
        EXPECT_LE(gift.Purchases().size(), 1);
    }
    // Fetch and press until nothing of the package waits (three rounds at
    // most); then every trade went out under the one parcel's number.
    void ShipTheRest() {
        for (int round = 0; round < 3 && AnyWaits(); ++round) {
            SCOPED_TRACE(round);
            ASSERT_NO_FATAL_FAILURE(FetchAndPress());
            ASSERT_NO_FATAL_FAILURE(CheckRows("pressed after a fetch"));
        }
        const auto bought = gift.Purchases();
        ASSERT_EQ(bought.size(), 1);
        EXPECT_EQ(bought[0].ShopOrder, parcel[0].Orders[0].Oid);
        for (const TKdzsTrade& t : parcel) {
            EXPECT_FALSE(kdzs.IsWaiting(t.Tid)) << t.Tid.toStdString();
            EXPECT_EQ(kdzs.Trade(t.Tid).MailNo, bought[0].TrackingNo) << t.Tid.toStdString();
        }
    }

    QList<TKdzsTrade> parcel;
    QStringList AllowedRejections;
};

// ------------------------------------------------------------------ again

// The faults after which the service shipped without the window learning
// it, and the upload the seller made by hand.
const TBatchFault KUnseenShipments[] = {
    {"getDeliveryResult", TFault::Status502},     {"getDeliveryResult", TFault::Lost},
    {"getDeliveryResult", TFault::Result101},     {"batchDelivery", TFault::Lost},
    {"uploadExcel", TFault::Status502ThenByHand},
};

class RoadOfAnUnseenShipment : public RoadOfABatchFault,
                               public ::testing::WithParamInterface<std::tuple<TBatchFault, bool>> {
};

// The service shipped the row's trade (or, importing whole packages, the
// whole package) but the row could not say so. Pressed again on the same
// list, the row goes once more with its parcel and the import refuses its
// trade as shipped already: the row quotes that refusal only with the
// words that the rest of its package has not gone (the window cannot tell
// that it did). A fetch then lists what is left, which ships with the same
// parcel.
TEST_P(RoadOfAnUnseenShipment, PressedAgainTheRowSaysTheRestOfItsPackageWaits) {
    const auto& [fault, whole] = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenOnAPackage(whole));
    ASSERT_NO_FATAL_FAILURE(FirstPressMeets(fault));
    ASSERT_FALSE(kdzs.IsWaiting(parcel[0].Tid));
    ASSERT_EQ(kdzs.IsWaiting(parcel[1].Tid), !whole);
    ASSERT_NO_FATAL_FAILURE(CheckRows("the fault"));

    ASSERT_NO_FATAL_FAILURE(Press());
    EXPECT_EQ(Row(0)->text(ordcol::Status), QStringLiteral("订单已发货") + KRestWaits);
    ASSERT_NO_FATAL_FAILURE(CheckRows("pressed again"));
    EXPECT_EQ(kdzs.UploadedRows().size(), fault.Fault == TFault::Status502ThenByHand ? 1 : 2);

    Fetch();
    ASSERT_EQ(form->Lv_orderlist->topLevelItemCount(), whole ? 0 : 1);
    if (!whole) {
        EXPECT_EQ(Row(0)->text(ordcol::OrderSn), parcel[1].Orders[0].Oid);
        ASSERT_NO_FATAL_FAILURE(Press());
        EXPECT_EQ(Row(0)->text(ordcol::Status), KShipped);
    }
    ASSERT_NO_FATAL_FAILURE(ShipTheRest());
}

std::string UnseenCaseName(const ::testing::TestParamInfo<std::tuple<TBatchFault, bool>>& Info) {
    return FaultName(std::get<0>(Info.param)) +
           (std::get<1>(Info.param) ? "_WholePackage" : "_RowsTrade");
}

INSTANTIATE_TEST_SUITE_P(Faults, RoadOfAnUnseenShipment,
                         ::testing::Combine(::testing::ValuesIn(KUnseenShipments),
                                            ::testing::Bool()),
                         UnseenCaseName);

// ------------------------------------------------------------------ table

// Each step of the batch failing once, with the faults that matter there:
// a 502, an answer lost after the service acted, and the sign-in run out
// where the step reads "result" (the analysis's answer is not read).
const TBatchFault KEveryStep[] = {
    {"getRandom", TFault::Status502},
    {"getRandom", TFault::Lost},
    {"getRandom", TFault::Result101},
    {"uploadExcel", TFault::Status502},
    {"uploadExcel", TFault::Lost},
    {"uploadExcel", TFault::Result101},
    {"uploadExcel", TFault::Status502ThenByHand},
    {"analyze", TFault::Status502},
    {"analyze", TFault::Lost},
    {"getList", TFault::Status502},
    {"getList", TFault::Lost},
    {"getList", TFault::Result101},
    {"batchDelivery", TFault::Status502},
    {"batchDelivery", TFault::Lost},
    {"batchDelivery", TFault::Result101},
    {"getDeliveryResult", TFault::Status502},
    {"getDeliveryResult", TFault::Lost},
    {"getDeliveryResult", TFault::Result101},
};

class RoadAfterAFailedStep
    : public RoadOfABatchFault,
      public ::testing::WithParamInterface<std::tuple<TBatchFault, TNext, bool>> {};

TEST_P(RoadAfterAFailedStep, OneParcelShipsTheWholePackageAndNoRowReadsShippedBefore) {
    const auto& [fault, next, whole] = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenOnAPackage(whole));
    ASSERT_NO_FATAL_FAILURE(FirstPressMeets(fault));
    ASSERT_NO_FATAL_FAILURE(CheckRows("the fault"));
    switch (next) {
    case TNext::PressAgain:
        ASSERT_NO_FATAL_FAILURE(Press());
        break;
    case TNext::FetchAndPress:
        ASSERT_NO_FATAL_FAILURE(FetchAndPress());
        break;
    case TNext::RestartFetchAndPress:
        ASSERT_NO_FATAL_FAILURE(Restart());
        ASSERT_NO_FATAL_FAILURE(FetchAndPress());
        break;
    }
    ASSERT_NO_FATAL_FAILURE(CheckRows("the seller's next step"));
    ASSERT_NO_FATAL_FAILURE(ShipTheRest());
}

std::string
StepCaseName(const ::testing::TestParamInfo<std::tuple<TBatchFault, TNext, bool>>& Info) {
    std::ostringstream next;
    PrintTo(std::get<1>(Info.param), &next);
    return FaultName(std::get<0>(Info.param)) + "_" + next.str() +
           (std::get<2>(Info.param) ? "_WholePackage" : "_RowsTrade");
}

INSTANTIATE_TEST_SUITE_P(EveryStep, RoadAfterAFailedStep,
                         ::testing::Combine(::testing::ValuesIn(KEveryStep),
                                            ::testing::Values(TNext::PressAgain,
                                                              TNext::FetchAndPress,
                                                              TNext::RestartFetchAndPress),
                                            ::testing::Bool()),
                         StepCaseName);

} // namespace
