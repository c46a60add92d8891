// The login dialog and the domain dialog.
#include "test_util.h"
#include "dialogs.h"
#include "login_window.h"
#include "domain_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Runs Fill on the next modal dialog of type D once it is up.
template <class D> void OnNextDialog(std::function<void(D*)> Fill) {
    // The timer is created before the dialog opens and polls every 5 ms, so it fires from inside
    // the dialog's own modal event loop while the caller is blocked in it.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, Fill] {
        // The cast fails while no modal widget is up or another dialog type is on top, and polling
        // then goes on.
        if (auto* d = qobject_cast<D*>(QApplication::activeModalWidget())) {
            // Stopping before Fill means a modal dialog opened by Fill itself, such as a nested
            // domain dialog, cannot fire this callback again; deleteLater defers the delete
            // because the timer is still inside its own timeout.
            timer->stop();
            timer->deleteLater();
            Fill(d);
        }
    });
    timer->start();
}

TEST(DomainDialog, AnswerIsTrimmedLowerCaseWithoutScheme) {
    struct Case {
        QString typed;
        bool box;
        QString domain;
        bool https;
    };
    for (const Case& c :
         {Case{QStringLiteral("  HTTPS://Lp.Example.COM:8443/api/x  "), false,
               QStringLiteral("lp.example.com:8443/api/x"), true},
          Case{QStringLiteral("lp.example.com"), false, QStringLiteral("lp.example.com"), false},
          Case{QStringLiteral("http://lp.example.com"), true, QStringLiteral("lp.example.com"),
               true}}) {
        QString d;
        bool h = false;
        ReadDomainAnswer(c.typed, c.box, d, h);
        EXPECT_EQ(d, c.domain);
        EXPECT_EQ(h, c.https) << c.typed.toStdString();
    }
}

// The callback runs inside the modal loop of ShowLoginDialog, so every check in it is done before
// that call returns.
TEST(LoginDialog, OpensAsTheParametersSayAndReturnsTheChoice) {
    TLoginParam p;
    p.domain = QStringLiteral("lp.example.com");
    p.user = QStringLiteral("kept");
    p.pass = QStringLiteral("secret");
    p.remember = false;
    p.showMain = true;
    p.qqlogin = true;
    p.spplatform = spf_TB_KDZS;
    p.msg = QStringLiteral("登录失败，请检测用户名及密码");
    OnNextDialog<Tfrm_LipinLogin>([](Tfrm_LipinLogin* d) {
        // The taobao platform parameter yields three platform buttons. The third one switches to
        // the PDD main platform and changes the subscription label.
        EXPECT_EQ(d->platItems.size(), 3);
        EXPECT_TRUE(d->ed_userName->text().isEmpty()); // not remembered
        EXPECT_TRUE(d->btn_qqlogin->isVisible());
        EXPECT_TRUE(d->Image1->isVisible());
        EXPECT_EQ(d->Label1->text(), QStringLiteral("需要订阅“快递助手”"));
        EXPECT_EQ(d->lb_tip->text(), QStringLiteral("登录失败，请检测用户名及密码"));
        // With empty fields the login button leaves the dialog open. The single blanks typed later
        // are accepted as given.
        d->btn_login->click(); // empty: stays open
        EXPECT_TRUE(d->isVisible());
        d->platItems[2]->click();
        EXPECT_EQ(d->Label1->text(), QStringLiteral("官方接口，无需订阅"));
        d->ed_userName->setText(QStringLiteral(" "));
        d->ed_password->setText(QStringLiteral(" "));
        d->cb_remember->setChecked(true);
        d->btn_login->click();
    });
    ASSERT_TRUE(ShowLoginDialog(p));
    EXPECT_FALSE(p.qqlogin);
    EXPECT_EQ(p.spplatform, spf_PDD_MAIN);
    EXPECT_EQ(p.user, QStringLiteral(" "));
    EXPECT_EQ(p.pass, QStringLiteral(" "));
    EXPECT_TRUE(p.remember);
    EXPECT_EQ(p.domain, QStringLiteral("lp.example.com"));
}

// The domain dialog's answers are recorded rather than shown, so the rejected host's message can
// be checked at the end.
TEST(LoginDialog, DomainChangeKeepsOnlyAValidHost) {
    TDialogs::SetAnswering(true);
    TLoginParam p;
    p.domain = QStringLiteral("old.example.com");
    p.remember = true;
    p.user = QStringLiteral("u");
    p.pass = QStringLiteral("p");
    OnNextDialog<Tfrm_LipinLogin>([](Tfrm_LipinLogin* login) {
        EXPECT_EQ(login->platItems.size(), 2);
        EXPECT_EQ(login->ed_userName->text(), QStringLiteral("u"));
        // This is armed before the button click, because the click blocks in the domain dialog.
        OnNextDialog<Tdlgdomain>([](Tdlgdomain* d) {
            EXPECT_EQ(d->Ed_domain->text(), QStringLiteral("old.example.com"));
            EXPECT_FALSE(d->cb_https->isChecked());
            // A host without a dot is refused with a message, and the label keeps the old domain.
            d->Ed_domain->setText(QStringLiteral("nodot"));
            d->btn_ok->click();
        });
        login->btn_domain->click();
        EXPECT_EQ(login->lb_domain->text(), QStringLiteral("old.example.com"));
        OnNextDialog<Tdlgdomain>([](Tdlgdomain* d) {
            // Unlike ReadDomainAnswer, the login dialog keeps only host and port here, dropping
            // the path.
            d->Ed_domain->setText(QStringLiteral(" HTTPS://New.Example.com:8080/path "));
            d->btn_ok->click();
        });
        login->btn_domain->click();
        EXPECT_EQ(login->lb_domain->text(), QStringLiteral("new.example.com:8080"));
        EXPECT_TRUE(login->DomainHttps());
        login->btn_login->click();
    });
    ASSERT_TRUE(ShowLoginDialog(p));
    EXPECT_EQ(p.domain, QStringLiteral("new.example.com:8080"));
    EXPECT_EQ(TDialogs::Shown(), QStringList{QStringLiteral("输入网址有误")});
    TDialogs::SetAnswering(false);
}

// The QQ button accepts the dialog with qqlogin left set and passes the dialog itself to
// FOnQQLogin.
TEST(LoginDialog, QQButtonClosesWithOkAndNamesTheDialogAsSender) {
    TLoginParam p;
    p.qqlogin = true;
    TObject* sender = nullptr;
    TObject* dialog = nullptr;
    OnNextDialog<Tfrm_LipinLogin>([&](Tfrm_LipinLogin* d) {
        dialog = d;
        d->FOnQQLogin = [&](TObject* s) { sender = s; };
        d->btn_qqlogin->click();
    });
    ASSERT_TRUE(ShowLoginDialog(p));
    EXPECT_TRUE(p.qqlogin);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(sender, dialog);
}

// A rejected dialog returns false, clears qqlogin and leaves the user name as it was.
TEST(LoginDialog, CloseWithoutOkReturnsFalse) {
    TLoginParam p;
    p.qqlogin = true;
    p.user = QStringLiteral("x");
    OnNextDialog<Tfrm_LipinLogin>([](Tfrm_LipinLogin* d) { d->reject(); });
    EXPECT_FALSE(ShowLoginDialog(p));
    EXPECT_FALSE(p.qqlogin);
    EXPECT_EQ(p.user, QStringLiteral("x"));
}

} // namespace
