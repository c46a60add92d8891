// The shop and order lists and their commands.
#include "fake_shops.h"
#include "test_util.h"
#include "list_views.h"

#include <QHelpEvent>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(ShopList, RowsShowNameAddressAndState) {
    QTreeWidget v;
    SetupShopList(&v);
    FillShopList({TFakeShops::Shop(QStringLiteral("甲"), QStringLiteral("  "), true, true),
                  TFakeShops::Shop(QStringLiteral("乙"), QStringLiteral("江苏省 苏州市 a b c d"),
                                   false, false)},
                 &v);
    ASSERT_EQ(v.topLevelItemCount(), 2);
    EXPECT_EQ(v.topLevelItem(0)->text(shopcol::Address),
              QStringLiteral("店铺未设置退货地址！！！"));
    EXPECT_EQ(v.topLevelItem(0)->text(shopcol::State), QStringLiteral("有效"));
    EXPECT_EQ(v.topLevelItem(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(v.topLevelItem(1)->text(shopcol::Caption), QStringLiteral("2"));
    EXPECT_EQ(v.topLevelItem(1)->text(shopcol::State), QStringLiteral("失效"));
    EXPECT_EQ(v.columnWidth(shopcol::Address), 400);
}

TEST(ShopList, PressOnTheButtonCells) {
    TFakeShops shops;
    shops.Add(TFakeShops::Shop(QStringLiteral("甲"), QStringLiteral("x"), true))
        .Add(TFakeShops::Shop(QStringLiteral("乙"), QStringLiteral("x"), false))
        .Add(TFakeShops::Shop(QStringLiteral("丙"), QStringLiteral("x"), true));
    QTreeWidget v;
    SetupShopList(&v);
    RefreshShopList(shops, &v);
    int loginLeft = 0;
    for (int c = 0; c < shopcol::Login; ++c)
        loginLeft += v.columnWidth(c);
    const int deleteLeft = loginLeft + v.columnWidth(shopcol::Login);

    ShopListPress(shops, &v, deleteLeft + 5); // nothing selected
    EXPECT_EQ(shops.ShopCount(), 3);
    v.setCurrentItem(v.topLevelItem(0));
    ShopListPress(shops, &v, loginLeft + 5); // "有效": no sign-in cell
    v.setCurrentItem(v.topLevelItem(1));
    ShopListPress(shops, &v, loginLeft + 5);
    EXPECT_TRUE(shops.Calls.contains(QStringLiteral("Login:乙")));
    v.setCurrentItem(v.topLevelItem(0));
    ShopListPress(shops, &v, deleteLeft + 5);
    EXPECT_TRUE(TFakeShops::StoreLog(shops.OwnStore()).contains(QStringLiteral("Delete:甲")));
    ASSERT_EQ(v.topLevelItemCount(), 2);
    // No renumbering until the next refresh.
    EXPECT_EQ(v.topLevelItem(0)->text(0), QStringLiteral("2"));
    EXPECT_EQ(shops.Calls.filter(QStringLiteral("Login")).size(), 1);
}

TEST(OrderList, RowsNumberOnAcrossShopsAndTheAddressJoinsByBlanks) {
    QTreeWidget v;
    SetupOrderList(&v);
    TOrderInfo bare = TFakeShops::Order(QStringLiteral("B1"));
    bare.rec_province = bare.rec_city = bare.rec_district = QString();
    FillOrderList(
        QStringLiteral("A"),
        {TFakeShops::Order(QStringLiteral("A1")), TFakeShops::Order(QStringLiteral("A2"))}, &v);
    FillOrderList(QStringLiteral("B"), {bare}, &v);
    ASSERT_EQ(v.topLevelItemCount(), 3);
    EXPECT_EQ(v.topLevelItem(2)->text(ordcol::Caption), QStringLiteral("3"));
    EXPECT_EQ(v.topLevelItem(2)->text(ordcol::Shop), QStringLiteral("B"));
    EXPECT_EQ(v.topLevelItem(2)->text(ordcol::RecAddress), QStringLiteral("   科技园8栋"));
    EXPECT_EQ(v.topLevelItem(0)->text(ordcol::RecAddress),
              QStringLiteral("广东省 深圳市 南山区 科技园8栋"));
    EXPECT_EQ(v.topLevelItem(0)->text(ordcol::Handle), QStringLiteral("H-A1"));
    EXPECT_TRUE(v.isColumnHidden(ordcol::Handle));
    EXPECT_EQ(v.topLevelItem(0)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(CountTickedOrders(&v), 0);

    v.topLevelItem(0)->setCheckState(0, Qt::Checked);
    SelectAllOrders(&v); // row 0 ticked: all end unticked
    EXPECT_EQ(CountTickedOrders(&v), 0);
    SelectAllOrders(&v);
    EXPECT_EQ(CountTickedOrders(&v), 3);
}

// Where the window system asked a widget for its tool tip, as it does once the
// mouse has rested on it.
class TToolTipAsks : public QObject {
  public:
    explicit TToolTipAsks(QWidget* Target) { Target->installEventFilter(this); }
    int Count = 0;
    QPoint LastAt;

  protected:
    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() == QEvent::ToolTip) {
            ++Count;
            LastAt = static_cast<QHelpEvent*>(Event)->pos();
        }
        return false;
    }
};

// The status column keeps its 100 pixels, so a long status is cut in the
// cell; resting the mouse on the cell shows the whole text. Texts are written
// while the list is showing, as the ship run and the later results do.
TEST(OrderList, ACutStatusShowsWholeWhenTheMouseRestsOnIt) {
    QTreeWidget v;
    SetupOrderList(&v);
    FillOrderList(QStringLiteral("甲"),
                  {TFakeShops::Order(QStringLiteral("1")), TFakeShops::Order(QStringLiteral("2")),
                   TFakeShops::Order(QStringLiteral("3")), TFakeShops::Order(QStringLiteral("4"))},
                  &v);
    v.resize(1300, 300);
    v.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
    const QString unknown = QStringLiteral("网络故障（购买结果未知，请到礼品网站核对）");
    const QString before = QStringLiteral("上次购买结果未知，请到礼品网站核对");
    v.topLevelItem(1)->setText(ordcol::Status, QStringLiteral("发货成功"));
    v.topLevelItem(2)->setText(ordcol::Status, unknown);
    v.topLevelItem(3)->setText(ordcol::Status, before);
    ASSERT_EQ(v.columnWidth(ordcol::Status), 100);
    ASSERT_GT(v.fontMetrics().horizontalAdvance(unknown), 100);
    ASSERT_LT(v.fontMetrics().horizontalAdvance(QStringLiteral("发货成功")), 80);

    TToolTipAsks asks(v.viewport());
    // The cases without a tool tip come first: nothing shown before them
    // could be what is seen.
    const struct {
        const char* Name;
        int Row;
        QString Tip;
    } cases[] = {
        {"empty status", 0, {}},
        {"status that fits", 1, {}},
        {"cut status", 2, unknown},
        {"another cut status", 3, before},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QModelIndex cell = v.model()->index(c.Row, ordcol::Status);
        const QPoint at = v.visualRect(cell).center();
        ASSERT_TRUE(v.viewport()->rect().contains(at));
        const int asked = asks.Count;
        QTest::mouseMove(v.windowHandle(), v.viewport()->mapTo(&v, at));
        ASSERT_TRUE(QTest::qWaitFor([&] { return asks.Count > asked; }, 5000))
            << "no tool tip asked for";
        ASSERT_EQ(v.indexAt(asks.LastAt), cell);
        if (c.Tip.isEmpty()) {
            EXPECT_FALSE(QToolTip::isVisible()) << QToolTip::text().toStdString();
        } else {
            EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 2000));
            EXPECT_EQ(QToolTip::text(), c.Tip);
        }
    }
}

TEST(OrderFetch, SignedInTickedShopsOnly) {
    TFakeShops shops;
    shops.Add(TFakeShops::Shop(QStringLiteral("甲"), {}, true, true))
        .Add(TFakeShops::Shop(QStringLiteral("乙"), {}, true, false))
        .Add(TFakeShops::Shop(QStringLiteral("丙"), {}, false, true))
        .Add(TFakeShops::Shop(QStringLiteral("丁"), {}, true, true));
    shops.Orders[QStringLiteral("甲")] = {TFakeShops::Order(QStringLiteral("1"))};
    shops.Orders[QStringLiteral("乙")] = {TFakeShops::Order(QStringLiteral("2"))};
    QTreeWidget v;
    SetupOrderList(&v);
    FillOrderList(QStringLiteral("old"), {TFakeShops::Order(QStringLiteral("0"))}, &v);
    QStringList status, messages;
    auto st = [&](const QString& t) { status << t; };
    auto msg = [&](const QString& t) { messages << t; };
    FetchOrders(shops, &v, st, msg);
    EXPECT_EQ(shops.Calls, (QStringList{QStringLiteral("Fetch:0"), QStringLiteral("Fetch:3")}));
    ASSERT_EQ(v.topLevelItemCount(), 1);
    EXPECT_EQ(v.topLevelItem(0)->text(ordcol::OrderSn), QStringLiteral("1"));
    EXPECT_EQ(status, (QStringList{QStringLiteral("正在获取店铺\"甲\"的订单..."),
                                   QStringLiteral("正在获取店铺\"丁\"的订单..."),
                                   QStringLiteral("获取订单结束")}));

    // A failing shop: the rows before it stay, the status ends the fetch.
    shops.FetchThrowsFor = QStringLiteral("丁");
    status.clear();
    EXPECT_THROW(FetchOrders(shops, &v, st, msg), std::runtime_error);
    EXPECT_EQ(v.topLevelItemCount(), 1);
    EXPECT_EQ(status.last(), QStringLiteral("获取订单结束"));

    // No shop signed in: only the message, the list stays.
    for (int i = 0; i < shops.ShopCount(); ++i)
        shops.ShopDB()->SetEnable(i, false);
    FetchOrders(shops, &v, st, msg);
    EXPECT_EQ(messages, QStringList{QStringLiteral("请先登录店铺")});
    EXPECT_EQ(v.topLevelItemCount(), 1);
}

// A platform that had to leave orders out of a shop's list says so, and the
// final status names those shops (in store order), whether their rows came
// or not; the rows that came are listed. The plain text stays when every
// order came, also after an error.
TEST(OrderFetch, TheFinalStatusNamesTheShopsWhoseOrdersDidNotAllCome) {
    TFakeShops shops;
    shops.Add(TFakeShops::Shop(QStringLiteral("甲"), {}, true, true))
        .Add(TFakeShops::Shop(QStringLiteral("乙"), {}, true, false))
        .Add(TFakeShops::Shop(QStringLiteral("丙"), {}, true, true))
        .Add(TFakeShops::Shop(QStringLiteral("丁"), {}, true, true));
    shops.Orders[QStringLiteral("甲")] = {TFakeShops::Order(QStringLiteral("1")),
                                          TFakeShops::Order(QStringLiteral("2"))};
    shops.Orders[QStringLiteral("乙")] = {TFakeShops::Order(QStringLiteral("3"))};
    shops.Orders[QStringLiteral("丙")] = {TFakeShops::Order(QStringLiteral("4"))};
    const QString done = QStringLiteral("获取订单结束");
    const struct {
        const char* Name;
        QStringList Incomplete;
        QString ThrowsFor;
        int Rows;
        QString Status;
    } cases[] = {
        {"every order came", {}, {}, 3, done},
        {"one shop with rows",
         {QStringLiteral("甲")},
         {},
         3,
         QStringLiteral("获取订单结束，店铺“甲”的订单未能全部获取，请稍后重新获取")},
        {"two shops, one without any row",
         {QStringLiteral("丁"), QStringLiteral("甲")},
         {},
         3,
         QStringLiteral("获取订单结束，店铺“甲”、“丁”的订单未能全部获取，请稍后重新获取")},
        // A shop not fetched is not named.
        {"a shop that is not ticked", {QStringLiteral("乙")}, {}, 3, done},
        {"an error after a shop left orders out",
         {QStringLiteral("甲")},
         QStringLiteral("丙"),
         2,
         QStringLiteral("获取订单结束，店铺“甲”的订单未能全部获取，请稍后重新获取")},
        {"an error and every order before it came", {}, QStringLiteral("丁"), 3, done},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        shops.FetchIncompleteFor = c.Incomplete;
        shops.FetchThrowsFor = c.ThrowsFor;
        QTreeWidget v;
        SetupOrderList(&v);
        QStringList status;
        const auto fetch = [&] {
            return FetchOrders(
                shops, &v, [&](const QString& t) { status << t; }, [](const QString&) {});
        };
        if (c.ThrowsFor.isEmpty())
            EXPECT_TRUE(fetch());
        else
            EXPECT_THROW(fetch(), std::runtime_error);
        EXPECT_EQ(v.topLevelItemCount(), c.Rows);
        ASSERT_FALSE(status.isEmpty());
        EXPECT_EQ(status.last(), c.Status);
    }
}

} // namespace

// A shop signed in again on the sign-in worker moves to the end of the list;
// a fetch or delivery that looked its shop up by index must still reach it.
TEST(OrderFetch, SignInOnAnotherThreadDoesNotSwapTheShopUnderARequest) {
    TFakeShops shops;
    shops.Add(TFakeShops::Shop(QStringLiteral("甲"), {}, true, true))
        .Add(TFakeShops::Shop(QStringLiteral("乙"), {}, true, false));
    shops.Orders[QStringLiteral("甲")] = {TFakeShops::Order(QStringLiteral("1"))};
    shops.Orders[QStringLiteral("乙")] = {TFakeShops::Order(QStringLiteral("2"))};
    std::thread worker;
    shops.Meanwhile = [&](int) {
        if (worker.joinable())
            return;
        worker = std::thread([&] {
            shops.ShopDB()->AddShop(TFakeShops::Shop(QStringLiteral("甲"), {}, true, true));
        });
        // Time for the worker to move the shop, were it not held back.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    };
    QTreeWidget v;
    SetupOrderList(&v);
    FetchOrders(
        shops, &v, [](const QString&) {}, [](const QString&) {});
    worker.join();
    ASSERT_EQ(v.topLevelItemCount(), 1);
    EXPECT_EQ(v.topLevelItem(0)->text(ordcol::OrderSn), QStringLiteral("1"));

    // The same for a delivery by shop name.
    ASSERT_EQ(shops.getShopInfo(0).Name, QStringLiteral("乙"));
    worker = std::thread();
    shops.Meanwhile = [&](int) {
        if (worker.joinable())
            return;
        worker = std::thread([&] {
            shops.ShopDB()->AddShop(TFakeShops::Shop(QStringLiteral("乙"), {}, true, true));
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    };
    TDeliverInfo kd;
    kd.ordersn = QStringLiteral("2");
    TResultInfo res;
    shops.Deliver(QStringLiteral("乙"), kd, res);
    worker.join();
    ASSERT_EQ(shops.Deliveries.size(), 1);
    EXPECT_EQ(shops.Deliveries[0].Shop, QStringLiteral("乙"));
}
