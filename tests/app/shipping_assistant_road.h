// The road fixture of the shipping-assistant platform: the simulated gift
// site and shipping assistant, shops stored beforehand with a session of the
// service, and the main window signed in on "淘宝（快递助手）".
#pragma once

#include "dialogs.h"
#include "event_pump.h"
#include "giftsite_fixture.h"
#include "list_views.h"
#include "login_window.h"
#include "main_window.h"
#include "road_wait.h"
#include "road_window.h"
#include "seller_input.h"
#include "shipping_assistant.h"
#include "shipping_assistant_sim.h"
#include "test_util.h"

#include <QDir>
#include <QHash>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

class RoadOnTheShippingAssistant : public RoadOnTheGiftSite {
  protected:
    void SetUp() override {
        RoadOnTheGiftSite::SetUp();
        kdzs.Start();
        hosts = std::make_unique<TServicesOverride>(kdzs.HostKeys());
    }
    void TearDown() override {
        form.reset();
        EXPECT_EQ(kdzs.Rejections(), QStringList());
        RoadOnTheGiftSite::TearDown();
    }
    // Two shops of one sign-in stored beforehand, with Counts waiting trades.
    void StoreShops(const QList<int>& Counts) {
        const QString cookie = kdzs.IssueSession();
        TTBShop_KDZS m;
        m.LoadFromFile(QDir(dir.path()).filePath(QStringLiteral("Multishops.db")));
        for (int s = 0; s < Counts.size(); ++s) {
            TKdzsShop shop;
            shop.TaobaoId = 6600001 + s;
            shop.Nick = QStringLiteral("淘宝%1号店").arg(s + 1);
            shop.Senders.append(
                {70 + s, QStringLiteral("浙江省"), QStringLiteral("杭州市"),
                 QStringLiteral("滨江区"), QStringLiteral("江南大道%1号").arg(s + 1),
                 QStringLiteral("店主%1").arg(s + 1), QStringLiteral("1370000000%1").arg(s)});
            kdzs.AddShop(shop);
            QList<TKdzsTrade> trades;
            for (int i = 0; i < Counts[s]; ++i)
                trades << TSimKdzs::MakeTrade(shop.TaobaoId, i,
                                              QDateTime::currentDateTime().addSecs(-60 * (i + 1)));
            kdzs.AddTrades(trades);
            TShopInfo info;
            info.ID = shop.TaobaoId;
            info.Name = shop.Nick;
            info.Cookie = cookie;
            m.ShopDB()->AddShop(info);
        }
    }
    void OpenWindow(
        TShopPlatform Platform = spf_TB_KDZS,
        std::function<std::unique_ptr<TShopManagerBase>(TShopPlatform, QString&)> Factory = {}) {
        form = std::make_unique<TForm1>(dir.path());
        if (Factory)
            form->ShopFactory = Factory;
        form->OnTerminate = [this] { ++terminations; };
        form->Pause = [](int) { PumpMessages(); };
        form->LoginDialog = [this, Platform](TLoginParam& p) {
            p.domain = gift.Domain();
            p.user = QStringLiteral("seller");
            p.pass = QStringLiteral("pw123");
            p.spplatform = Platform;
            return true;
        };
        form->FormShow();
        // Workbooks that batches leave behind go to the test's own folder.
        if (auto* tb = dynamic_cast<TTBShop_KDZS*>(form->ShopManage()))
            tb->WorkDir = QDir(dir.path()).filePath(QStringLiteral("tmp"));
    }
    QTreeWidgetItem* Row(int i) const { return form->Lv_orderlist->topLevelItem(i); }
    // Opens the window and waits for the Shops stored shops to be listed.
    void OpenListing(int Shops) {
        OpenWindow();
        ASSERT_TRUE(
            WaitUntil([&] { return form->lv_shoplist->topLevelItemCount() == Shops; }, 5000));
    }
    // Opens the window on the Shops stored shops, made active for the
    // seller's clicks.
    void OpenActive(int Shops = 1) {
        ASSERT_NO_FATAL_FAILURE(OpenListing(Shops));
        ASSERT_TRUE(ShownActive(form.get()));
    }
    // The program started again: the window destroyed and a new one opened
    // on the same folder, on the one stored shop, made active.
    void Restart() {
        form.reset();
        ASSERT_NO_FATAL_FAILURE(OpenActive());
    }
    // Opens the window on the one stored shop and fetches its Count orders.
    void OpenAndFetch(int Count) {
        ASSERT_NO_FATAL_FAILURE(OpenListing(1));
        form->btn_getorderlist->click();
        ASSERT_EQ(form->Lv_orderlist->topLevelItemCount(), Count);
    }
    // The rows by their order numbers.
    QHash<QString, const QTreeWidgetItem*> RowsByNumber() const {
        QHash<QString, const QTreeWidgetItem*> rows;
        for (int r = 0; r < form->Lv_orderlist->topLevelItemCount(); ++r)
            rows.insert(Row(r)->text(ordcol::OrderSn), Row(r));
        return rows;
    }

    TSimKdzs kdzs;
    std::unique_ptr<TServicesOverride> hosts;
    QTemporaryDir dir;
    std::unique_ptr<TForm1> form;
    int terminations = 0;
};
