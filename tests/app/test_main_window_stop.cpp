// The one-key button's stop as a seller's hand makes it: presses that slip
// off the button and come back, and stops that come before a run has bought
// anything.
#include "main_window_fixture.h"
#include "seller_input.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// A press on 停止发货 whose pointer slips off the button and back before it
// is let go is still that one press, made while the button read 停止发货: a
// stop, and the press the second press of its double-click is measured
// against. The hand slips back while the run goes (the click stops the run
// after its row, and the second press, 150 ms after the first, comes after
// the run) or once the run has ended (the press was made in its last pause,
// the gift site having refused the last purchase plainly; the click starts
// nothing). Neither starts a second run, which would buy what the seller
// stopped or what the site refused.
TEST_F(MainWindow, StopPressThatSlipsOffTheButtonAndBackIsStillAStop) {
    SignIn();
    Form->show();
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    QPushButton* button = Form->btn_onekeysend;
    const QPoint off(button->width() / 2, button->height() + 20);
    const QPoint on = button->rect().center();
    const struct {
        const char* Name;
        bool InLastPause; // pressed in the run's last pause, else in its first
        bool BackInRun;   // slipped back and let go while the run goes
        bool SecondPress; // the second press of a double-click follows
        qsizetype Bought;
        QString Status;
    } cases[] = {
        {"back and let go in the run, then a second press", false, true, true, 1,
         QStringLiteral("发货已停止，还有 2 个勾选的订单未处理")},
        {"pressed in the last pause, back and let go after the run", true, false, false, 2,
         QStringLiteral("发货已结束，部分订单未发货")},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto& orders = Shops->Orders[QStringLiteral("拼多多小店")];
        for (TOrderInfo& o : orders)
            o.ordersn += QStringLiteral("-%1").arg(++n);
        Form->btn_getorderlist->click();
        ASSERT_EQ(Form->Lv_orderlist->topLevelItemCount(), 3);
        SelectAllOrders(Form->Lv_orderlist);
        Shops->Deliveries.clear();
        const qsizetype before = Site.Purchases().size();
        const qsizetype runs = Shops->Calls.filter(QStringLiteral("Begin")).size();
        // A press of its own, not the second of an earlier one.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QElapsedTimer sincePress;
        const qsizetype pauses = Pauses.count(200);
        OnPause = [&](int ms) {
            if (c.InLastPause && ms == 500 && Shops->Deliveries.size() == 2)
                Site.SetFault(QStringLiteral("/api/ruanjian/buy"), TSimGiftSite::TFault::Refuse,
                              QStringLiteral("系统繁忙"), 1);
            // The pause after the third purchase is the run's last.
            const bool moment = ms == 200 && Pauses.count(200) == pauses + (c.InLastPause ? 3 : 1);
            if (!moment || sincePress.isValid())
                return;
            sincePress.start();
            MouseButtonOn(button, true);
            if (!c.BackInRun)
                return;
            MouseDragTo(button, off);
            MouseDragTo(button, on);
            MouseButtonOn(button, false);
        };
        button->click();
        OnPause = nullptr;
        ASSERT_TRUE(sincePress.isValid());
        ASSERT_FALSE(Form->Running());
        if (!c.BackInRun) {
            MouseDragTo(button, off);
            MouseDragTo(button, on);
            MouseButtonOn(button, false);
        }
        if (c.SecondPress) {
            ASSERT_LT(sincePress.elapsed(), 150) << "the run took too long to stop";
            QTest::qWait(static_cast<int>(150 - sincePress.elapsed()));
            MouseButtonOn(button, true);
            MouseButtonOn(button, false);
        }
        QTest::qWait(100);
        EXPECT_FALSE(Form->Running());
        EXPECT_EQ(Shops->Calls.filter(QStringLiteral("Begin")).size(), runs + 1);
        EXPECT_EQ(Site.Purchases().size(), before + c.Bought);
        EXPECT_EQ(Form->StatusText(), c.Status);
    }
}

} // namespace
