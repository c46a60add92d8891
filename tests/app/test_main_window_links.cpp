// The main window's link labels, its update hooks (the check at the first
// showing, message 5025, progress, the end and the restart) and the usage
// post at every showing, against the simulated update server and
// statistics service.
#include "dialogs.h"
#include "engine_test_util.h"
#include "fake_shops.h"
#include "giftsite_client.h"
#include "giftsite_fixture.h"
#include "login_window.h"
#include "main_window.h"
#include "net_helpers.h"
#include "progress_bar.h"
#include "seller_input.h"
#include "statistics_sim.h"
#include "test_util.h"
#include "update_server_sim.h"
#include "update_window.h"
#include "usage_statistics.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QAbstractButton>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// An empty array stands for a file that cannot be opened yet, so the wait near the end of the
// install test keeps polling until the started script has created its mark file.
QByteArray ReadFile(const QString& Path) {
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test gets a fresh folder, running update and statistics simulators, and a main window built
// on that folder. Opened links and terminations are recorded by the hooks instead of taking
// effect.
class MainWindowLinks : public ::testing::Test {
  protected:
    void SetUp() override {
        // Dialogs are answered automatically and their texts recorded for TDialogs::Shown(). The
        // result-above-everything test turns this off so it can find and click the real message
        // box itself.
        TDialogs::SetAnswering(true);
        Updates.Start();
        Statistics.Start();
        // The simulators must be started before their origins are read. The override has to exist
        // before the form is built, so that the form's "update" and "tongji" requests reach the
        // simulators.
        Hosts = std::make_unique<TServicesOverride>(
            QList<QPair<QString, QString>>{{QStringLiteral("update"), Updates.Origin()},
                                           {QStringLiteral("tongji"), Statistics.Origin()}});
        // Temp is pointed into the test folder, so update downloads stay inside it and are removed
        // with it. The old value is kept so that TearDown can restore it.
        OldTemp = qgetenv("Temp");
        qputenv("Temp", QDir(Dir.path()).filePath(QStringLiteral("temp")).toUtf8());
        QDir().mkpath(QDir(Dir.path()).filePath(QStringLiteral("temp")));
        // The form is built only now, after the host override and Temp are in place.
        Form = std::make_unique<TForm1>(Dir.path());
        Form->OnTerminate = [this] { ++Terminations; };
        Form->OpenUrl = [this](const QString& Url) { Opened << Url; };
        // The program in the test's folder: a script that says it started.
        QFile p(Form->ProgramFile);
        // The program file starts as a shell script so that it can be executed.
        EXPECT_TRUE(p.open(QIODevice::WriteOnly));
        p.write("#!/bin/sh\necho old\n");
        p.close();
        // The owner execute bit is added to the existing permissions.
        QFile::setPermissions(Form->ProgramFile,
                              QFile::permissions(Form->ProgramFile) | QFile::ExeOwner);
        // The archive carries one regular file with mode 755. When run, it changes into its own
        // folder and writes started.txt there, which the install test waits for.
        Updates.SetArchive(TSimUpdateServer::MakeZip(
            {{QStringLiteral("dravik"),
              "#!/bin/sh\ncd \"$(dirname \"$0\")\" && echo started > started.txt\n", 0100755}}));
    }
    // The form is destroyed first, while Temp still points into the test folder and dialogs are
    // still answered. Only after that is the environment restored.
    void TearDown() override {
        Form.reset();
        qputenv("Temp", OldTemp);
        TDialogs::SetAnswering(false);
    }
    // Press and release at (5, 5) are sent straight to the label, so the click is handled
    // synchronously and needs no exposed window.
    void Click(QLabel* Label) {
        const QPointF at(5, 5);
        QMouseEvent press(QEvent::MouseButtonPress, at, Label->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, Label->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Label, &press);
        QCoreApplication::sendEvent(Label, &release);
    }
    // This returns null until the form has created its update window, which is why the tests check
    // it before calling isVisible().
    Tfrm_Update* UpdateWindow() { return Form->findChild<Tfrm_Update*>(); }

    // Declared first, so it is destroyed last, after the form and the simulators.
    QTemporaryDir Dir;
    TSimUpdateServer Updates;
    TSimStatistics Statistics;
    std::unique_ptr<TServicesOverride> Hosts;
    QByteArray OldTemp;
    std::unique_ptr<TForm1> Form;
    QStringList Opened;
    int Terminations = 0;
};

// Eight labels sit underlined in the bottom group, and the last three have no caption. The link's
// host follows the gift-site domain, and its scheme changes to https once SetHttps(true) is
// called.
TEST_F(MainWindowLinks, LabelsOpenTheGiftSitePages) {
    const QStringList captions = {QStringLiteral("网站首页"),
                                  QStringLiteral("会员中心"),
                                  QStringLiteral("购买流量"),
                                  QStringLiteral("账号充值"),
                                  QStringLiteral("已买单号"),
                                  QString(),
                                  QString(),
                                  QString()};
    // Index i maps to lb_url_1 through lb_url_8.
    for (int i = 0; i < 8; ++i) {
        auto* l = Form->findChild<QLabel*>(QStringLiteral("lb_url_%1").arg(i + 1));
        ASSERT_TRUE(l) << i;
        EXPECT_EQ(l->text(), captions[i]);
        EXPECT_EQ(l->parentWidget(), Form->gp_Bottom);
        EXPECT_TRUE(l->font().underline());
    }
    Form->LipinManage()->SetDomain(QStringLiteral("gift.example.cn"));
    Click(Form->lb_url_1);
    Form->LipinManage()->SetHttps(true);
    Click(Form->lb_url_2);
    // Because nothing is opened for this label, Opened ends up holding exactly two links.
    Click(Form->lb_url_7); // an empty column leads nowhere
    EXPECT_EQ(Opened,
              (QStringList{QStringLiteral("http://gift.example.cn/"),
                           QStringLiteral("https://gift.example.cn/user/mcenter/index.html")}));
}

TEST_F(MainWindowLinks, EqualVersionIsNotOffered) {
    Updates.SetVersion(QStringLiteral("2020-12-13"));
    Form->StartAppUpdateCheck();
    ASSERT_TRUE(WaitFor([&] { return !Updates.RequestsTo("/update/newupdate.xml").isEmpty(); }));
    // The condition is never true, so this is a fixed 300 ms pause that gives a late reaction the
    // chance to appear.
    WaitFor([] { return false; }, 300);
    EXPECT_FALSE(Form->AppUpdater());
    EXPECT_TRUE(Form->StatusText().isEmpty());
    EXPECT_EQ(Updates.ArchiveDownloads(), 0);
}

TEST_F(MainWindowLinks, ProgressShowsTheUpdateWindowFromFivePercent) {
    // A refused login makes the form call OnTerminate. Here the hook only counts the call, so the
    // window stays shown for the progress checks.
    Form->LoginDialog = [](TLoginParam&) { return false; };
    Form->show();
    WaitFor([&] { return Terminations > 0; }, 2000);
    ASSERT_TRUE(Form->isVisible());
    // Progress values 0 and 4 stay below the threshold: the main window stays up and no update
    // window is visible.
    for (int p : {0, 4}) {
        Form->doUpdateProgress(nullptr, p);
        EXPECT_TRUE(Form->isVisible());
        EXPECT_FALSE(UpdateWindow() && UpdateWindow()->isVisible());
    }
    Form->doUpdateProgress(nullptr, 5);
    ASSERT_TRUE(UpdateWindow());
    EXPECT_FALSE(Form->isVisible());
    EXPECT_TRUE(UpdateWindow()->isVisible());
    Form->doUpdateProgress(nullptr, 42);
    EXPECT_EQ(UpdateWindow()->OstrelImgProgressbar1->Position(), 42);
    // To look at.
    UpdateWindow()->grab().save(ShotPath(QStringLiteral("update_window.png")));
    Form->grab().save(ShotPath(QStringLiteral("main_window_links.png")));

    // A failed update: its text, and the main window comes back.
    Form->doAppUpdateDone(nullptr, {false, QStringLiteral("下载文件失败")});
    EXPECT_EQ(TDialogs::Shown(), QStringList{QStringLiteral("下载文件失败")});
    EXPECT_TRUE(Form->isVisible());
    EXPECT_FALSE(UpdateWindow()->isVisible());
}

// The update window stays on top of every window: the result of the
// update, shown while it still stands, would sit behind it at 100 %.
TEST_F(MainWindowLinks, TheUpdateResultIsShownAboveEverything) {
    struct TCase {
        TUpdateResult Result;
        bool MainWindowBack; // the old program goes on
    };
    const TCase cases[] = {
        {{false, QStringLiteral("下载文件出错, 请手动更新")}, true},
        {{true, QStringLiteral("更新成功")}, false},
    };
    // With automatic answering off, doAppUpdateDone opens a real modal box. The zero-delay timer
    // below fires inside that box's event loop, records what is visible, and then clicks the first
    // button. It rejects the box if the box is still open, so the loop always ends.
    TDialogs::SetAnswering(false);
    QStringList started;
    Form->StartProgram = [&started](const QString& File) {
        started << File;
        return true;
    };
    Form->LoginDialog = [](TLoginParam&) { return false; };
    ASSERT_TRUE(ShownActive(Form.get()));
    // The refused login from the first showing ends the program once, before the cases are run.
    ASSERT_TRUE(WaitFor([&] { return Terminations > 0; }, 5000));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Result.msg.toStdString());
        Form->show();
        // At 100 % the update window is shown, and it is above the main window.
        Form->doUpdateProgress(nullptr, 100);
        ASSERT_TRUE(UpdateWindow()->isVisible());
        QString text;
        bool active = false, updateWindowShown = true, mainWindowShown = false;
        QTimer::singleShot(0, Form.get(), [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            active = QTest::qWaitForWindowActive(box);
            text = box->text();
            updateWindowShown = UpdateWindow()->isVisible();
            mainWindowShown = Form->isVisible();
            ClickOn(box->buttons().value(0));
            if (box->isVisible())
                box->reject();
        });
        // This snapshot lets a success be checked as adding exactly one termination in its own
        // case.
        const int terminations = Terminations;
        Form->doAppUpdateDone(nullptr, c.Result);
        EXPECT_TRUE(active);
        EXPECT_EQ(text, c.Result.msg);
        EXPECT_FALSE(updateWindowShown);
        EXPECT_EQ(mainWindowShown, c.MainWindowBack);
        EXPECT_EQ(Form->isVisible(), c.MainWindowBack);
        // Only a success starts the new program and ends this one (the
        // main window coming back is a showing of its own, which ends a
        // program that never signed in: not counted).
        EXPECT_EQ(started, c.Result.success ? QStringList{Form->ProgramFile} : QStringList());
        if (c.Result.success) {
            EXPECT_EQ(Terminations - terminations, 1);
        }
        started.clear();
    }
}

// The simulator's own version is offered as newer here. A check runs through to the success
// dialog, with one archive download and one termination, and the archive's script is actually
// executed.
TEST_F(MainWindowLinks, NewerVersionIsDownloadedInstalledAndStarted) {
    const int before = Terminations;
    Form->StartAppUpdateCheck();
    ASSERT_TRUE(WaitFor([&] { return TDialogs::Shown().contains(QStringLiteral("更新成功")); }));
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("正在更新"));
    EXPECT_EQ(Form->StatusText(), QStringLiteral("正在下载更新文件..."));
    EXPECT_EQ(Updates.ArchiveDownloads(), 1);
    EXPECT_EQ(Terminations, before + 1);
    // The new program file was started.
    const QString mark = QDir(Dir.path()).filePath(QStringLiteral("started.txt"));
    // The shell creates the file before it writes the line: wait for the line.
    EXPECT_TRUE(WaitFor([&] { return ReadFile(mark) == "started\n"; }))
        << ReadFile(mark).toStdString();
}

// Two showings after a successful login post two usage records, but the equal-version update check
// is requested only once.
TEST_F(MainWindowLinks, ShowingAfterLoginChecksOnceAndPostsEveryTime) {
    Updates.SetVersion(QStringLiteral("2020-12-13"));
    TSimGiftSite site;
    TGiftSiteFixture::Stock(site);
    site.Start();
    auto* shops = new TFakeShops;
    Form->ShopFactory = [shops](TShopPlatform, QString&) {
        return std::unique_ptr<TShopManagerBase>(shops);
    };
    Form->LoginDialog = [&site](TLoginParam& p) {
        p.domain = site.Domain();
        p.user = QStringLiteral("seller");
        p.pass = QStringLiteral("pw123");
        return true;
    };
    Form->BackgroundWork = true;
    Form->FormShow();
    Form->FormShow();
    ASSERT_TRUE(WaitFor([&] { return Statistics.Records().size() == 2; }))
        << Statistics.LastRefusal().toStdString();
    // This extra pause lets a late second update request show up in the count.
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(Updates.RequestsTo("/update/newupdate.xml").size(), 1);
    const TSimUsageRecord r = Statistics.Records()[0];
    EXPECT_EQ(r.appname, QStringLiteral("Halvane"));
    EXPECT_EQ(r.appkey, QStringLiteral("HALVANE.Q42K"));
    // The machine code is derived from the MAC address with UsageMachineCode.
    EXPECT_EQ(r.code, UsageMachineCode(GetMacAddress()));
}

} // namespace
