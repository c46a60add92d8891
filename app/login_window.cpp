#include "login_window.h"
#include "dialogs.h"
#include "service_hosts.h"
#include "text_helpers.h"
#include "domain_dialog.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {

const QStringList KPlatformItems = {QStringLiteral("拼多多（多多打单）"),
                                    QStringLiteral("淘宝（快递助手）"),
                                    QStringLiteral("拼多多（官方）")};

// A round badge with the platform's name: the pictures of the left panel.
QPixmap Badge(const QString& Text, const QColor& Colour) {
    QPixmap pm(150, 150);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Colour);
    p.setPen(QPen(Qt::white, 4));
    p.drawEllipse(QRect(8, 8, 134, 134));
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    f.setPixelSize(26);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(pm.rect(), Qt::AlignCenter, Text);
    return pm;
}

QString ButtonStyle() {
    return QStringLiteral("QPushButton { background: rgb(32,148,239); color: white; border: none; "
                          "border-radius: 3px; }"
                          "QPushButton:hover { background: rgb(17,120,239); }"
                          "QPushButton:pressed { background: rgb(192,220,243); }"
                          "QPushButton:disabled { background: rgb(160,160,160); }");
}

} // namespace

Tfrm_LipinLogin::Tfrm_LipinLogin(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("frm_LipinLogin"));
    setWindowTitle(QStringLiteral("登录账号："));
    setFixedSize(584, 386);

    // Left: the platform menu, the picture and the hint.
    auto* left = new QWidget(this);
    left->setObjectName(QStringLiteral("pnl_left"));
    left->setGeometry(0, 0, 200, 386);
    left->setAutoFillBackground(true);
    left->setStyleSheet(
        QStringLiteral("#pnl_left { background: rgb(63,154,233); border: 1px solid grey; "
                       "border-left: none; }"));
    platMenu = new QWidget(left);
    platMenu->setObjectName(QStringLiteral("platMenu"));
    platMenu->setGeometry(0, 0, 200, 192);
    platMenu->setStyleSheet(QStringLiteral(
        "#platMenu { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 white, stop:1 "
        "rgb(166,202,240)); }"
        "QLabel { background: rgb(234,255,235); font-weight: bold; padding-left: 6px; }"
        "QPushButton { background: rgb(166,202,240); border: none; text-align: left; padding-left: "
        "12px; }"
        "QPushButton:hover { background: rgb(255,251,240); }"
        "QPushButton:checked { background: white; }"));
    auto* menuLayout = new QVBoxLayout(platMenu);
    menuLayout->setContentsMargins(0, 0, 0, 0);
    menuLayout->setSpacing(2);
    auto* category = new QLabel(QStringLiteral("选择平台："), platMenu);
    category->setFixedHeight(40);
    menuLayout->addWidget(category);
    for (int i = 0; i < KPlatformItems.size(); ++i) {
        auto* b = new QPushButton(KPlatformItems[i], platMenu);
        b->setObjectName(QStringLiteral("platItem%1").arg(i));
        b->setCheckable(true);
        b->setAutoExclusive(true);
        b->setFixedHeight(48);
        connect(b, &QPushButton::clicked, this,
                [this, i] { ChoosePlatform(static_cast<TShopPlatform>(i)); });
        menuLayout->addWidget(b);
        platItems << b;
    }
    menuLayout->addStretch();
    Image1 = new QLabel(left);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(25, 205, 150, 150);
    Image1->setPixmap(Badge(QStringLiteral("淘宝"), QColor(255, 80, 0)));
    Image1->setCursor(Qt::PointingHandCursor);
    Image2 = new QLabel(left);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(25, 205, 150, 150);
    Image2->setPixmap(Badge(QStringLiteral("拼多多"), QColor(224, 46, 36)));
    Image2->hide();
    Label1 = new QLabel(left);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(10, 358, 180, 20);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setStyleSheet(QStringLiteral("color: white; text-decoration: underline;"));
    Label1->setCursor(Qt::PointingHandCursor);
    Label1->installEventFilter(this);

    // Right: the account.
    auto* right = new QWidget(this);
    right->setObjectName(QStringLiteral("pnl_right"));
    right->setGeometry(200, 0, 384, 386);
    right->setStyleSheet(
        QStringLiteral("#pnl_right { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, "
                       "stop:0 white, stop:1 rgb(204,204,204)); border: 1px solid black; }"));
    auto* grid = new QGridLayout(right);
    grid->setContentsMargins(24, 16, 24, 12);
    grid->setVerticalSpacing(8);
    auto* title = new QLabel(QStringLiteral("登录"), right);
    QFont tf(QStringLiteral("SimHei"));
    tf.setPixelSize(27);
    title->setFont(tf);
    grid->addWidget(title, 0, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("网址："), right), 1, 0, Qt::AlignRight);
    lb_domain = new QLabel(right);
    lb_domain->setObjectName(QStringLiteral("lb_domain"));
    lb_domain->setStyleSheet(QStringLiteral("color: fuchsia;"));
    grid->addWidget(lb_domain, 1, 1);
    btn_domain = new QPushButton(QStringLiteral("修改域名"), right);
    btn_domain->setObjectName(QStringLiteral("btn_domain"));
    btn_domain->setStyleSheet(ButtonStyle());
    btn_domain->setFixedSize(70, 24);
    grid->addWidget(btn_domain, 1, 2);
    const QString editStyle =
        QStringLiteral("QLineEdit { border: 1px solid rgb(217,217,217); border-radius: 4px; "
                       "padding: 0 4px; background: white; }"
                       "QLineEdit:hover { border-color: rgb(137,137,137); }"
                       "QLineEdit:focus { border-color: rgb(0,120,215); }");
    grid->addWidget(new QLabel(QStringLiteral(" 用户名："), right), 2, 0, Qt::AlignRight);
    ed_userName = new QLineEdit(right);
    ed_userName->setObjectName(QStringLiteral("ed_userName"));
    ed_userName->setPlaceholderText(QStringLiteral("输入账号"));
    ed_userName->setFixedSize(180, 24);
    ed_userName->setStyleSheet(editStyle);
    grid->addWidget(ed_userName, 2, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("密码："), right), 3, 0, Qt::AlignRight);
    ed_password = new QLineEdit(right);
    ed_password->setObjectName(QStringLiteral("ed_password"));
    ed_password->setPlaceholderText(QStringLiteral("输入密码"));
    ed_password->setEchoMode(QLineEdit::Password);
    ed_password->setFixedSize(180, 24);
    ed_password->setStyleSheet(editStyle);
    grid->addWidget(ed_password, 3, 1, 1, 2);
    // The verification-code row stays hidden; nothing fills it.
    auto* vlabel = new QLabel(QStringLiteral("验证码："), right);
    vlabel->hide();
    ed_verify = new QLineEdit(right);
    ed_verify->setObjectName(QStringLiteral("ed_verify"));
    ed_verify->setPlaceholderText(QStringLiteral("验证码"));
    ed_verify->hide();
    cb_remember = new QCheckBox(QStringLiteral("记住账号"), right);
    cb_remember->setObjectName(QStringLiteral("cb_remember"));
    grid->addWidget(cb_remember, 4, 1, 1, 2);
    btn_login = new QPushButton(QStringLiteral("登录"), right);
    btn_login->setObjectName(QStringLiteral("btn_login"));
    btn_login->setStyleSheet(ButtonStyle());
    btn_login->setFixedSize(180, 32);
    btn_login->setDefault(true);
    grid->addWidget(btn_login, 5, 1, 1, 2);
    btn_qqlogin = new QPushButton(QStringLiteral("QQ登录"), right);
    btn_qqlogin->setObjectName(QStringLiteral("btn_qqlogin"));
    btn_qqlogin->setStyleSheet(ButtonStyle());
    btn_qqlogin->setFixedSize(180, 32);
    btn_qqlogin->hide();
    grid->addWidget(btn_qqlogin, 6, 1, 1, 2);
    auto* statement = new QLabel(
        QStringLiteral(
            "软件申明：本软件为发货辅助软件，不得用于非法用途，如产生法律纠纷与作者无关。"),
        right);
    statement->setWordWrap(true);
    grid->addWidget(statement, 7, 0, 1, 3);
    lb_tip = new QLabel(right);
    lb_tip->setObjectName(QStringLiteral("lb_tip"));
    QFont tipFont(QStringLiteral("SimHei"));
    tipFont.setPixelSize(13);
    lb_tip->setFont(tipFont);
    lb_tip->setStyleSheet(QStringLiteral("color: red;"));
    grid->addWidget(lb_tip, 8, 0, 1, 3);
    grid->setRowStretch(9, 1);

    connect(btn_login, &QPushButton::clicked, this, [this] { LoginClick(); });
    connect(btn_qqlogin, &QPushButton::clicked, this, [this] {
        FQQLogin = true;
        accept();
        if (FOnQQLogin)
            FOnQQLogin(this);
    });
    connect(btn_domain, &QPushButton::clicked, this, [this] { DomainClick(); });
}

void Tfrm_LipinLogin::HideMainPlatform() {
    if (platItems.size() > 2) {
        delete platItems.takeLast();
    }
}

void Tfrm_LipinLogin::ChoosePlatform(TShopPlatform Platform) {
    Fshopplat = Platform;
    if (Platform < platItems.size())
        platItems[Platform]->setChecked(true);
    const bool taobao = Platform == spf_TB_KDZS;
    Image1->setVisible(taobao);
    Image2->setVisible(!taobao);
    switch (Platform) {
    case spf_PDD_DDDD:
        Label1->setText(QStringLiteral("需要订阅“多多打单”"));
        break;
    case spf_TB_KDZS:
        Label1->setText(QStringLiteral("需要订阅“快递助手”"));
        break;
    case spf_PDD_MAIN:
        Label1->setText(QStringLiteral("官方接口，无需订阅"));
        break;
    }
}

void Tfrm_LipinLogin::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    // The item of the current platform is chosen as if clicked.
    ChoosePlatform(Fshopplat);
}

bool Tfrm_LipinLogin::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == Label1 && Event->type() == QEvent::MouseButtonRelease)
        HintClick();
    return QDialog::eventFilter(Watched, Event);
}

void Tfrm_LipinLogin::LoginClick() {
    FQQLogin = false;
    if (!ed_userName->text().isEmpty() && !ed_password->text().isEmpty()) {
        accept();
        return;
    }
    ed_userName->setFocus();
}

void Tfrm_LipinLogin::DomainClick() {
    QString domain = lb_domain->text();
    bool https = false;
    if (!ShowDomainDialog(domain, https, this))
        return;
    const QString host = ExtractHost(domain);
    if (host.isEmpty()) {
        TDialogs::ShowMessage(this, QStringLiteral("输入网址有误"));
        return;
    }
    FHttps = https;
    lb_domain->setText(host);
}

void Tfrm_LipinLogin::HintClick() {
    QUrl url;
    if (Fshopplat == spf_PDD_DDDD) {
        url = QUrl(ServiceOrigin(QStringLiteral("ddprint_web")) + u'/');
    } else if (Fshopplat == spf_TB_KDZS) {
        url = QUrl(ServiceOrigin(QStringLiteral("taobao_auth")) + QStringLiteral("/authorize"));
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
        q.addQueryItem(QStringLiteral("client_id"), QStringLiteral("80285135"));
        q.addQueryItem(QStringLiteral("redirect_uri"), ServiceOrigin(QStringLiteral("kdzs_route")) +
                                                           QStringLiteral("/forward.jsp"));
        url.setQuery(q);
    }
    if (url.isValid() && !url.isEmpty())
        QDesktopServices::openUrl(url);
}

bool ShowLoginDialog(TLoginParam& Param, QWidget* Parent) {
    Tfrm_LipinLogin dlg(Parent);
    dlg.lb_tip->setText(Param.msg);
    dlg.btn_qqlogin->setVisible(Param.qqlogin);
    Param.qqlogin = false;
    if (!Param.showMain)
        dlg.HideMainPlatform();
    dlg.ChoosePlatform(Param.spplatform);
    dlg.cb_remember->setChecked(Param.remember);
    if (Param.remember) {
        dlg.ed_userName->setText(Param.user);
        dlg.ed_password->setText(Param.pass);
    }
    dlg.lb_domain->setText(Param.domain);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    Param.qqlogin = dlg.QQLoginUsed();
    Param.user = dlg.ed_userName->text();
    Param.pass = dlg.ed_password->text();
    Param.vcode = dlg.ed_verify->text();
    Param.domain = dlg.lb_domain->text();
    Param.spplatform = dlg.Shopplat();
    Param.remember = dlg.cb_remember->isChecked();
    return true;
}
