// A stop on the shipping-assistant road: the batch a Taobao run sends at its
// end pauses between its steps, and the seller's presses on 停止发货 come in
// then.
#include "event_pump.h"
#include "seller_input.h"
#include "shipping_assistant_road.h"

#include <QApplication>
#include <QTest>
#include <utility>
#include <chrono>

// A seller's double-click on 停止发货 over the batch a run sends at its end:
// three ticked trades, the gift site refusing the third purchase plainly, the
// window's pauses real. The two presses come 150 ms apart, each released 60
// ms later, the first at a moment from the run's last pause into the batch
// and past it. Whatever the moment: no second run (it would buy the refused
// order), nothing bought after the stop, the batch's outcomes on their rows
// and the status as the run left it.
TEST_F(RoadOnTheShippingAssistant, DoubleClickOnStopShipOverTheEndBatchStartsNoRun) {
    StoreShops({0});
    ASSERT_NO_FATAL_FAILURE(OpenActive());
    const QString buy = QStringLiteral("/api/ruanjian/buy");
    int made = 0;
    int inBatch = 0;
    for (const int first : {120, 190, 230, 270, 310, 350, 400}) {
        SCOPED_TRACE(testing::Message() << "first press " << first << " ms into the last pause");
        QList<TKdzsTrade> trades;
        QStringList ours;
        for (int i = 0; i < 3; ++i) {
            trades << TSimKdzs::MakeTrade(6600001, made++,
                                          QDateTime::currentDateTime().addSecs(-60 * (i + 1)));
            ours << trades.last().Tid;
        }
        kdzs.AddTrades(trades);
        form->btn_getorderlist->click();
        int ticked = 0;
        for (int r = 0; r < form->Lv_orderlist->topLevelItemCount(); ++r) {
            const bool mine = ours.contains(Row(r)->text(ordcol::OrderSn));
            Row(r)->setCheckState(ordcol::Caption, mine ? Qt::Checked : Qt::Unchecked);
            ticked += mine ? 1 : 0;
        }
        ASSERT_EQ(ticked, 3);
        // What the site had bought when the window handled each click.
        QList<qsizetype> boughtAtClick;
        const QMetaObject::Connection seen =
            QObject::connect(form->btn_onekeysend, &QPushButton::clicked, form.get(),
                             [&] { boughtAtClick << gift.Purchases().size(); });
        std::unique_ptr<TSellerClicks> seller;
        int deliveries = 0;
        form->Pause = [&](int ms) {
            if (ms == 500 && ++deliveries == 2)
                gift.SetFault(buy, TSimGiftSite::TFault::Refuse, QStringLiteral("系统繁忙"), 1);
            // The pause after the third purchase is the run's last.
            if (ms == 200 && deliveries == 2 && !seller)
                seller = std::make_unique<TSellerClicks>(form->btn_onekeysend,
                                                         QList<int>{first, first + 150}, 60);
            PumpSleep(ms);
        };
        const qsizetype uploads = kdzs.UploadedRows().size();
        form->btn_onekeysend->click();
        const auto returned = std::chrono::steady_clock::now();
        form->Pause = [](int) { PumpMessages(); };
        const qsizetype bought = gift.Purchases().size();
        const qsizetype tried = gift.RequestsTo(buy).size();
        const QString status = form->StatusText();
        ASSERT_TRUE(seller) << "the run did not reach its end";
        const auto pressed = seller->Join();
        QTest::qWait(QApplication::doubleClickInterval() + 300);
        QObject::disconnect(seen);
        gift.ClearFaults();
        ASSERT_EQ(pressed.size(), 2u);
        // A first press that came after the run (a machine too busy to
        // press in time) is a press on 一键发货: it tells nothing of the end.
        if (pressed[0] >= returned)
            continue;
        ++inBatch;
        EXPECT_FALSE(form->Running());
        // The click that started the run, then the seller's two.
        EXPECT_EQ(boughtAtClick.size(), 3);
        EXPECT_EQ(gift.Purchases().size(), bought) << "bought after the run";
        EXPECT_EQ(gift.RequestsTo(buy).size(), tried) << "a purchase tried after the run";
        EXPECT_EQ(kdzs.UploadedRows().size(), uploads + 1) << "not one batch, at the run's end";
        EXPECT_EQ(form->StatusText(), status);
        EXPECT_EQ(status, QStringLiteral("发货已结束，部分订单未发货"));
        int shipped = 0;
        for (const QString& tid : ours) {
            EXPECT_LE(gift.PurchaseCount(tid), 1) << tid.toStdString();
            const QTreeWidgetItem* row = RowsByNumber().value(tid);
            ASSERT_NE(row, nullptr);
            if (row->text(ordcol::Status) == QStringLiteral("发货成功")) {
                ++shipped;
                EXPECT_TRUE(kdzs.Trade(tid).Shipped) << tid.toStdString();
            } else {
                EXPECT_EQ(row->text(ordcol::Status), QStringLiteral("系统繁忙"));
                EXPECT_EQ(gift.PurchaseCount(tid), 0);
            }
        }
        EXPECT_EQ(shipped, 2);
    }
    // Most first presses came while the run went (in its last pause or its
    // batch), not after it.
    EXPECT_GE(inBatch, 5);
}

// The window closed, or an update installed, while a Taobao run goes: the
// run stops after its row, the delivery of what it bought still goes in the
// batch at its end, and only then does the window close (the update's
// program started once the run has ended).
TEST_F(RoadOnTheShippingAssistant, CloseOrUpdateDuringARunShipsWhatWasBoughtThenEnds) {
    const struct {
        const char* Name;
        bool Update;
    } cases[] = {{"the window closed", false}, {"an update installed", true}};
    StoreShops({6});
    int waiting = 6;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        form.reset();
        OpenAndFetch(waiting);
        form->show();
        for (int r = 0; r < 3; ++r)
            Row(r)->setCheckState(ordcol::Caption, Qt::Checked);
        QStringList started;
        form->StartProgram = [&](const QString& File) {
            started << File + (form->Running() ? QStringLiteral(" during the run") : QString());
            return true;
        };
        bool done = false;
        form->Pause = [&](int ms) {
            if (ms == 200 && !std::exchange(done, true)) {
                if (c.Update)
                    form->doAppUpdateDone(nullptr, {true, QStringLiteral("更新成功")});
                else
                    form->close();
            }
            PumpMessages();
        };
        const qsizetype bought = gift.Purchases().size();
        const qsizetype uploads = kdzs.UploadedRows().size();
        form->btn_onekeysend->click();
        ASSERT_TRUE(done);
        EXPECT_EQ(form->StatusText(), QStringLiteral("发货已停止，还有 2 个勾选的订单未处理"));
        EXPECT_TRUE(form->isVisible());
        PumpMessages();
        EXPECT_FALSE(form->isVisible());
        ASSERT_EQ(gift.Purchases().size(), bought + 1);
        ASSERT_EQ(kdzs.UploadedRows().size(), uploads + 1);
        EXPECT_EQ(Row(0)->text(ordcol::Status), QStringLiteral("发货成功"));
        EXPECT_TRUE(kdzs.Trade(Row(0)->text(ordcol::OrderSn)).Shipped);
        EXPECT_EQ(started, c.Update ? QStringList{form->ProgramFile} : QStringList());
        --waiting;
    }
}
