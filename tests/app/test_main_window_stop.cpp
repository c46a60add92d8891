// The one-key button's stop as a seller's hand makes it: presses that slip
// off the button and come back, input on the button that is no click of it,
// and stops that come before a row is bought for (while a box asks, while a
// receiver is decrypted).
#include "main_window_fixture.h"
#include "seller_input.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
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
    ASSERT_TRUE(SignInActive());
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_NO_FATAL_FAILURE(FetchFreshAndTickAll());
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

// An update installed while the seller is asked whether to buy an order of
// unknown outcome again (the box before the run buys anything): the run stops
// before its first row, whatever the answer, and the program is replaced once
// it has ended. The seller answers the boxes by hand; the question says No,
// which leaves the other two ticked orders to be bought were the run to go on.
TEST_F(MainWindow, UpdateInstalledWhileTheSellerIsAskedBeforeBuyingAgainBuysNothing) {
    SignIn();
    Form->show();
    const QString unknown = FetchAndTick(2);
    ASSERT_FALSE(unknown.isEmpty());
    Site.SetFault(QStringLiteral("/api/ruanjian/buy"), TSimGiftSite::TFault::LoseAnswer, {}, 1);
    Form->btn_onekeysend->click();
    ASSERT_EQ(Site.PurchaseCount(unknown), 1);
    ASSERT_EQ(Cell(2, ordcol::Status),
              QStringLiteral("网络故障（购买结果未知，请到礼品网站核对）"));
    for (int r : {0, 1})
        Form->Lv_orderlist->topLevelItem(r)->setCheckState(ordcol::Caption, Qt::Checked);
    const qsizetype before = Site.Purchases().size();
    const qsizetype deliveries = Shops->Deliveries.size();
    QStringList started;
    Form->StartProgram = [&](const QString& File) {
        started << File + (Form->Running() ? QStringLiteral(" during the run") : QString());
        return true;
    };

    // The boxes are shown; the seller's hand answers them, the update's
    // outcome arriving while the question stands.
    TDialogs::SetAnswering(false);
    bool updated = false;
    QStringList seen;
    QTimer hand;
    hand.setInterval(20);
    QObject::connect(&hand, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        const QString text = box->text();
        if (seen.isEmpty() || seen.last() != text)
            seen << text;
        if (text.contains(QStringLiteral("仍要再次购买这些订单吗？"))) {
            if (!std::exchange(updated, true)) {
                QTimer::singleShot(0, Form.get(), [&] {
                    Form->doAppUpdateDone(nullptr, {true, QStringLiteral("更新成功")});
                });
                return;
            }
            box->button(QMessageBox::No)->click();
            return;
        }
        box->done(0);
    });
    hand.start();
    Form->btn_onekeysend->click();
    QTest::qWait(200);
    hand.stop();
    ASSERT_TRUE(updated) << seen.join(u'|').toStdString();
    EXPECT_EQ(Site.Purchases().size(), before) << "bought after the update stopped the run";
    EXPECT_EQ(Shops->Deliveries.size(), deliveries);
    EXPECT_EQ(started, QStringList{Form->ProgramFile});
    EXPECT_EQ(Terminations, 1);
    EXPECT_EQ(Form->StatusText(), QStringLiteral("发货已停止，还有 3 个勾选的订单未处理"));
}

// A stop pressed while a row's receiver is being decrypted (the platform
// lets the seller's input in while it asks for it) comes before anything is
// bought for that row: nothing is bought or delivered for it or after it,
// and it counts among the orders the stop left.
TEST_F(MainWindow, StopPressedWhileAReceiverIsDecryptedBuysNothingMore) {
    ASSERT_TRUE(SignInAndFetchActive());
    ASSERT_EQ(Form->Lv_orderlist->topLevelItemCount(), 3);
    Form->cb_decode->setChecked(true);
    for (int r = 0; r < 3; ++r) {
        TAddrInfo clear;
        clear.Name = QStringLiteral("收件人%1").arg(r);
        clear.Tel = QStringLiteral("1380000000%1").arg(r);
        Shops->Receivers[Cell(r, ordcol::OrderSn)] = clear;
    }
    SelectAllOrders(Form->Lv_orderlist);
    const QString second = Cell(1, ordcol::OrderSn);
    Shops->WhileDecoding = [&](const QString& OrderSn) {
        if (OrderSn != second)
            return;
        ASSERT_TRUE(Form->Running());
        MouseButtonOn(Form->btn_onekeysend, true);
        MouseButtonOn(Form->btn_onekeysend, false);
    };
    Form->btn_onekeysend->click();
    EXPECT_FALSE(Form->Running());
    EXPECT_EQ(Site.Purchases().size(), 1);
    EXPECT_EQ(Site.PurchaseCount(second), 0);
    EXPECT_EQ(Shops->Deliveries.size(), 1);
    EXPECT_EQ(Cell(0, ordcol::Status), QStringLiteral("发货成功"));
    EXPECT_NE(Cell(1, ordcol::Status), QStringLiteral("购买成功"));
    EXPECT_EQ(Form->StatusText(), QStringLiteral("发货已停止，还有 2 个勾选的订单未处理"));
}

// Input on the button that is no click of it stops nothing and starts
// nothing: a right click on 停止发货, a press on 停止发货 let go off the
// button (the seller changed their mind), a right click on 一键发货 after
// the run. The run ships every ticked order, and no second run starts.
TEST_F(MainWindow, InputThatIsNoClickOfTheButtonNeitherStopsNorStarts) {
    ASSERT_TRUE(SignInActive());
    QPushButton* button = Form->btn_onekeysend;
    const QPoint off(button->width() / 2, button->height() + 20);
    const struct {
        const char* Name;
        std::function<void()> InRun;
    } cases[] = {
        {"a right click on 停止发货",
         [&] {
             MouseButtonOn(button, true, Qt::RightButton);
             MouseButtonOn(button, false, Qt::RightButton);
         }},
        {"a press on 停止发货 let go off the button",
         [&] {
             MouseButtonOn(button, true);
             MouseDragTo(button, off);
             MouseButtonOn(button, false, Qt::LeftButton, off);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_NO_FATAL_FAILURE(FetchFreshAndTickAll());
        const qsizetype before = Site.Purchases().size();
        const qsizetype runs = Shops->Calls.filter(QStringLiteral("Begin")).size();
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        bool done = false;
        OnPause = [&](int ms) {
            if (ms == 200 && !std::exchange(done, true))
                c.InRun();
        };
        button->click();
        OnPause = nullptr;
        ASSERT_TRUE(done);
        EXPECT_EQ(Site.Purchases().size(), before + 3);
        EXPECT_EQ(Form->StatusText(), QStringLiteral("发货已完成..."));
        // After the run, beyond the double-click interval of anything.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        MouseButtonOn(button, true, Qt::RightButton);
        MouseButtonOn(button, false, Qt::RightButton);
        QTest::qWait(50);
        EXPECT_FALSE(Form->Running());
        EXPECT_EQ(Shops->Calls.filter(QStringLiteral("Begin")).size(), runs + 1);
        EXPECT_EQ(Site.Purchases().size(), before + 3);
    }
}

} // namespace
