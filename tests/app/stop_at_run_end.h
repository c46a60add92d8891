// A seller's double-click on 停止发货 over the last moments of a one-key ship
// through a real platform, as a hand sweeps it: the road tests of both
// Pinduoduo platforms run it.
#pragma once

#include "event_pump.h"
#include "giftsite_sim.h"
#include "list_views.h"
#include "main_window.h"
#include "seller_input.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// Trials of one run each, on three ticked orders that NewOrders makes wait
// in the shop (answering their order numbers), the gift site refusing the
// third purchase plainly ("系统繁忙"), the window's pauses real. During each
// run the seller double-clicks 停止发货: two presses 150 ms apart, each
// released 60 ms later, the first at a moment of the last ~400 ms before the
// run returns (from close to the end, where the first click is handled after
// the run, to well before it, where the stop ends the run early). Whatever
// the moment: no second run, nothing bought after the stop, the status as
// the run left it.
inline void DoubleClickStopOverTheRunsEnd(TForm1& Form, TSimGiftSite& Gift,
                                          const std::function<QStringList()>& NewOrders) {
    const QString buy = QStringLiteral("/api/ruanjian/buy");
    std::function<void(int)> onPause;
    Form.Pause = [&onPause](int ms) {
        if (onPause)
            onPause(ms);
        PumpSleep(ms);
    };
    // The presses are timed from the start of a pause whose length is
    // known: the last (200 ms after the third purchase) for the moments
    // within it, the one after the second delivery (500 ms, then the third
    // purchase and the last pause) for those before.
    constexpr int KLastPause = 200;
    constexpr int KTail = 500 + KLastPause;
    for (const int before : {400, 340, 280, 230, 180, 140, 105, 75, 55, 40, 28, 18}) {
        SCOPED_TRACE(testing::Message() << "first press " << before << " ms before the end");
        // A trial whose first press came after the run (a machine too busy
        // to press in time) is a press on 一键发货: it tells nothing of the
        // end and is made again.
        for (int attempt = 0;; ++attempt) {
            ASSERT_LT(attempt, 3) << "the first press kept coming after the run";
            const QStringList orders = NewOrders();
            Form.btn_getorderlist->click();
            int ticked = 0;
            for (int r = 0; r < Form.Lv_orderlist->topLevelItemCount(); ++r) {
                QTreeWidgetItem* row = Form.Lv_orderlist->topLevelItem(r);
                const bool ours = orders.contains(row->text(ordcol::OrderSn));
                row->setCheckState(ordcol::Caption, ours ? Qt::Checked : Qt::Unchecked);
                ticked += ours ? 1 : 0;
            }
            ASSERT_EQ(ticked, 3);
            // What the site had bought when the window handled each of the
            // seller's clicks.
            QList<qsizetype> boughtAtClick;
            QMetaObject::Connection seen;
            std::unique_ptr<TSellerClicks> seller;
            int deliveries = 0;
            onPause = [&](int ms) {
                const bool tail = ms == 500 && ++deliveries == 2;
                const bool last = ms == KLastPause && deliveries == 2;
                if (tail)
                    Gift.SetFault(buy, TSimGiftSite::TFault::Refuse, QStringLiteral("系统繁忙"), 1);
                // Moments within the last pause are timed from its start.
                const bool fromTail = before > KLastPause - 20;
                if (seller || !(fromTail ? tail : last))
                    return;
                seen = QObject::connect(Form.btn_onekeysend, &QPushButton::clicked, &Form,
                                        [&] { boughtAtClick << Gift.Purchases().size(); });
                const int first = (fromTail ? KTail : KLastPause) - before;
                seller = std::make_unique<TSellerClicks>(Form.btn_onekeysend,
                                                         QList<int>{first, first + 150}, 60);
            };
            Form.btn_onekeysend->click();
            const auto returned = std::chrono::steady_clock::now();
            onPause = nullptr;
            const qsizetype bought = Gift.Purchases().size();
            const qsizetype tried = Gift.RequestsTo(buy).size();
            const QString status = Form.StatusText();
            ASSERT_TRUE(seller) << "the run did not reach its end";
            const auto pressed = seller->Join();
            // Long enough for the late clicks to be handled, and for a run
            // they wrongly started to buy.
            QTest::qWait(300);
            QObject::disconnect(seen);
            Gift.ClearFaults();
            ASSERT_EQ(pressed.size(), 2u);
            if (pressed[0] >= returned)
                continue;
            const auto early =
                std::chrono::duration_cast<std::chrono::milliseconds>(returned - pressed[0]);
            SCOPED_TRACE(testing::Message() << "came " << early.count() << " ms before the end");
            EXPECT_FALSE(Form.Running());
            ASSERT_FALSE(boughtAtClick.isEmpty()) << "the stop was not handled";
            EXPECT_EQ(Gift.Purchases().size(), boughtAtClick[0]) << "bought after the stop";
            EXPECT_EQ(Gift.Purchases().size(), bought) << "bought after the run";
            EXPECT_EQ(Gift.RequestsTo(buy).size(), tried) << "a purchase tried after the run";
            EXPECT_EQ(Form.StatusText(), status);
            break;
        }
    }
}
