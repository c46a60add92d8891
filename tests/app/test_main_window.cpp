// The main window: sign-in at first showing, the lists, the one-key-ship
// road driven through the window's own controls.
#include "engine_test_util.h"
#include "main_window_fixture.h"
#include "fake_shops.h"
#include "giftsite_fixture.h"
#include "ini_file.h"
#include "event_pump.h"
#include "title_tabs_host.h"
#include "main_window.h"
#include "test_util.h"
#include "dialogs.h"
#include "list_views.h"
#include "seller_input.h"
#include "login_window.h"
#include "giftsite_client.h"
#include "shop_manager_base.h"
#include "ledger_faults.h"
#include "purchase_ledger.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QScreen>
#include <QLabel>
#include <QMouseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>

namespace {

TEST_F(MainWindow, ThreeAttemptsWithTheTipLine) {
    ScriptLogin({QStringLiteral("bad"), QStringLiteral("bad"), QStringLiteral("pw123")});
    Form->FormShow();
    EXPECT_EQ(Tips, (QStringList{QString(), QStringLiteral("登录失败，请检测用户名及密码"),
                                 QStringLiteral("登录失败，请检测用户名及密码")}));
    EXPECT_EQ(Terminations, 0);
    ASSERT_NE(Form->ShopManage(), nullptr);
    EXPECT_TRUE(Form->OstrelWin10TitleTabs1->TabsEnabled());
    EXPECT_EQ(Form->cb_Addrlist->currentText(),
              QStringLiteral("王小二,13800000001,浙江省杭州市西湖区文三路88号"));
    ASSERT_EQ(Form->cb_Goodslist->count(), 2);
    EXPECT_EQ(Form->cb_Goodslist->itemText(0),
              QStringLiteral("圆通快递(拼多多专用)  --价格：2.50"));
    EXPECT_EQ(Form->lb_Balance->text(), QStringLiteral("1000.00"));
    // The store in the program folder was loaded.
    EXPECT_EQ(Shops->GetShopIndexByName(QStringLiteral("拼多多小店")), 0);
}

TEST_F(MainWindow, ThreeRefusalsEndTheProgram) {
    ScriptLogin({QStringLiteral("bad"), QStringLiteral("bad"), QStringLiteral("bad"),
                 QStringLiteral("pw123")});
    Form->FormShow();
    EXPECT_EQ(Tips.size(), 3);
    EXPECT_EQ(Terminations, 1);
    EXPECT_EQ(Form->ShopManage(), nullptr);
}

TEST_F(MainWindow, CancelEndsTheProgramAndSettingsAreStillWritten) {
    ScriptLogin({QString()});
    Form->FormShow();
    EXPECT_EQ(Terminations, 1);
    EXPECT_TRUE(Site.Requests().isEmpty());
    Form.reset();
    EXPECT_EQ(Ini(QStringLiteral("goodsname")), QStringLiteral("衣物"));
    EXPECT_EQ(Ini(QStringLiteral("domain")), QString());
}

TEST_F(MainWindow, AccountIsWrittenOnlyWhenRemembered) {
    ScriptLogin({QStringLiteral("pw123")}, false);
    Form->FormShow();
    ASSERT_TRUE(Form->LipinManage()->Logined());
    EXPECT_EQ(Form->LipinManage()->Password(), QStringLiteral("pw123"));
    Form.reset();
    EXPECT_EQ(Ini(QStringLiteral("user")), QString());
    EXPECT_EQ(Ini(QStringLiteral("pass")), QString());
    EXPECT_EQ(Ini(QStringLiteral("domain")), Site.Domain());
}

TEST_F(MainWindow, DefaultProductOutOfRangeAndNoSender) {
    {
        TIniFile ini(QDir(Dir.path()).filePath(QStringLiteral("Appset.ini")));
        ini.WriteInteger(QStringLiteral("setting"), QStringLiteral("defaultgoods"), 3);
    }
    Form = std::make_unique<TForm1>(Dir.path());
    Form->ShopFactory = [this](TShopPlatform, QString&) { return TakeShops(); };
    Form->OnTerminate = [this] { ++Terminations; };
    Site.AddAccount(QStringLiteral("nosender"), QStringLiteral("pw"), 0);
    Form->LoginDialog = [this](TLoginParam& p) {
        p.domain = Site.Domain();
        p.user = QStringLiteral("nosender");
        p.pass = QStringLiteral("pw");
        return true;
    };
    Form->FormShow();
    EXPECT_EQ(Form->cb_Goodslist->currentIndex(), 0);
    EXPECT_EQ(Form->cb_Addrlist->count(), 0);
    EXPECT_EQ(Form->cb_Addrlist->currentIndex(), -1);
    Form->cb_Goodslist->setCurrentIndex(1);
    Form->btn_expdefaultClick();
    EXPECT_EQ(Form->LipinManage()->DefaultGoods(), 1);
}

TEST_F(MainWindow, LoginErrorOffersSignInAgainOrEnd) {
    TSimServer closed;
    closed.Start();
    Domain = QStringLiteral("127.0.0.1:%1").arg(closed.Port());
    closed.Stop();
    ScriptLogin({QStringLiteral("pw123"), QStringLiteral("pw123")});
    TDialogs::QueueAnswer(false);
    Form->FormShow();
    EXPECT_EQ(Terminations, 1);
    EXPECT_EQ(Form->ShopManage(), nullptr);
    ASSERT_EQ(TDialogs::Shown().size(), 1);
    EXPECT_TRUE(TDialogs::Shown()[0].startsWith(QStringLiteral("登录出错！")));
    // No command may fail without a manager.
    FillOrderList(QStringLiteral("x"), {TFakeShops::Order(QStringLiteral("1"))},
                  Form->Lv_orderlist);
    Form->Lv_orderlist->topLevelItem(0)->setCheckState(0, Qt::Checked);
    Form->btn_onekeysendClick();
    Form->btn_getorderlistClick();
    Form->btn_loginshopClick();
    Form->btn_shopstateClick();
    Form->btn_shopclearClick();
    Form->btn_shopdeleteClick();
    Form->btn_shopreloadClick();
    PumpMessages();
    EXPECT_FALSE(Form->Running());

    // Answering "yes" opens the login window again.
    Tips.clear();
    Form = std::make_unique<TForm1>(Dir.path());
    Form->ShopFactory = [this](TShopPlatform, QString&) { return TakeShops(); };
    Form->OnTerminate = [this] { ++Terminations; };
    Form->LoginDialog = [this](TLoginParam& p) {
        Tips << p.msg;
        p.domain = Tips.size() == 1 ? Domain : Site.Domain();
        p.user = QStringLiteral("seller");
        p.pass = QStringLiteral("pw123");
        return true;
    };
    TDialogs::QueueAnswer(true);
    Form->FormShow();
    EXPECT_EQ(Tips.size(), 2);
    EXPECT_TRUE(Form->LipinManage()->Logined());
    EXPECT_NE(Form->ShopManage(), nullptr);
}

TEST_F(MainWindow, UnavailablePlatformSaysSoAndEnds) {
    Form->ShopFactory = [](TShopPlatform, QString& e) {
        e = QStringLiteral("“淘宝（快递助手）”平台尚未提供");
        return std::unique_ptr<TShopManagerBase>();
    };
    ScriptLogin({QStringLiteral("pw123")});
    Form->FormShow();
    EXPECT_EQ(Terminations, 1);
    EXPECT_EQ(TDialogs::Shown(), QStringList{QStringLiteral("“淘宝（快递助手）”平台尚未提供")});
}

// The whole road through the window: the real login dialog filled and
// accepted, the shop refreshed, the orders fetched and two of three shipped.
TEST_F(MainWindow, TheRoadFromLoginToShippedOrders) {
    bool shot = false;
    QTimer filler;
    QObject::connect(&filler, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<Tfrm_LipinLogin*>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        filler.stop();
        EXPECT_EQ(dlg->platItems.size(), 2);
        EXPECT_TRUE(dlg->Image2->isVisibleTo(dlg));
        EXPECT_EQ(dlg->Label1->text(), QStringLiteral("需要订阅“多多打单”"));
        EXPECT_FALSE(dlg->btn_qqlogin->isVisibleTo(dlg));
        dlg->lb_domain->setText(Site.Domain());
        dlg->ed_userName->setText(QStringLiteral("seller"));
        dlg->ed_password->setText(QStringLiteral("pw123"));
        dlg->cb_remember->setChecked(true);
        dlg->lb_tip->setText(QStringLiteral("登录失败，请检测用户名及密码"));
        shot = dlg->grab().save(ShotPath(QStringLiteral("login-dialog.png")));
        dlg->btn_login->click();
    });
    filler.start(10);
    Form->show();
    ASSERT_TRUE(WaitFor([&] { return Form->ShopManage() != nullptr; }, 5000));
    EXPECT_TRUE(shot);
    EXPECT_EQ(Form->lb_Balance->text(), QStringLiteral("1000.00"));
    EXPECT_EQ(Form->cb_Goodslist->count(), 2);

    // Message 3025 checks the stored shop and lists it as signed in.
    ASSERT_TRUE(WaitFor([&] { return Form->lv_shoplist->topLevelItemCount() == 1; }, 5000));
    EXPECT_EQ(Form->lv_shoplist->topLevelItem(0)->text(shopcol::State), QStringLiteral("有效"));
    Form->OstrelWin10TitleTabs1->SetTabIndex(1);
    EXPECT_EQ(Form->PageControl1->currentWidget(), Form->TabSheet3);
    EXPECT_TRUE(Form->grab().save(ShotPath(QStringLiteral("shop-page.png"))));
    Form->OstrelWin10TitleTabs1->SetTabIndex(0);

    Form->btn_getorderlist->click();
    ASSERT_EQ(Form->Lv_orderlist->topLevelItemCount(), 3);
    EXPECT_EQ(Form->StatusText(), QStringLiteral("获取订单结束"));
    Form->Lv_orderlist->topLevelItem(0)->setCheckState(0, Qt::Checked);
    Form->Lv_orderlist->topLevelItem(2)->setCheckState(0, Qt::Checked);

    QString captionDuringRun;
    bool tabsDuringRun = true;
    OnPause = [&](int) {
        captionDuringRun = Form->btn_onekeysend->text();
        tabsDuringRun = Form->OstrelWin10TitleTabs1->TabsEnabled();
    };
    Form->btn_onekeysend->click();
    EXPECT_EQ(captionDuringRun, QStringLiteral("停止发货"));
    EXPECT_FALSE(tabsDuringRun);
    EXPECT_EQ(Form->btn_onekeysend->text(), QStringLiteral("一键发货"));
    EXPECT_EQ(Form->StatusText(), QStringLiteral("发货已完成..."));
    const auto buys = Site.Purchases();
    ASSERT_EQ(buys.size(), 2);
    for (int r : {0, 2}) {
        EXPECT_EQ(Cell(r, ordcol::Status), QStringLiteral("发货成功"));
        EXPECT_EQ(Cell(r, ordcol::Courier), QStringLiteral("圆通快递"));
        EXPECT_EQ(Site.PurchaseCount(Cell(r, ordcol::OrderSn)), 1);
    }
    EXPECT_EQ(Cell(0, ordcol::TrackingNo), buys[0].TrackingNo);
    EXPECT_EQ(Cell(2, ordcol::TrackingNo), buys[1].TrackingNo);
    EXPECT_TRUE(Cell(1, ordcol::Status).isEmpty());
    EXPECT_EQ(Site.PurchaseCount(QStringLiteral("201212-02")), 0);
    ASSERT_EQ(Shops->Deliveries.size(), 2);
    EXPECT_EQ(Shops->Deliveries[0].Info.ordersn, QStringLiteral("201212-01"));
    EXPECT_EQ(Shops->Deliveries[1].Info.ordersn, QStringLiteral("201212-03"));
    Form->Lv_orderlist->clearSelection();
    // Wide enough to show the status, courier and tracking-number columns.
    Form->resize(1500, Form->height());
    PumpMessages();
    EXPECT_TRUE(Form->grab().save(ShotPath(QStringLiteral("order-page.png"))));
}

// A fetch refused for want of a signed-in shop leaves every row as it was:
// rows whose delivery failed keep the platform's text, although the orders
// were bought in this window.
TEST_F(MainWindow, RefusedFetchLeavesTheListAsItWas) {
    SignInAndFetch();
    ASSERT_EQ(Form->Lv_orderlist->topLevelItemCount(), 3);
    Shops->DeliverAnswer[QStringLiteral("201212-01")] = QStringLiteral("订单已取消，无法发货");
    Shops->DeliverAnswer[QStringLiteral("201212-02")] = QStringLiteral("运单号已使用");
    SelectAllOrders(Form->Lv_orderlist);
    Form->btn_onekeysendClick();
    ASSERT_EQ(Cell(0, ordcol::Status), QStringLiteral("订单已取消，无法发货"));
    ASSERT_EQ(Cell(1, ordcol::Status), QStringLiteral("运单号已使用"));
    ASSERT_EQ(Cell(2, ordcol::Status), QStringLiteral("发货成功"));
    auto rows = [&] {
        QList<QStringList> all;
        for (int r = 0; r < Form->Lv_orderlist->topLevelItemCount(); ++r) {
            QStringList texts;
            for (int c = 0; c < ordcol::Count; ++c)
                texts << Cell(r, c);
            texts << QString::number(Form->Lv_orderlist->topLevelItem(r)->checkState(0));
            all << texts;
        }
        return all;
    };
    const QList<QStringList> before = rows();

    Shops->ShopDB()->SetEnable(0, false); // the shop's sign-in has run out
    TDialogs::ClearShown();
    Form->btn_getorderlist->click();
    EXPECT_EQ(TDialogs::Shown(), QStringList{QStringLiteral("请先登录店铺")});
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(Shops->Calls.filter(QStringLiteral("Fetch")).size(), 1); // the first fetch only
    EXPECT_EQ(Site.Purchases().size(), 3);
}

// A command ended by an error shows it in the seller's words: a transport
// failure reads "网络故障" with the transport's own text after it, the
// program's own errors keep their Chinese text.
TEST_F(MainWindow, FetchEndedByAnErrorSaysSoInChinese) {
    SignIn();
    const QString shop = Shops->getShopInfo(0).Name;
    struct Case {
        bool Net;
        QString Shown;
    };
    const Case cases[] = {
        {true, QStringLiteral("网络故障（Couldn't connect to server）")},
        {false, QStringLiteral("连接超时")},
    };
    for (const Case& c : cases) {
        Shops->FetchThrowsFor = shop;
        Shops->FetchThrowsNet = c.Net;
        TDialogs::ClearShown();
        Form->btn_getorderlist->click();
        EXPECT_EQ(TDialogs::Shown(), QStringList{c.Shown});
    }
}

// A purchase whose delivery failed is remembered across a restart: the new
// window's fetch shows the order bought, with its courier and number, and the
// run delivers it with them instead of buying it again.
// Ticking a row by its check box repaints the whole row in the ticked colour
// at once, and unticking takes the colour away: what the screen shows (the
// window's backing store) changes in a cell away from the check box, with no
// other repaint in between.
TEST_F(MainWindow, TickingARowRepaintsTheWholeRow) {
    ScriptLogin({QStringLiteral("pw123")});
    Form->resize(1000, 600);
    Form->show();
    ASSERT_TRUE(WaitFor([&] { return Form->lv_shoplist->topLevelItemCount() == 1; }, 5000));
    Form->btn_getorderlistClick();
    ASSERT_EQ(Form->Lv_orderlist->topLevelItemCount(), 3);
    Form->Lv_orderlist->clearSelection();
    PumpMessages();
    QTreeWidget* v = Form->Lv_orderlist;
    // A pixel of the empty status cell of a row, as the screen shows it.
    auto pixel = [&](int Row) {
        const QRect cell = v->visualItemRect(v->topLevelItem(Row));
        const QPoint in(v->header()->sectionViewportPosition(ordcol::Status) + 20,
                        cell.center().y());
        const QPoint at = v->viewport()->mapTo(Form.get(), in);
        const QImage shot = Form->screen()->grabWindow(Form->winId()).toImage();
        return shot.pixelColor(at * shot.devicePixelRatio()).rgb() & 0xFFFFFF;
    };
    const QRgb ticked = qRgb(166, 202, 240) & 0xFFFFFF;
    // What a click on the box does to the row.
    auto tick = [&](int Row, bool On) {
        v->topLevelItem(Row)->setCheckState(ordcol::Caption, On ? Qt::Checked : Qt::Unchecked);
        PumpMessages();
    };
    for (int r = 0; r < 3; ++r)
        ASSERT_NE(pixel(r), ticked) << r;
    tick(1, true);
    EXPECT_EQ(pixel(1), ticked);
    tick(2, true);
    EXPECT_EQ(pixel(2), ticked);
    tick(1, false);
    EXPECT_NE(pixel(1), ticked);
    EXPECT_EQ(pixel(2), ticked);
    tick(0, true);
    EXPECT_EQ(pixel(0), ticked);
    Form->screen()
        ->grabWindow(Form->winId())
        .save(ShotPath(QStringLiteral("order-rows-ticked.png")));
}

// The show handler runs when the window becomes visible, not when it comes
// back from the taskbar: a restore neither signs in again nor changes the page.
TEST_F(MainWindow, RestoreFromMinimizedIsNoNewShowing) {
    ScriptLogin({QStringLiteral("pw123"), QStringLiteral("pw123")});
    Form->show();
    ASSERT_TRUE(WaitFor([&] { return Form->ShopManage() != nullptr; }, 5000));
    PumpMessages();
    Form->OstrelWin10TitleTabs1->SetTabIndex(1);
    ASSERT_EQ(Form->PageControl1->currentWidget(), Form->TabSheet3);
    Form->showMinimized();
    PumpMessages();
    Form->showNormal();
    PumpMessages();
    EXPECT_EQ(Form->PageControl1->currentWidget(), Form->TabSheet3);
    EXPECT_EQ(Tips.size(), 1);
    // Hidden and shown again: a later showing goes back to the order page.
    Form->hide();
    Form->show();
    PumpMessages();
    EXPECT_EQ(Form->PageControl1->currentWidget(), Form->TabSheet1);
    EXPECT_EQ(Tips.size(), 1);
}

TEST_F(MainWindow, StopPressAndAnErrorThatEndsTheRun) {
    SignInAndFetch();
    ASSERT_EQ(Form->Lv_orderlist->topLevelItemCount(), 3);
    SelectAllOrders(Form->Lv_orderlist);
    // A second click (no double-click) comes while the first purchase
    // pauses.
    OnPause = [&](int ms) {
        if (ms == 200 && Pauses.size() == 1)
            Form->btn_onekeysend->click();
    };
    Form->btn_onekeysend->click();
    EXPECT_EQ(Site.Purchases().size(), 1);
    EXPECT_EQ(Shops->Deliveries.size(), 1);
    EXPECT_EQ(Shops->Calls.filter(QStringLiteral("End")).size(), 1);
    EXPECT_FALSE(Form->Running());
    EXPECT_EQ(Form->StatusText(), QStringLiteral("发货已停止，还有 2 个勾选的订单未处理"));

    // Closing the window during a run stops it after the current row.
    Form->show();
    const int before = static_cast<int>(Site.Purchases().size());
    OnPause = [&](int ms) {
        if (ms == 200 && Form->isVisible())
            Form->close();
    };
    Form->Lv_orderlist->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    Form->btn_onekeysend->click();
    EXPECT_EQ(Site.Purchases().size(), before + 1);
    EXPECT_TRUE(Form->isVisible());
    PumpMessages();
    EXPECT_FALSE(Form->isVisible());

    // A transport failure that ends the run reads "网络故障".
    OnPause = nullptr;
    Shops->DeliverAnswer[Cell(2, ordcol::OrderSn)] = QStringLiteral("throw-net");
    Form->Lv_orderlist->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    Form->btn_onekeysend->click();
    EXPECT_EQ(Form->StatusText(),
              QStringLiteral("发货已停止：网络故障（Empty reply from server）"));
    EXPECT_TRUE(Form->btn_getorderlist->isEnabled());

    Form->cb_Goodslist->setCurrentIndex(-1);
    Form->btn_onekeysend->click();
    EXPECT_EQ(Form->StatusText(), QStringLiteral("发货已停止：未选择快递"));
    EXPECT_EQ(Form->btn_onekeysend->text(), QStringLiteral("一键发货"));
    EXPECT_TRUE(Form->btn_getorderlist->isEnabled());
    // The run that the error ended did not call EndDeliver.
    EXPECT_EQ(Shops->Calls.filter(QStringLiteral("End")).size(), 2);
}

// A double-click on "一键发货" through the window system: its second press
// arrives while the run it started pauses (or, when the gift site takes
// longer to answer than a double-click lasts, waits in the queue while the
// purchase blocks the window), and is part of that start, not a stop. Every
// ticked order is shipped.
TEST_F(MainWindow, DoubleClickOnOneKeyShipShipsEveryTickedOrder) {
    Shops->Orders[QStringLiteral("拼多多小店")]
        << TFakeShops::Order(QStringLiteral("201212-04"), QStringLiteral("赵六"));
    ASSERT_TRUE(SignInActive());
    for (const bool slow : {false, true}) {
        SCOPED_TRACE(slow ? "slow site" : "quick site");
        if (slow) {
            // Four other orders: the first four are shipped.
            auto& orders = Shops->Orders[QStringLiteral("拼多多小店")];
            for (TOrderInfo& o : orders)
                o = TFakeShops::Order(o.ordersn + QStringLiteral("-b"), o.rec_name);
            Site.SetDelays(0, QApplication::doubleClickInterval() + 200);
        }
        Form->btn_getorderlist->click();
        ASSERT_EQ(Form->Lv_orderlist->topLevelItemCount(), 4);
        SelectAllOrders(Form->Lv_orderlist);
        const int before = static_cast<int>(Site.Purchases().size());
        Shops->Deliveries.clear();
        // A double-click of its own, not a third press of the last one.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QWindow* window = Form->windowHandle();
        const QPointF local =
            Form->btn_onekeysend->mapTo(Form.get(), Form->btn_onekeysend->rect().center());
        const QPointF global = Form->mapToGlobal(local);
        using W = QWindowSystemInterface;
        for (int i = 0; i < 2; ++i) {
            W::handleMouseEvent<W::AsynchronousDelivery>(window, local, global, Qt::LeftButton,
                                                         Qt::LeftButton, QEvent::MouseButtonPress);
            W::handleMouseEvent<W::AsynchronousDelivery>(
                window, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
        }
        // The run goes on inside the handling of the first click.
        QElapsedTimer t;
        t.start();
        while (Shops->Deliveries.size() < 4 && t.elapsed() < 20000)
            PumpMessages();
        QTest::qWait(50);
        EXPECT_FALSE(Form->Running());
        EXPECT_EQ(Site.Purchases().size(), before + 4);
        EXPECT_EQ(Shops->Deliveries.size(), 4);
        EXPECT_EQ(Form->StatusText(), QStringLiteral("发货已完成..."));
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ(Cell(r, ordcol::Status), QStringLiteral("发货成功")) << r;
    }
}

// A double-click on "停止发货" while a run goes, as a seller's arrives: the
// presses come through the window system at real moments spread over two
// rows of the run, 150 ms apart, while purchases block the window (the site
// answering in 30 ms and in 300 ms). The first press stops the run after
// its row; the second, however late the window gets to it (often after the
// run has ended), belongs to that stop: nothing is bought after the stop, no
// second run starts, and the status says that the run stopped. A single
// click stops the same way.
TEST_F(MainWindow, DoubleClickOnStopShipStopsAndStartsNoRun) {
    constexpr int KOrders = 8;
    ASSERT_TRUE(SignInActive());
    // What the window had bought when it handled each click, and whether a
    // run was going then.
    QList<std::pair<qsizetype, bool>> handled;
    QObject::connect(Form->btn_onekeysend, &QPushButton::clicked, Form.get(), [&] {
        handled.append({Site.Purchases().size(), Form->Running()});
    });
    struct TTrial {
        int AnswerMs;
        int AtMs;
        bool Double;
    };
    QList<TTrial> trials;
    for (const int answer : {30, 300})
        for (int k = 0; k < 10; ++k)
            trials.append({answer, 10 + k * 2 * (answer + 10) / 10, true});
    trials.append({30, 45, false});
    trials.append({300, 450, false});
    int n = 0;
    for (const TTrial& t : trials) {
        SCOPED_TRACE(testing::Message() << "site " << t.AnswerMs << " ms, pressed at " << t.AtMs
                                        << " ms, " << (t.Double ? "double-click" : "click"));
        auto& orders = Shops->Orders[QStringLiteral("拼多多小店")];
        orders.clear();
        for (int i = 0; i < KOrders; ++i)
            orders << TFakeShops::Order(QStringLiteral("T%1-%2").arg(n).arg(i),
                                        QStringLiteral("买家%1").arg(i));
        ++n;
        Site.SetDelays(0, t.AnswerMs);
        Form->btn_getorderlist->click();
        ASSERT_EQ(Form->Lv_orderlist->topLevelItemCount(), KOrders);
        SelectAllOrders(Form->Lv_orderlist);
        const qsizetype before = Site.Purchases().size();
        const qsizetype runs = Shops->Calls.filter(QStringLiteral("Begin")).size();
        handled.clear();
        {
            TSellerClicks seller(Form->btn_onekeysend,
                                 t.Double ? QList<int>{t.AtMs, t.AtMs + 150} : QList<int>{t.AtMs});
            Form->btn_onekeysend->click();
        }
        // Long enough for a late second press to be handled, and for a run
        // it wrongly started to buy.
        QTest::qWait(QApplication::doubleClickInterval() + 300);
        EXPECT_FALSE(Form->Running());
        EXPECT_EQ(Shops->Calls.filter(QStringLiteral("Begin")).size(), runs + 1);
        // The stop is handled inside the run, before the handling of the
        // click that started it returns.
        ASSERT_GE(handled.size(), 2);
        ASSERT_TRUE(handled[0].second) << "the stop was handled after the run";
        const qsizetype bought = Site.Purchases().size() - before;
        EXPECT_EQ(bought, handled[0].first - before) << "bought after the stop";
        EXPECT_LT(bought, KOrders);
        EXPECT_EQ(Form->StatusText(),
                  QStringLiteral("发货已停止，还有 %1 个勾选的订单未处理").arg(KOrders - bought));
    }
    Site.SetDelays(0, 0);
}

// A click on "停止发货" that the window cannot handle before the run has
// ended belongs to the run all the same: one that comes while the shop's
// last deliveries block the window, and one whose release comes after the
// end. Neither starts a run; the run that went reads as it ended.
TEST_F(MainWindow, ClickOnStopShipAsTheRunEndsStartsNoRun) {
    ASSERT_TRUE(SignInAndFetchActive());
    QWindow* window = Form->windowHandle();
    const QPoint at =
        Form->btn_onekeysend->mapTo(Form.get(), Form->btn_onekeysend->rect().center());
    // Each case's input is made once, at its moment.
    bool fired = false;
    const struct {
        const char* Name;
        std::function<void()> During; // set before the run
        std::function<void()> After;  // once the run has returned
    } cases[] = {
        {"queued while the last deliveries are sent",
         [&] {
             Shops->AtEnd = [&] {
                 if (std::exchange(fired, true))
                     return;
                 using W = QWindowSystemInterface;
                 const QPointF global = Form->mapToGlobal(QPointF(at));
                 W::handleMouseEvent<W::AsynchronousDelivery>(window, QPointF(at), global,
                                                              Qt::LeftButton, Qt::LeftButton,
                                                              QEvent::MouseButtonPress);
                 W::handleMouseEvent<W::AsynchronousDelivery>(window, QPointF(at), global,
                                                              Qt::NoButton, Qt::LeftButton,
                                                              QEvent::MouseButtonRelease);
             };
         },
         [] {}},
        {"released after the end",
         [&] {
             OnPause = [&](int ms) {
                 if (ms == 500 && Shops->Deliveries.size() == 3 && !std::exchange(fired, true))
                     QTest::mousePress(window, Qt::LeftButton, {}, at);
             };
         },
         [&] { QTest::mouseRelease(window, Qt::LeftButton, {}, at); }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto& orders = Shops->Orders[QStringLiteral("拼多多小店")];
        for (TOrderInfo& o : orders)
            o.ordersn += QStringLiteral("-%1").arg(++n);
        Form->btn_getorderlist->click();
        SelectAllOrders(Form->Lv_orderlist);
        const qsizetype before = Site.Purchases().size();
        const qsizetype runs = Shops->Calls.filter(QStringLiteral("Begin")).size();
        fired = false;
        c.During();
        Form->btn_onekeysend->click();
        c.After();
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        EXPECT_FALSE(Form->Running());
        EXPECT_EQ(Shops->Calls.filter(QStringLiteral("Begin")).size(), runs + 1);
        EXPECT_EQ(Site.Purchases().size(), before + 3);
        EXPECT_EQ(Form->StatusText(), QStringLiteral("发货已完成..."));
    }
}

// The seller double-clicks 停止发货 in the run's last pause (three ticked
// orders, the gift site refusing the third purchase plainly): the first
// press is handled while the run goes, its release comes 60 ms later, after
// the run has returned, and the second press 150 ms after the first. The
// first click is a stop however late the window handles it, and the second
// press is part of that stop: no second run, nothing bought after the run,
// the status as the run left it.
TEST_F(MainWindow, DoubleClickOnStopShipAcrossTheRunsEndStartsNoRun) {
    ASSERT_TRUE(SignInAndFetchActive());
    SelectAllOrders(Form->Lv_orderlist);
    const QString third = Cell(2, ordcol::OrderSn);
    QElapsedTimer sincePress;
    OnPause = [&](int ms) {
        if (ms == 500 && Shops->Deliveries.size() == 2)
            Site.SetFault(QStringLiteral("/api/ruanjian/buy"), TSimGiftSite::TFault::Refuse,
                          QStringLiteral("系统繁忙"), 1);
        // The pause after the third purchase, the run's last.
        if (ms == 200 && Pauses.count(200) == 3) {
            MouseButtonOn(Form->btn_onekeysend, true);
            sincePress.start();
        }
    };
    Form->btn_onekeysend->click();
    ASSERT_TRUE(sincePress.isValid());
    ASSERT_FALSE(Form->Running());
    EXPECT_EQ(Form->StatusText(), QStringLiteral("发货已结束，部分订单未发货"));
    EXPECT_EQ(Cell(2, ordcol::Status), QStringLiteral("系统繁忙"));
    const qsizetype bought = Site.Purchases().size();
    const qsizetype runs = Shops->Calls.filter(QStringLiteral("Begin")).size();
    int clicks = 0;
    QObject::connect(Form->btn_onekeysend, &QPushButton::clicked, Form.get(), [&] { ++clicks; });
    for (const auto& [at, down] : {std::pair{60, false}, {150, true}, {210, false}}) {
        QTest::qWait(static_cast<int>(at - sincePress.elapsed()));
        MouseButtonOn(Form->btn_onekeysend, down);
    }
    QTest::qWait(100);
    EXPECT_EQ(clicks, 2);
    EXPECT_FALSE(Form->Running());
    EXPECT_EQ(Shops->Calls.filter(QStringLiteral("Begin")).size(), runs);
    EXPECT_EQ(Site.Purchases().size(), bought);
    EXPECT_EQ(Site.PurchaseCount(third), 0);
    EXPECT_EQ(Cell(2, ordcol::Status), QStringLiteral("系统繁忙"));
    EXPECT_EQ(Form->StatusText(), QStringLiteral("发货已结束，部分订单未发货"));
}

// A double-click on 一键发货 whose run is over before the window gets to
// the second press (every purchase refused at once): the second press is
// part of the start and starts no second run, which would send each refused
// purchase to the site once more.
TEST_F(MainWindow, DoubleClickOnOneKeyShipWhoseRunEndsFirstStartsOneRun) {
    ASSERT_TRUE(SignInAndFetchActive());
    SelectAllOrders(Form->Lv_orderlist);
    const QString buy = QStringLiteral("/api/ruanjian/buy");
    Site.SetFault(buy, TSimGiftSite::TFault::Refuse, QStringLiteral("系统繁忙"), -1);
    const qsizetype runs = Shops->Calls.filter(QStringLiteral("Begin")).size();
    // The presses as the window system stamps them, 150 ms apart; the run
    // goes inside the handling of the first release, and the window gets to
    // the second press only once it has returned, however long it took.
    const ulong pressed = WindowSystemNow();
    for (const auto& [at, down] : {std::pair{0, true}, {40, false}, {150, true}, {190, false}}) {
        if (at == 150) {
            ASSERT_FALSE(Form->Running());
        }
        MouseButtonStamped(Form->btn_onekeysend, down, pressed + at);
    }
    QTest::qWait(100);
    EXPECT_FALSE(Form->Running());
    EXPECT_EQ(Shops->Calls.filter(QStringLiteral("Begin")).size(), runs + 1);
    EXPECT_EQ(Site.RequestsTo(buy).size(), 3);
    EXPECT_EQ(Form->StatusText(), QStringLiteral("发货已结束，部分订单未发货"));
}

// After a single stop, a press on 一键发货 within the double-click interval
// of the stop press is its second press and starts nothing; one beyond it is
// the seller going on, and starts a run that ships the rest.
TEST_F(MainWindow, PressAfterAStopStartsARunOnlyBeyondTheDoubleClickInterval) {
    ASSERT_TRUE(SignInActive());
    const int interval = QApplication::doubleClickInterval();
    const struct {
        int AfterMs; // from the stop press
        bool Starts;
    } cases[] = {{150, false}, {interval - 60, false}, {interval + 100, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pressed " << c.AfterMs << " ms after the stop");
        ASSERT_NO_FATAL_FAILURE(FetchFreshAndTickAll());
        const qsizetype before = Site.Purchases().size();
        const qsizetype runs = Shops->Calls.filter(QStringLiteral("Begin")).size();
        QElapsedTimer sinceStop;
        OnPause = [&](int ms) {
            if (ms != 200 || sinceStop.isValid())
                return;
            sinceStop.start();
            MouseButtonOn(Form->btn_onekeysend, true);
            MouseButtonOn(Form->btn_onekeysend, false);
        };
        Form->btn_onekeysend->click();
        OnPause = nullptr;
        ASSERT_FALSE(Form->Running());
        ASSERT_EQ(Site.Purchases().size(), before + 1);
        ASSERT_LT(sinceStop.elapsed(), c.AfterMs) << "the run took too long to stop";
        QTest::qWait(static_cast<int>(c.AfterMs - sinceStop.elapsed()));
        MouseButtonOn(Form->btn_onekeysend, true);
        MouseButtonOn(Form->btn_onekeysend, false);
        QTest::qWait(50);
        EXPECT_FALSE(Form->Running());
        EXPECT_EQ(Shops->Calls.filter(QStringLiteral("Begin")).size(), runs + (c.Starts ? 2 : 1));
        EXPECT_EQ(Site.Purchases().size(), before + (c.Starts ? 3 : 1));
        EXPECT_EQ(Form->StatusText(),
                  c.Starts ? QStringLiteral("发货已完成...")
                           : QStringLiteral("发货已停止，还有 2 个勾选的订单未处理"));
    }
}

// The space key on the focused button is a press too: on 停止发货 it stops
// the run, also when it is let go only after the run has returned (that
// click starts nothing).
TEST_F(MainWindow, SpaceOnStopShipStops) {
    ASSERT_TRUE(SignInActive());
    QWindow* window = Form->windowHandle();
    const struct {
        const char* Name;
        bool LastPause; // pressed in the run's last pause, else in its first
        bool ReleasedInRun;
        int Bought;
        QString Status;
    } cases[] = {
        {"pressed and let go in the first pause", false, true, 1,
         QStringLiteral("发货已停止，还有 2 个勾选的订单未处理")},
        {"pressed in the last pause, let go after the run", true, false, 3,
         QStringLiteral("发货已完成...")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_NO_FATAL_FAILURE(FetchFreshAndTickAll());
        Form->btn_onekeysend->setFocus();
        const qsizetype before = Site.Purchases().size();
        const qsizetype runs = Shops->Calls.filter(QStringLiteral("Begin")).size();
        bool pressed = false;
        OnPause = [&](int ms) {
            const bool moment =
                c.LastPause ? ms == 500 && Shops->Deliveries.size() == 3 : ms == 200;
            if (!moment || std::exchange(pressed, true))
                return;
            QTest::keyPress(window, Qt::Key_Space);
            if (c.ReleasedInRun)
                QTest::keyRelease(window, Qt::Key_Space);
        };
        Shops->Deliveries.clear();
        Form->btn_onekeysend->click();
        OnPause = nullptr;
        ASSERT_TRUE(pressed);
        ASSERT_FALSE(Form->Running());
        if (!c.ReleasedInRun)
            QTest::keyRelease(window, Qt::Key_Space);
        QTest::qWait(50);
        EXPECT_FALSE(Form->Running());
        EXPECT_EQ(Shops->Calls.filter(QStringLiteral("Begin")).size(), runs + 1);
        EXPECT_EQ(Site.Purchases().size(), before + c.Bought);
        EXPECT_EQ(Form->StatusText(), c.Status);
    }
}

// A press on 停止发货 made while no row happens to be ticked (the seller
// pressed 全选订单 once, which unticks every row, then stopped the run) is
// still a stop: the rows ticked again afterwards are not bought.
TEST_F(MainWindow, StopPressedWhileNoRowIsTickedStopsTheRun) {
    SignInAndFetch();
    ASSERT_EQ(Form->Lv_orderlist->topLevelItemCount(), 3);
    SelectAllOrders(Form->Lv_orderlist);
    OnPause = [&](int ms) {
        if (ms != 200 || Pauses.size() != 1)
            return;
        Form->btn_selectall->click();
        ASSERT_EQ(CountTickedOrders(Form->Lv_orderlist), 0);
        ASSERT_TRUE(Form->Running());
        Form->btn_onekeysend->click();
        Form->btn_selectall->click();
    };
    Form->btn_onekeysend->click();
    EXPECT_FALSE(Form->Running());
    EXPECT_EQ(Site.Purchases().size(), 1);
    EXPECT_EQ(Shops->Deliveries.size(), 1);
    EXPECT_EQ(Form->StatusText(), QStringLiteral("发货已停止，还有 2 个勾选的订单未处理"));
}

TEST_F(MainWindow, ShopPageTicksAndRefresh) {
    Stored << TFakeShops::Shop(QStringLiteral("第二家"), QString(), false, false);
    SignIn();
    ASSERT_EQ(Form->lv_shoplist->topLevelItemCount(), 2);
    // Filling the list sets every tick anew but writes nothing.
    EXPECT_TRUE(TFakeShops::StoreLog(StoreFile()).filter(QStringLiteral("Select")).isEmpty());
    Form->btn_shopselect->click();
    EXPECT_EQ(TFakeShops::StoreLog(StoreFile()).filter(QStringLiteral("Select")),
              QStringList{QStringLiteral("Select:第二家:1")});
    Shops->Calls.clear();
    Form->btn_shopstate->click();
    PumpMessages();
    EXPECT_EQ(Shops->Calls.filter(QStringLiteral("Check")).size(), 2);
    // "删除店铺" without a selected row does nothing.
    Form->lv_shoplist->clearSelection();
    Form->btn_shopdelete->click();
    EXPECT_TRUE(TFakeShops::StoreLog(StoreFile()).filter(QStringLiteral("Delete")).isEmpty());

    // A check that fails ends the command with its message: no refresh
    // follows that would check and fail a second time.
    Shops->Calls.clear();
    Shops->CheckThrows = true;
    TDialogs::ClearShown();
    Form->btn_shopstate->click();
    PumpMessages();
    EXPECT_EQ(Shops->Calls.filter(QStringLiteral("Check")).size(), 1);
    EXPECT_EQ(TDialogs::Shown(), QStringList{QStringLiteral("连接超时")});
    ASSERT_EQ(Form->lv_shoplist->topLevelItemCount(), 2);
}

TEST_F(MainWindow, StoredShopOnTheRealStoreIsCheckedListedAndTicked) {
    Stored = {TFakeShops::Shop(QStringLiteral("存量店铺"),
                               QStringLiteral("江苏省 苏州市 工业园区 星湖街1号 店长 137"), true,
                               true)};
    Shops->Orders[QStringLiteral("存量店铺")] = {TFakeShops::Order(QStringLiteral("S1"))};
    ScriptLogin({QStringLiteral("pw123")});
    Form->FormShow();
    EXPECT_EQ(Form->ShopManage()->EnableCount(), 0); // loaded, not yet checked
    PumpMessages();
    ASSERT_EQ(Form->lv_shoplist->topLevelItemCount(), 1);
    EXPECT_EQ(Form->lv_shoplist->topLevelItem(0)->text(shopcol::State), QStringLiteral("有效"));
    Form->btn_getorderlist->click();
    ASSERT_EQ(Form->Lv_orderlist->topLevelItemCount(), 1);
    Form->Lv_orderlist->topLevelItem(0)->setCheckState(0, Qt::Checked);
    Form->btn_onekeysend->click();
    ASSERT_EQ(Shops->Deliveries.size(), 1);
    EXPECT_EQ(Shops->Deliveries[0].Info.ordersn, QStringLiteral("S1"));
    EXPECT_EQ(Cell(0, ordcol::Status), QStringLiteral("发货成功"));
    // Unticking the shop is stored.
    Form->lv_shoplist->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    Form.reset();
    TShopDb again;
    again.LoadFromFile(StoreFile());
    ASSERT_EQ(again.ShopCount(), 1);
    EXPECT_FALSE(again.getShopInfo(0).Selected);
}

TEST_F(MainWindow, MouseOnTheShopListButtonCells) {
    Stored << TFakeShops::Shop(QStringLiteral("过期店铺"), QStringLiteral("x"), false, false);
    Stored << TFakeShops::Shop(QStringLiteral("第三家"), QStringLiteral("x"), true, false);
    ScriptLogin({QStringLiteral("pw123")});
    Form->resize(1000, 600);
    Form->show();
    ASSERT_TRUE(WaitFor([&] { return Form->lv_shoplist->topLevelItemCount() == 3; }, 5000));
    Form->OstrelWin10TitleTabs1->SetTabIndex(1);
    PumpMessages();
    QTreeWidget* v = Form->lv_shoplist;
    auto press = [&](int row, int column) {
        const QRect r = v->visualItemRect(v->topLevelItem(row));
        const int x = v->header()->sectionViewportPosition(column) + 10;
        const QPoint p(x, r.center().y());
        QMouseEvent down(QEvent::MouseButtonPress, p, v->viewport()->mapToGlobal(p), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(v->viewport(), &down);
        QMouseEvent up(QEvent::MouseButtonRelease, p, v->viewport()->mapToGlobal(p), Qt::LeftButton,
                       Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(v->viewport(), &up);
        PumpMessages();
    };
    press(1, shopcol::Login); // expired: signs in again
    EXPECT_TRUE(Shops->Calls.contains(QStringLiteral("Login:过期店铺")));
    press(0, shopcol::Login); // valid: nothing
    EXPECT_EQ(Shops->Calls.filter(QStringLiteral("Login:")).size(), 1);
    press(0, shopcol::Delete);
    EXPECT_TRUE(TFakeShops::StoreLog(StoreFile()).contains(QStringLiteral("Delete:拼多多小店")));
    ASSERT_EQ(v->topLevelItemCount(), 2);
    EXPECT_EQ(v->topLevelItem(0)->text(shopcol::Name), QStringLiteral("过期店铺"));
    EXPECT_EQ(Shops->ShopCount(), 2);
}

} // namespace
