// The main window's road with the purchase ledger: purchases remembered
// across windows, a file that cannot be used or refuses writes, outcomes
// nobody knows and another copy's purchases.
#include "main_window_fixture.h"
#include "earlier_ledger.h"
#include "engine_test_util.h"
#include "ledger_faults.h"
#include "purchase_ledger.h"
#include "seller_input.h"
#include "sqlite_base.h"

#include <QFile>
#include <QEventLoop>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

namespace {

// From now on the ledger's file takes an order's claim and nothing after it,
// as a disk that fills up right after a purchase left: the purchase cannot
// be recorded, and its claim can be neither settled nor withdrawn.
void RefuseWritesAfterClaims(const QString& File) {
    TOstrelSqlite db;
    db.SetDBFileName(File);
    const QString refuse = QStringLiteral("create trigger %1 before %2 on %3 begin "
                                          "select raise(fail, 'database or disk is full'); end");
    db.DoSql(refuse.arg(QStringLiteral("refuse_record"), QStringLiteral("insert"),
                        QStringLiteral("purchases")));
    db.DoSql(refuse.arg(QStringLiteral("refuse_settle"), QStringLiteral("update"),
                        QStringLiteral("unknown_purchases")));
    db.DoSql(refuse.arg(QStringLiteral("refuse_withdraw"), QStringLiteral("delete"),
                        QStringLiteral("unknown_purchases")));
    db.DoSql(refuse.arg(QStringLiteral("refuse_untie"), QStringLiteral("delete"),
                        QStringLiteral("order_numbers")));
}

// The seller made room: the file takes everything again.
void TakeWritesAgain(const QString& File) {
    TOstrelSqlite db;
    db.SetDBFileName(File);
    for (const char* t : {"refuse_record", "refuse_settle", "refuse_withdraw", "refuse_untie"})
        db.DoSql(QStringLiteral("drop trigger if exists ") + QString::fromLatin1(t));
}

TEST_F(MainWindow, PurchaseLedgerOutlivesTheWindow) {
    SignInAndFetch();
    ASSERT_EQ(Form->Lv_orderlist->topLevelItemCount(), 3);
    Shops->DeliverAnswer[QStringLiteral("201212-02")] = QStringLiteral("发货失败");
    Form->Lv_orderlist->topLevelItem(1)->setCheckState(0, Qt::Checked);
    Form->btn_onekeysendClick();
    ASSERT_EQ(Cell(1, ordcol::Status), QStringLiteral("发货失败"));
    ASSERT_EQ(Site.Purchases().size(), 1);
    const QString number = Site.Purchases()[0].TrackingNo;
    ASSERT_FALSE(number.isEmpty());

    NewWindow();
    Tips.clear();
    SignInAndFetch();
    ASSERT_EQ(Form->Lv_orderlist->topLevelItemCount(), 3);
    EXPECT_EQ(Cell(1, ordcol::Status), QStringLiteral("购买成功"));
    EXPECT_EQ(Cell(1, ordcol::Courier), QStringLiteral("圆通快递"));
    EXPECT_EQ(Cell(1, ordcol::TrackingNo), number);
    EXPECT_TRUE(Cell(0, ordcol::Status).isEmpty());
    Form->Lv_orderlist->topLevelItem(1)->setCheckState(0, Qt::Checked);
    Form->btn_onekeysendClick();
    EXPECT_EQ(Form->StatusText(), QStringLiteral("发货已完成..."));
    EXPECT_EQ(Site.Purchases().size(), 1);
    EXPECT_EQ(Site.PurchaseCount(QStringLiteral("201212-02")), 1);
    ASSERT_EQ(Shops->Deliveries.size(), 1);
    EXPECT_EQ(Shops->Deliveries[0].Info.ordersn, QStringLiteral("201212-02"));
    EXPECT_EQ(Shops->Deliveries[0].Info.expname, QStringLiteral("圆通快递"));
    EXPECT_EQ(Shops->Deliveries[0].Info.expnum, number);
    EXPECT_EQ(Cell(1, ordcol::Status), QStringLiteral("发货成功"));
}

// A damaged ledger file is said once in the status bar. A run then buys
// nothing, since no purchase could be remembered: it stops at once, and the
// status bar and a box name the cause in the same words. The file is left
// as it was, and tried again at each press: once it is mended (here: moved
// away), the next press buys.
TEST_F(MainWindow, DamagedPurchaseLedgerStopsTheRunUntilItIsMended) {
    const QString file = QDir(Dir.path()).filePath(QStringLiteral("Purchases.db"));
    const QByteArray damaged = QByteArray("SQLite format 3\0", 16) + QByteArray(2032, '\x5A');
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(damaged);
    }
    QStringList said;
    // What the one-key button read when the run's end was said (the box
    // follows the status): the run has ended by then.
    QStringList captions;
    QObject::connect(Form->StatusBar1, &QStatusBar::messageChanged, [&](const QString& Text) {
        said << Text;
        if (Text.startsWith(QStringLiteral("发货已停止")))
            captions << Form->btn_onekeysend->text();
    });
    SignIn();
    const QString cause = QStringLiteral("购买记录文件无法使用（") +
                          QDir::toNativeSeparators(file) + QStringLiteral("：文件已损坏");
    EXPECT_EQ(said.filter(cause).size(), 1);
    Form->btn_getorderlistClick();
    ASSERT_EQ(Form->Lv_orderlist->topLevelItemCount(), 3);
    SelectAllOrders(Form->Lv_orderlist);
    for (int press = 0; press < 2; ++press) {
        SCOPED_TRACE(press);
        TDialogs::ClearShown();
        Form->btn_onekeysendClick();
        const QString status = Form->StatusText();
        EXPECT_TRUE(status.startsWith(QStringLiteral("发货已停止，购买记录无法保存：") + cause))
            << status.toStdString();
        ASSERT_EQ(TDialogs::Shown().size(), 1);
        EXPECT_TRUE(TDialogs::Shown()[0].startsWith(status)) << TDialogs::Shown()[0].toStdString();
        EXPECT_TRUE(Site.Purchases().isEmpty());
        EXPECT_TRUE(Shops->Deliveries.isEmpty());
        EXPECT_EQ(Form->btn_onekeysend->text(), QStringLiteral("一键发货"));
        EXPECT_EQ(captions, QStringList(press + 1, QStringLiteral("一键发货")));
        EXPECT_TRUE(Form->btn_getorderlist->isEnabled());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), damaged);
    }

    ASSERT_TRUE(QFile::rename(file, file + QStringLiteral(".damaged")));
    TDialogs::ClearShown();
    Form->btn_onekeysendClick();
    EXPECT_EQ(Form->StatusText(), QStringLiteral("发货已完成..."));
    EXPECT_TRUE(TDialogs::Shown().isEmpty());
    EXPECT_EQ(Site.Purchases().size(), 3);
    EXPECT_EQ(Cell(2, ordcol::Status), QStringLiteral("发货成功"));
    // And it remembers them.
    RestartAndFetch();
    EXPECT_EQ(Cell(0, ordcol::Status), QStringLiteral("购买成功"));
}

// The seller's road of a purchase that the site made but whose answer did
// not surely say so (lost; a gateway's 504; "code" 0 without a tracking
// number): the row says the outcome is unknown; pressing "一键发货" again,
// fetching again or restarting asks before the order is bought again, and
// the box's default (nothing chosen) buys nothing. Confirmed, the order is
// bought once more and delivered.
TEST_F(MainWindow, PurchaseWithAnUnknownOutcomeWaitsForTheSellersSay) {
    const QString notAgain = QStringLiteral("购买结果未知，未再次购买，请到礼品网站核对");
    const QString buy = QStringLiteral("/api/ruanjian/buy");
    const struct {
        const char* Name;
        std::function<void()> Answer;
        QString Row;
    } cases[] = {
        {"lost", [&] { Site.SetFault(buy, TSimGiftSite::TFault::LoseAnswer, {}, 1); },
         QStringLiteral("网络故障（购买结果未知，请到礼品网站核对）")},
        {"504",
         [&] {
             Site.SetAnswer(buy, TSimGiftSite::TFault::BuyThenAnswer, 504,
                            QStringLiteral("<html>Gateway Timeout</html>"), 1);
         },
         QStringLiteral("购买结果未知，请到礼品网站核对（网站回复 504）")},
        {"no tracking number",
         [&] {
             Site.SetAnswer(buy, TSimGiftSite::TFault::BuyThenAnswer, 200,
                            QStringLiteral("{\"code\":0,\"msg\":\"下单成功，单号生成中\"}"), 1);
         },
         QStringLiteral("购买结果未知，请到礼品网站核对（下单成功，单号生成中）")},
    };
    SignIn();
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString order = FetchAndTick(row);
        ASSERT_FALSE(order.isEmpty());
        c.Answer();
        Form->btn_onekeysend->click();
        EXPECT_EQ(Form->StatusText(), QStringLiteral("发货已结束，部分订单未发货"));
        EXPECT_EQ(Cell(row, ordcol::Status), c.Row);
        EXPECT_TRUE(Cell(row, ordcol::TrackingNo).isEmpty());
        ASSERT_EQ(Site.PurchaseCount(order), 1);

        const auto askedAndRefused = [&](const char* Road) {
            SCOPED_TRACE(Road);
            TDialogs::ClearShown();
            Form->btn_onekeysend->click();
            ASSERT_EQ(TDialogs::Shown().size(), 1);
            EXPECT_TRUE(
                TDialogs::Shown()[0].contains(QStringLiteral("店铺“拼多多小店” 订单 ") + order))
                << TDialogs::Shown()[0].toStdString();
            EXPECT_EQ(Cell(row, ordcol::Status), notAgain);
            EXPECT_EQ(Site.PurchaseCount(order), 1);
            EXPECT_TRUE(Shops->Deliveries.isEmpty());
        };
        askedAndRefused("pressed again");
        Form->btn_getorderlist->click();
        EXPECT_EQ(Cell(row, ordcol::Status), QStringLiteral("上次购买结果未知，请到礼品网站核对"));
        Form->Lv_orderlist->topLevelItem(row)->setCheckState(0, Qt::Checked);
        askedAndRefused("fetched again");

        RestartAndFetch();
        EXPECT_EQ(Cell(row, ordcol::Status), QStringLiteral("上次购买结果未知，请到礼品网站核对"));
        Form->Lv_orderlist->topLevelItem(row)->setCheckState(0, Qt::Checked);
        askedAndRefused("after a restart");
        ++row;
    }

    // Confirmed: the last one is bought once more and delivered.
    const QString order = Cell(2, ordcol::OrderSn);
    TDialogs::QueueAnswer(true);
    Form->btn_onekeysend->click();
    EXPECT_EQ(Form->StatusText(), QStringLiteral("发货已完成..."));
    EXPECT_EQ(Site.PurchaseCount(order), 2);
    EXPECT_EQ(Cell(2, ordcol::Status), QStringLiteral("发货成功"));
    ASSERT_EQ(Shops->Deliveries.size(), 1);
    EXPECT_EQ(Shops->Deliveries[0].Info.expnum, Site.Purchases().last().TrackingNo);
}

// Another running copy of the program is buying an order at this moment
// (its claim on the shared ledger file is fresh): this window neither asks
// about it nor buys it, and its row says so; the other orders are shipped.
TEST_F(MainWindow, OrderBeingBoughtInAnotherCopyIsLeftToIt) {
    SignInAndFetch();
    ASSERT_EQ(Form->Lv_orderlist->topLevelItemCount(), 3);
    TPurchaseLedger other;
    ASSERT_TRUE(other.Open(QDir(Dir.path()).filePath(QStringLiteral("Purchases.db"))));
    QString c, n;
    ASSERT_EQ(other.Claim(QStringLiteral("拼多多小店"), QStringLiteral("201212-02"), false, c, n),
              TPurchaseLedger::TClaim::Granted);
    SelectAllOrders(Form->Lv_orderlist);
    TDialogs::ClearShown();
    Form->btn_onekeysend->click();
    EXPECT_TRUE(TDialogs::Shown().isEmpty());
    EXPECT_EQ(Cell(1, ordcol::Status), QStringLiteral("正在另一个窗口中购买，未再次购买"));
    EXPECT_EQ(Cell(0, ordcol::Status), QStringLiteral("发货成功"));
    EXPECT_EQ(Cell(2, ordcol::Status), QStringLiteral("发货成功"));
    EXPECT_EQ(Site.PurchaseCount(QStringLiteral("201212-02")), 0);
    EXPECT_EQ(Form->StatusText(), QStringLiteral("发货已结束，部分订单未发货"));
    Form->btn_getorderlist->click();
    EXPECT_EQ(Cell(1, ordcol::Status), QStringLiteral("正在另一个窗口中购买，请稍后重新获取订单"));
}

// A ledger file as the program wrote it before it read purchase answers by
// the parcel rule: the courier and tracking number of an answer stood there
// as text whatever their kind, so a success whose "kuaidi_sn" was false
// left "false" as the number. On the seller's road (clicks through the
// window system), that order reads as an earlier purchase whose outcome is
// unknown: it is neither delivered with "false" nor bought again unless the
// seller says so; an order the file holds with a real parcel is delivered
// with it, and one it does not hold is bought.
TEST_F(MainWindow, EarlierEntryWithoutAUsableNumberIsNotShippedWithIt) {
    WriteEarlierLedger(
        QDir(Dir.path()).filePath(QStringLiteral("Purchases.db")), QStringLiteral("拼多多小店"),
        {{QStringLiteral("201212-01"), QStringLiteral("圆通快递"), QStringLiteral("false")},
         {QStringLiteral("201212-02"), QStringLiteral("圆通快递"), QStringLiteral("YT880099")}},
        QDateTime::currentSecsSinceEpoch() - 3600);
    ASSERT_TRUE(SignInActive());
    ClickOn(Form->btn_getorderlist);
    ASSERT_EQ(Form->Lv_orderlist->topLevelItemCount(), 3);
    EXPECT_EQ(Cell(0, ordcol::Status), QStringLiteral("上次购买结果未知，请到礼品网站核对"));
    EXPECT_TRUE(Cell(0, ordcol::TrackingNo).isEmpty());
    EXPECT_EQ(Cell(1, ordcol::Status), QStringLiteral("购买成功"));
    EXPECT_EQ(Cell(1, ordcol::TrackingNo), QStringLiteral("YT880099"));
    SelectAllOrders(Form->Lv_orderlist);
    TDialogs::ClearShown();
    ClickOn(Form->btn_onekeysend);
    ASSERT_TRUE(WaitFor([&] { return !Form->Running(); }, 10000));
    ASSERT_EQ(TDialogs::Shown().size(), 1);
    EXPECT_TRUE(TDialogs::Shown()[0].contains(QStringLiteral("店铺“拼多多小店” 订单 201212-01")))
        << TDialogs::Shown()[0].toStdString();
    EXPECT_EQ(Cell(0, ordcol::Status),
              QStringLiteral("购买结果未知，未再次购买，请到礼品网站核对"));
    EXPECT_EQ(Cell(1, ordcol::Status), QStringLiteral("发货成功"));
    EXPECT_EQ(Cell(2, ordcol::Status), QStringLiteral("发货成功"));
    EXPECT_EQ(Site.PurchaseCount(QStringLiteral("201212-01")), 0);
    EXPECT_EQ(Site.PurchaseCount(QStringLiteral("201212-02")), 0);
    EXPECT_EQ(Site.PurchaseCount(QStringLiteral("201212-03")), 1);
    QStringList shipped;
    for (const auto& d : Shops->Deliveries) {
        shipped << d.Info.ordersn + u'/' + d.Info.expnum;
        EXPECT_NE(d.Info.expnum, QStringLiteral("false"));
    }
    EXPECT_EQ(shipped,
              (QStringList{QStringLiteral("201212-02/YT880099"),
                           QStringLiteral("201212-03/") + Site.Purchases()[0].TrackingNo}));
}

// A purchase the ledger cannot write stops the run after its row, and a box
// says that purchases can no longer be remembered, and why. The row keeps
// its courier and number; after a restart the order is not free to buy.
TEST_F(MainWindow, PurchaseThatCannotBeRememberedStopsTheRunWithABox) {
    SignInAndFetch();
    ASSERT_EQ(Form->Lv_orderlist->topLevelItemCount(), 3);
    FailLedgerInserts(QDir(Dir.path()).filePath(QStringLiteral("Purchases.db")),
                      QStringLiteral("purchases"));
    SelectAllOrders(Form->Lv_orderlist);
    TDialogs::ClearShown();
    Form->btn_onekeysend->click();
    EXPECT_TRUE(Form->StatusText().startsWith(
        QStringLiteral("发货已停止，购买记录无法保存：购买记录文件无法使用（")))
        << Form->StatusText().toStdString();
    ASSERT_EQ(TDialogs::Shown().size(), 1);
    EXPECT_TRUE(TDialogs::Shown()[0].startsWith(Form->StatusText()))
        << TDialogs::Shown()[0].toStdString();
    ASSERT_EQ(Site.Purchases().size(), 1);
    EXPECT_EQ(Cell(0, ordcol::Status), QStringLiteral("发货成功"));
    EXPECT_EQ(Cell(0, ordcol::TrackingNo), Site.Purchases()[0].TrackingNo);
    EXPECT_TRUE(Cell(1, ordcol::Status).isEmpty());
    EXPECT_TRUE(Cell(2, ordcol::Status).isEmpty());

    RestartAndFetch();
    EXPECT_EQ(Cell(0, ordcol::Status), QStringLiteral("上次购买结果未知，请到礼品网站核对"));
}

// The ledger file goes away while the window is open: the next press buys
// nothing and says why; the press after it opens the file anew and buys.
TEST_F(MainWindow, LedgerFileThatWentAwayIsOpenedAgainAtTheNextPress) {
    SignInAndFetch();
    ASSERT_EQ(Form->Lv_orderlist->topLevelItemCount(), 3);
    const QString file = QDir(Dir.path()).filePath(QStringLiteral("Purchases.db"));
    ASSERT_TRUE(QFile::rename(file, file + QStringLiteral(".moved")));
    SelectAllOrders(Form->Lv_orderlist);
    TDialogs::ClearShown();
    Form->btn_onekeysend->click();
    EXPECT_TRUE(Form->StatusText().startsWith(QStringLiteral("发货已停止，购买记录无法保存：")))
        << Form->StatusText().toStdString();
    EXPECT_EQ(TDialogs::Shown().size(), 1);
    EXPECT_TRUE(Site.Purchases().isEmpty());

    TDialogs::ClearShown();
    Form->btn_onekeysend->click();
    EXPECT_EQ(Form->StatusText(), QStringLiteral("发货已完成..."));
    EXPECT_TRUE(TDialogs::Shown().isEmpty());
    EXPECT_EQ(Site.Purchases().size(), 3);
    EXPECT_TRUE(QFile::exists(file));
}

// The site bought an order and its parcel stands on the row, but the ledger
// refuses every write from then on, and the shop's delivery fails too. Once
// the seller made room, each next step writes the parcel the window holds
// before anything else: a press at once (the re-opened ledger knows that
// the claim still on its way is this window's own), a fetch (before it
// replaces the rows), a restart (closing the window writes it). Afterwards
// the order reads bought with the same courier and number, it is delivered
// with them, and no second parcel is bought.
TEST_F(MainWindow, ParcelTheLedgerRefusedIsWrittenAtTheNextStep) {
    const QString file = QDir(Dir.path()).filePath(QStringLiteral("Purchases.db"));
    const struct {
        const char* Name;
        std::function<void()> Step;
        bool Pressed; // the step itself delivers
    } cases[] = {
        {"a press at once", [&] { Form->btn_onekeysend->click(); }, true},
        {"a fetch", [&] { Form->btn_getorderlist->click(); }, false},
        {"a restart",
         [&] {
             Form->close();
             RestartAndFetch();
         },
         false},
    };
    SignIn();
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString order = FetchAndTick(row);
        ASSERT_FALSE(order.isEmpty());
        RefuseWritesAfterClaims(file);
        Shops->DeliverAnswer[order] = QStringLiteral("发货失败");
        TDialogs::ClearShown();
        Form->btn_onekeysend->click();
        ASSERT_TRUE(Form->StatusText().startsWith(QStringLiteral("发货已停止，购买记录无法保存：")))
            << Form->StatusText().toStdString();
        ASSERT_EQ(Site.PurchaseCount(order), 1);
        const QString number = Site.Purchases().last().TrackingNo;
        ASSERT_EQ(Cell(row, ordcol::TrackingNo), number);
        EXPECT_EQ(Cell(row, ordcol::Status), QStringLiteral("发货失败"));

        TakeWritesAgain(file);
        Shops->DeliverAnswer.remove(order);
        TDialogs::ClearShown();
        c.Step();
        EXPECT_TRUE(TDialogs::Shown().isEmpty()) << TDialogs::Shown().join(u'|').toStdString();
        if (!c.Pressed) {
            EXPECT_EQ(Cell(row, ordcol::Status), QStringLiteral("购买成功"));
            EXPECT_EQ(Cell(row, ordcol::TrackingNo), number);
            Form->Lv_orderlist->topLevelItem(row)->setCheckState(0, Qt::Checked);
            Form->btn_onekeysend->click();
        }
        EXPECT_EQ(Form->StatusText(), QStringLiteral("发货已完成..."));
        EXPECT_EQ(Cell(row, ordcol::Status), QStringLiteral("发货成功"));
        ASSERT_FALSE(Shops->Deliveries.isEmpty());
        EXPECT_EQ(Shops->Deliveries.last().Info.ordersn, order);
        EXPECT_EQ(Shops->Deliveries.last().Info.expnum, number);
        EXPECT_EQ(Site.PurchaseCount(order), 1);
        // And the file has it for good.
        RestartAndFetch();
        EXPECT_EQ(Cell(row, ordcol::Status), QStringLiteral("购买成功"));
        EXPECT_EQ(Cell(row, ordcol::TrackingNo), number);
        ++row;
    }
}

// While the file still cannot take the parcel, the window keeps it: a fetch
// or a filter that would drop its row is refused and names the order with
// its courier and number, a press buys nothing more, and closing the window
// tells the seller the order, courier and number before they are gone.
TEST_F(MainWindow, ParcelTheLedgerCannotTakeStaysOnItsRowAndIsNamedAtClosing) {
    const QString file = QDir(Dir.path()).filePath(QStringLiteral("Purchases.db"));
    SignIn();
    Form->show();
    Form->btn_getorderlist->click();
    ASSERT_EQ(Form->Lv_orderlist->topLevelItemCount(), 3);
    const QString order = Cell(0, ordcol::OrderSn);
    SelectAllOrders(Form->Lv_orderlist);
    RefuseWritesAfterClaims(file);
    Shops->DeliverAnswer[order] = QStringLiteral("发货失败");
    Form->btn_onekeysend->click();
    ASSERT_EQ(Site.Purchases().size(), 1);
    const QString parcel = QStringLiteral("店铺“拼多多小店” 订单 ") + order +
                           QStringLiteral("：圆通快递，单号 ") + Site.Purchases()[0].TrackingNo;

    const struct {
        const char* Name;
        std::function<void()> Press;
        QString Status;
        bool NamesParcel;
    } refused[] = {
        {"fetch", [&] { Form->btn_getorderlist->click(); },
         QStringLiteral("获取订单已取消，购买记录无法保存：购买记录文件无法使用（"), true},
        {"filter", [&] { Form->btn_ordfilter->click(); },
         QStringLiteral("筛选订单已取消，购买记录无法保存：购买记录文件无法使用（"), true},
        {"one-key ship", [&] { Form->btn_onekeysend->click(); },
         QStringLiteral("发货已停止，购买记录无法保存：购买记录文件无法使用（"), false},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.Name);
        TDialogs::ClearShown();
        r.Press();
        EXPECT_TRUE(Form->StatusText().startsWith(r.Status)) << Form->StatusText().toStdString();
        ASSERT_EQ(TDialogs::Shown().size(), 1);
        EXPECT_TRUE(TDialogs::Shown()[0].startsWith(Form->StatusText()));
        ASSERT_EQ(Form->Lv_orderlist->topLevelItemCount(), 3);
        EXPECT_EQ(Cell(0, ordcol::TrackingNo), Site.Purchases()[0].TrackingNo);
        EXPECT_EQ(Cell(0, ordcol::Courier), QStringLiteral("圆通快递"));
        EXPECT_EQ(Site.Purchases().size(), 1);
        if (r.NamesParcel) {
            EXPECT_TRUE(TDialogs::Shown()[0].contains(parcel))
                << TDialogs::Shown()[0].toStdString();
        }
    }

    TDialogs::ClearShown();
    Form->close();
    EXPECT_FALSE(Form->isVisible());
    ASSERT_EQ(TDialogs::Shown().size(), 1);
    EXPECT_TRUE(TDialogs::Shown()[0].contains(parcel)) << TDialogs::Shown()[0].toStdString();
}

// An update installed while a run goes and the ledger refuses writes: the
// run stops after its row, and only then is the program replaced, through
// the window's close, so the parcel the run bought (on its row only) is
// named to the seller before the program ends.
TEST_F(MainWindow, UpdateEndingTheProgramDuringARunNamesTheParcelTheLedgerRefused) {
    const QString file = QDir(Dir.path()).filePath(QStringLiteral("Purchases.db"));
    SignInAndFetch();
    Form->show();
    ASSERT_EQ(Form->Lv_orderlist->topLevelItemCount(), 3);
    const QString order = Cell(0, ordcol::OrderSn);
    SelectAllOrders(Form->Lv_orderlist);
    RefuseWritesAfterClaims(file);
    Shops->DeliverAnswer[order] = QStringLiteral("发货失败");
    // The program's event loop: ending the program ends it, and the window
    // is destroyed after it.
    QEventLoop loop;
    QStringList started;
    Form->StartProgram = [&](const QString& File) {
        started << File + (Form->Running() ? QStringLiteral(" during the run") : QString());
        return true;
    };
    Form->OnTerminate = [&] { loop.exit(0); };
    OnPause = [&](int ms) {
        if (ms == 200 && Pauses.size() == 1)
            Form->doAppUpdateDone(nullptr, {true, QStringLiteral("升级成功")});
    };
    TDialogs::ClearShown();
    QTimer::singleShot(0, Form.get(), [&] { Form->btn_onekeysend->click(); });
    loop.exec();
    ASSERT_EQ(Site.Purchases().size(), 1);
    EXPECT_EQ(started, QStringList{Form->ProgramFile});
    EXPECT_FALSE(Form->isVisible());
    const QString parcel = QStringLiteral("店铺“拼多多小店” 订单 ") + order +
                           QStringLiteral("：圆通快递，单号 ") + Site.Purchases()[0].TrackingNo;
    EXPECT_FALSE(TDialogs::Shown().filter(parcel).isEmpty())
        << TDialogs::Shown().join(u'|').toStdString();
}

} // namespace
