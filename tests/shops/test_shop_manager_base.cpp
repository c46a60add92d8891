/*
 * Tests the shared shop-manager base through a small platform subclass whose hooks record
 * deliveries and enable every other shop. Each test keeps its shop database in a file under a
 * fresh temporary directory, so stored shops carry over only between managers opened on that same
 * path. The checks cover counts after loading, selecting, enabling and deleting, delivery and
 * lookup by exact name, the sign-in event, and which managers list each other's shops.
 */
#include "test_util.h"
#include "shop_manager_base.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A platform that records what the base hands it.
class TTestManager : public TShopManagerBase {
  public:
    // The shop type set on the database chooses the table the shops are kept in; for spf_PDD_MAIN
    // that is "pdd_main".
    explicit TTestManager(TShopPlatform Type) { ShopDB()->SetShoptype(Type); }
    using TShopManagerBase::Deliver;

    void LoginShop(const QString&) override {}
    void getOrderList(int, QList<TOrderInfo>&) override {}
    TAddrInfo DecodeReciever(const QString&, const QString&, const QString&) override { return {}; }
    // Records the index and express number so a test can see which shop the base picked for a
    // name, and always reports success.
    void Deliver(int Aindex, const TDeliverInfo& kdinfo, TResultInfo& res) override {
        Delivered << qMakePair(Aindex, kdinfo.expnum);
        res.success = true;
        res.msg = QStringLiteral("发货成功");
    }
    // Enables only even indices: of a, b, c, shops a and c become enabled, so EnableCount turns 2.
    void CheckEnableAll() override {
        for (int i = 0; i < ShopCount(); ++i)
            ShopDB()->SetEnable(i, i % 2 == 0);
    }

    QList<QPair<int, QString>> Delivered;
};

// Every shop built here is selected and has the same cookie; only the name tells them apart.
TShopInfo Shop(const QString& Name) {
    TShopInfo s;
    s.Name = Name;
    s.Cookie = QStringLiteral("a=1");
    s.Selected = true;
    return s;
}

class ShopManagerBase : public ::testing::Test {
  protected:
    QString Path() const { return FDir.filePath(QStringLiteral("Multishops.db")); }
    QTemporaryDir FDir;
};

} // namespace

TEST_F(ShopManagerBase, FreshManagerWithoutShops) {
    TTestManager m(spf_PDD_MAIN);
    EXPECT_TRUE(m.OrderDecode());
    m.SetOrderDecode(false);
    EXPECT_FALSE(m.OrderDecode());
    EXPECT_EQ(m.Shoptype(), spf_PDD_MAIN);
    EXPECT_EQ(m.ShopDB()->TableName(), QStringLiteral("pdd_main"));
    m.LoadFromFile(Path());
    EXPECT_EQ(m.ShopCount(), 0);
    EXPECT_EQ(m.EnableCount(), 0);
    EXPECT_EQ(m.SelectCount(), 0);
    EXPECT_EQ(m.GetShopIndexByName(QString()), -1);
    // An index past the end throws instead of giving an empty shop.
    EXPECT_THROW(m.Shops(0), std::out_of_range);
}

TEST_F(ShopManagerBase, CountsAfterLoadAndCheck) {
    {
        TTestManager first(spf_PDD_DDDD);
        first.LoadFromFile(Path());
        for (const char* n : {"a", "b", "c"})
            first.ShopDB()->AddShop(Shop(QString::fromLatin1(n)));
        // Deselecting c leaves 2 of 3 selected.
        first.ShopDB()->SelectShop(2, false);
    }
    TTestManager m(spf_PDD_DDDD);
    m.LoadFromFile(Path());
    EXPECT_EQ(m.ShopCount(), 3);
    EXPECT_EQ(m.SelectCount(), 2);
    EXPECT_EQ(m.EnableCount(), 0); // stored shops start signed out
    m.CheckEnableAll();
    EXPECT_EQ(m.EnableCount(), 2);
    // Drops the disabled b, leaving a, c; deleting index 0 then removes a, so c moves to index 0.
    m.DeleteDisabled();
    EXPECT_EQ(m.ShopCount(), 2);
    m.DeleteShop(0);
    EXPECT_EQ(m.Shops(0).Name, QStringLiteral("c"));
    // Reading back from the database shows both deletions were stored, not just made in memory.
    m.ReloadShops();
    EXPECT_EQ(m.ShopCount(), 1);
    EXPECT_EQ(m.getShopInfo(0).Name, QStringLiteral("c"));
}

TEST_F(ShopManagerBase, DeliverByNameFindsTheShopExactly) {
    TTestManager m(spf_PDD_DDDD);
    m.LoadFromFile(Path());
    m.ShopDB()->AddShop(Shop(QStringLiteral("Shop")));
    m.ShopDB()->AddShop(Shop(QStringLiteral("店铺")));
    TDeliverInfo kd;
    kd.expnum = QStringLiteral("YT1");

    TResultInfo res;
    res.msg = QStringLiteral("untouched");
    // Neither another letter case nor a prefix of "店铺" matches, and a miss leaves res as it was.
    m.Deliver(QStringLiteral("shop"), kd, res); // other letter case: no shop
    m.Deliver(QStringLiteral("店"), kd, res);
    EXPECT_TRUE(m.Delivered.isEmpty());
    EXPECT_FALSE(res.success);
    EXPECT_EQ(res.msg, QStringLiteral("untouched"));

    m.Deliver(QStringLiteral("店铺"), kd, res);
    ASSERT_EQ(m.Delivered.size(), 1);
    // Index 1 is the second shop added, the one named "店铺".
    EXPECT_EQ(m.Delivered[0], qMakePair(1, QStringLiteral("YT1")));
    EXPECT_TRUE(res.success);
}

// A shop is found by its exact name and read in one step; a name no shop
// has says so in the seller's words.
TEST_F(ShopManagerBase, ShopFoundByNameIsReadWhole) {
    TTestManager m(spf_PDD_DDDD);
    m.LoadFromFile(Path());
    TShopInfo a = Shop(QStringLiteral("店铺A"));
    a.refAddr = QStringLiteral("江苏省 苏州市 工业园区 星湖街1号 店长 13700000001");
    m.ShopDB()->AddShop(Shop(QStringLiteral("店铺")));
    m.ShopDB()->AddShop(a);
    TShopInfo found;
    ASSERT_TRUE(m.FindShop(QStringLiteral("店铺A"), found));
    EXPECT_EQ(found.Name, QStringLiteral("店铺A"));
    EXPECT_EQ(found.refAddr, a.refAddr);
    EXPECT_EQ(m.ShopByName(QStringLiteral("店铺A")).refAddr, a.refAddr);
    // The lookup tells Latin letter case apart: "店铺a" is not "店铺A".
    EXPECT_FALSE(m.FindShop(QStringLiteral("店铺a"), found));
    try {
        m.ShopByName(QStringLiteral("别的店"));
        ADD_FAILURE() << "no shop has that name";
    } catch (const std::out_of_range& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("店铺“别的店”不在店铺列表中，请先登录店铺"));
    }
}

TEST_F(ShopManagerBase, EventsCarryTheManager) {
    TTestManager m(spf_PDD_DDDD);
    // With OnShopLogin unset the call must not fail.
    m.doOnLogined(); // no handler: nothing happens
    TObject* sender = nullptr;
    m.OnShopLogin = [&](TObject* s) { sender = s; };
    m.doOnLogined();
    EXPECT_EQ(sender, &m);
    m.BeginDeliver();
    m.EndDeliver();
}

// Both the order-printing and the shipping-assistant managers store in
// "pdd_dddd": each lists the shops the other signed in.
TEST_F(ShopManagerBase, ManagersSharingATableListTheSameShops) {
    TTestManager duoduo(spf_PDD_DDDD);
    TTestManager taobao(spf_PDD_DDDD);
    TTestManager main(spf_PDD_MAIN);
    for (TTestManager* m : {&duoduo, &taobao, &main})
        m->LoadFromFile(Path());
    duoduo.ShopDB()->AddShop(Shop(QStringLiteral("拼多多")));
    taobao.ShopDB()->AddShop(Shop(QStringLiteral("淘宝")));
    // Reloading lists both shops in the order they were added, so taobao's shop sits at index 1.
    duoduo.ReloadShops();
    ASSERT_EQ(duoduo.ShopCount(), 2);
    EXPECT_EQ(duoduo.Shops(1).Name, QStringLiteral("淘宝"));
    taobao.ReloadShops();
    EXPECT_EQ(taobao.GetShopIndexByName(QStringLiteral("拼多多")), 0);
    EXPECT_EQ(taobao.GetShopIndexByName(QStringLiteral("淘宝")), 1);
    main.ReloadShops();
    // The "pdd_main" table stays empty, since no shop was added under that platform.
    EXPECT_EQ(main.ShopCount(), 0);
}
