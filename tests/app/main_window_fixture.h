// The main window on a folder of its own, signed in to the simulated gift
// site with a scripted shop manager: the fixture of the window's road tests.
#pragma once

#include "dialogs.h"
#include "event_pump.h"
#include "fake_shops.h"
#include "giftsite_fixture.h"
#include "ini_file.h"
#include "list_views.h"
#include "login_window.h"
#include "main_window.h"
#include "seller_input.h"
#include "test_util.h"

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

class MainWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        TDialogs::SetAnswering(true);
        TGiftSiteFixture::Stock(Site);
        Site.Start();
        Stored << TFakeShops::Shop(
            QStringLiteral("拼多多小店"),
            QStringLiteral("江苏省 苏州市 工业园区 星湖街1号 店长甲 13700000001"));
        NewWindow();
    }
    // A window on the program folder Dir with a scripted manager of its own
    // (the one before, if any, is destroyed first: a restart).
    void NewWindow() {
        Form.reset();
        if (!Created)
            delete Shops;
        Created = false;
        Shops = new TFakeShops;
        Shops->Orders[QStringLiteral("拼多多小店")] = {
            TFakeShops::Order(QStringLiteral("201212-01"), QStringLiteral("张三")),
            TFakeShops::Order(QStringLiteral("201212-02"), QStringLiteral("李四")),
            TFakeShops::Order(QStringLiteral("201212-03"), QStringLiteral("王五"))};
        Form = std::make_unique<TForm1>(Dir.path());
        Form->ShopFactory = [this](TShopPlatform, QString&) { return TakeShops(); };
        Form->Pause = [this](int ms) {
            Pauses << ms;
            if (OnPause)
                OnPause(ms);
            PumpMessages();
        };
        Form->OnTerminate = [this] { ++Terminations; };
    }
    void TearDown() override {
        Form.reset();
        if (!Created)
            delete Shops;
        TDialogs::SetAnswering(false);
    }

    // A login dialog that answers from a script: one password per attempt,
    // an empty text cancels.
    void ScriptLogin(const QStringList& Passwords, bool Remember = true) {
        Form->LoginDialog = [this, Passwords, Remember](TLoginParam& p) {
            Tips << p.msg;
            if (Tips.size() > Passwords.size() || Passwords[Tips.size() - 1].isEmpty())
                return false;
            p.domain = Domain.isEmpty() ? Site.Domain() : Domain;
            p.user = QStringLiteral("seller");
            p.pass = Passwords[Tips.size() - 1];
            p.remember = Remember;
            return true;
        };
    }

    QString Ini(const QString& Key) {
        return TIniFile(QDir(Dir.path()).filePath(QStringLiteral("Appset.ini")))
            .ReadString(QStringLiteral("setting"), Key, QStringLiteral("<none>"));
    }
    QString StoreFile() const { return QDir(Dir.path()).filePath(QStringLiteral("Multishops.db")); }
    // The window's manager: the scripted one; the store file in the program
    // folder then holds the shops an earlier run left (Stored).
    std::unique_ptr<TShopManagerBase> TakeShops() {
        Created = true;
        TFakeShops::Store(StoreFile(), Stored);
        return std::unique_ptr<TShopManagerBase>(Shops);
    }
    QString Cell(int Row, int Col) { return Form->Lv_orderlist->topLevelItem(Row)->text(Col); }
    // Signed in at the first showing, the orders fetched.
    void SignInAndFetch() {
        SignIn();
        Form->btn_getorderlist->click();
    }
    // Signed in at the first showing.
    void SignIn() {
        Tips.clear();
        ScriptLogin({QStringLiteral("pw123")});
        Form->FormShow();
        PumpMessages();
    }
    // Signed in at the first showing, then shown and made active for the
    // seller's input; true once it is active.
    [[nodiscard]] bool SignInActive() {
        SignIn();
        return ShownActive(Form.get());
    }
    // The same with the orders fetched before the window is shown.
    [[nodiscard]] bool SignInAndFetchActive() {
        SignInAndFetch();
        return ShownActive(Form.get());
    }
    // A fresh case of a test: the three orders under numbers they have not
    // had yet (a suffix of their own), fetched and all ticked.
    void FetchFreshAndTickAll() {
        for (TOrderInfo& o : Shops->Orders[QStringLiteral("拼多多小店")])
            o.ordersn += QStringLiteral("-%1").arg(++Fresh);
        Form->btn_getorderlist->click();
        ASSERT_EQ(Form->Lv_orderlist->topLevelItemCount(), 3);
        SelectAllOrders(Form->Lv_orderlist);
    }
    // Fetches the three orders again and ticks row Row; its order number
    // (empty when the fetch did not bring the three rows).
    QString FetchAndTick(int Row) {
        Form->btn_getorderlist->click();
        EXPECT_EQ(Form->Lv_orderlist->topLevelItemCount(), 3);
        if (Form->Lv_orderlist->topLevelItemCount() != 3)
            return {};
        Form->Lv_orderlist->topLevelItem(Row)->setCheckState(0, Qt::Checked);
        return Cell(Row, ordcol::OrderSn);
    }
    // A restart: a new window on the same folder, signed in, its orders
    // fetched.
    void RestartAndFetch() {
        NewWindow();
        SignInAndFetch();
    }

    QTemporaryDir Dir;
    TSimGiftSite Site;
    TFakeShops* Shops = nullptr;
    QList<TShopInfo> Stored;
    bool Created = false;
    std::unique_ptr<TForm1> Form;
    QStringList Tips;
    QString Domain;
    QList<int> Pauses;
    std::function<void(int)> OnPause;
    int Terminations = 0;
    int Fresh = 0; // the suffixes FetchFreshAndTickAll has given
};
