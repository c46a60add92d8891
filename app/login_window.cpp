/*
 * Builds the account dialog shown at login and carries the seller's choices back through
 * ShowLoginDialog. The left panel lists the platforms as mutually exclusive checkable buttons
 * whose positions match TShopPlatform values. ChoosePlatform keeps the checked item, the picture
 * and the hint text in step with Fshopplat, and showEvent repeats the choice when the dialog
 * appears. The right panel holds the domain, user name, password and remember box. ShowLoginDialog
 * fills every field from TLoginParam and writes them back only when the dialog is accepted.
 */
#include "login_window.h"
#include "dialogs.h"
#include "service_hosts.h"
#include "text_helpers.h"
#include "domain_dialog.h"
#include "bordered_edit.h"
#include "buttons.h"
#include "panels.h"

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

// Item i is chosen as TShopPlatform value i in the click handler, so this list must follow the
// order of that enum.
const QStringList KPlatformItems = {QStringLiteral("拼多多（多多打单）"),
                                    QStringLiteral("淘宝（快递助手）"),
                                    QStringLiteral("拼多多（官方）")};

// The platform pictures of the left panel (drawn by the image generator).
QPixmap PlatformPicture(const char* Name) {
    QPixmap pm;
    // Data that does not decode as PNG leaves the pixmap null, and the label then shows no
    // picture.
    pm.loadFromData(LoadResourceBytes(QString::fromLatin1(Name)), "PNG");
    return pm;
}

// A colour button of the dialog: blue, white caption, rounded.
QPushButton* ColorButton(const QString& Name, const QString& Caption, QWidget* Parent) {
    auto* b = new TOstrelAdvIconButton(Parent);
    b->setObjectName(Name);
    b->setText(Caption);
    // The colour values are packed with red in the low byte, as the RGB comments beside them show.
    b->Colors()->SetNormal(0xEF9420);  // RGB 32,148,239
    b->Colors()->SetActive(0xEF7811);  // RGB 17,120,239
    b->Colors()->SetPushed(0xF3DCC0);  // RGB 192,220,243
    b->Colors()->SetDisable(0xA0A0A0); // RGB 160,160,160
    b->Border()->SetRoundBorder(true);
    b->Border()->Color()->SetNormal(clNone);
    b->Border()->Color()->SetActive(clNone);
    b->Border()->Color()->SetFocused(clNone);
    b->CaptionOption()->SetAlignment(taCenter);
    T4StateFonts* f = b->CaptionOption()->Fonts();
    // All four button states share one font setting, so the caption stays white in normal,
    // hovered, pressed and disabled states.
    for (TFont* font : {f->Normal(), f->Active(), f->Pushed(), f->Disable()}) {
        font->SetName(QStringLiteral("微软雅黑"));
        font->SetSize(9);
        font->SetColor(clWhite);
    }
    return b;
}

// A bordered edit of the dialog: 180 x 24, rounded, text centred.
QLineEdit* BorderedEdit(const QString& Name, const QString& Hint, QWidget* Parent) {
    auto* e = new TOstrelWin10Edit(Parent);
    e->setObjectName(Name);
    e->setPlaceholderText(Hint);
    // The fixed size keeps the grid layout from stretching the edit.
    e->setFixedSize(180, 24);
    e->Border()->SetWidth(1);
    e->Border()->SetRoundBorder(true);
    e->SetAutoVerticalCenter(true);
    e->SetTransparent(false);
    return e;
}

} // namespace

Tfrm_LipinLogin::Tfrm_LipinLogin(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("frm_LipinLogin"));
    setWindowTitle(QStringLiteral("登录账号："));
    setFixedSize(584, 386);
    setFont(MappedFont(QStringLiteral("Tahoma"), 11));

    // Left: the platform menu, the picture and the hint.
    auto* left = new TOstrelAdvPanel(this);
    left->setObjectName(QStringLiteral("pnl_left"));
    left->setGeometry(0, 0, 200, 386);
    left->GradientColors()->SetStartColor(0xE99A3F); // RGB 63,154,233
    left->GradientColors()->SetStyle(gs_NoGradient);
    left->Border()->SetColor(clGray);
    left->Border()->SetBorderLayout(bl_top | bl_right | bl_bottom);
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
        // Auto-exclusive works among sibling buttons in platMenu, so checking one unchecks the one
        // checked before. The category label takes no part in this.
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
    Image1->setPixmap(PlatformPicture("RES_PLAT_TAOBAO"));
    Image1->setCursor(Qt::PointingHandCursor);
    Image2 = new QLabel(left);
    Image2->setObjectName(QStringLiteral("Image2"));
    // Image2 sits exactly over Image1; ChoosePlatform shows one of them and hides the other.
    Image2->setGeometry(25, 205, 150, 150);
    Image2->setPixmap(PlatformPicture("RES_PLAT_PDD"));
    Image2->hide();
    Label1 = new QLabel(left);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(10, 358, 180, 20);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setStyleSheet(QStringLiteral("color: white; text-decoration: underline;"));
    Label1->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal, so this filter turns a mouse release on the hint into
    // HintClick.
    Label1->installEventFilter(this);

    // Right: the account.
    auto* right = new TOstrelAdvPanel(this);
    right->setObjectName(QStringLiteral("pnl_right"));
    right->setGeometry(200, 0, 384, 386);
    right->GradientColors()->SetStartColor(clWhite);
    right->GradientColors()->SetEndColor(0xCCCCCC);
    right->GradientColors()->SetStyle(gs_Horizontal);
    right->Border()->SetColor(clBlack);
    auto* grid = new QGridLayout(right);
    grid->setContentsMargins(24, 16, 24, 12);
    grid->setVerticalSpacing(8);
    auto* title = new QLabel(QStringLiteral("登录"), right);
    title->setFont(MappedFont(QStringLiteral("黑体"), 27));
    grid->addWidget(title, 0, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("网址："), right), 1, 0, Qt::AlignRight);
    lb_domain = new QLabel(right);
    lb_domain->setObjectName(QStringLiteral("lb_domain"));
    lb_domain->setStyleSheet(QStringLiteral("color: fuchsia;"));
    grid->addWidget(lb_domain, 1, 1);
    btn_domain = ColorButton(QStringLiteral("btn_domain"), QStringLiteral("修改域名"), right);
    btn_domain->setFixedSize(70, 24);
    grid->addWidget(btn_domain, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral(" 用户名："), right), 2, 0, Qt::AlignRight);
    ed_userName = BorderedEdit(QStringLiteral("ed_userName"), QStringLiteral("输入账号"), right);
    grid->addWidget(ed_userName, 2, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("密码："), right), 3, 0, Qt::AlignRight);
    ed_password = BorderedEdit(QStringLiteral("ed_password"), QStringLiteral("输入密码"), right);
    ed_password->setEchoMode(QLineEdit::Password);
    grid->addWidget(ed_password, 3, 1, 1, 2);
    // The verification-code row stays hidden; nothing fills it.
    auto* vlabel = new QLabel(QStringLiteral("验证码："), right);
    vlabel->hide();
    ed_verify = BorderedEdit(QStringLiteral("ed_verify"), QStringLiteral("验证码"), right);
    ed_verify->hide();
    cb_remember = new QCheckBox(QStringLiteral("记住账号"), right);
    cb_remember->setObjectName(QStringLiteral("cb_remember"));
    grid->addWidget(cb_remember, 4, 1, 1, 2);
    btn_login = ColorButton(QStringLiteral("btn_login"), QStringLiteral("登录"), right);
    btn_login->setFixedSize(180, 32);
    btn_login->setDefault(true);
    grid->addWidget(btn_login, 5, 1, 1, 2);
    btn_qqlogin = ColorButton(QStringLiteral("btn_qqlogin"), QStringLiteral("QQ登录"), right);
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
    lb_tip->setFont(MappedFont(QStringLiteral("黑体"), 13));
    lb_tip->setStyleSheet(QStringLiteral("color: red;"));
    grid->addWidget(lb_tip, 8, 0, 1, 3);
    grid->setRowStretch(9, 1);

    connect(btn_login, &QPushButton::clicked, this, [this] { LoginClick(); });
    connect(btn_qqlogin, &QPushButton::clicked, this, [this] {
        // accept() runs before the QQ handler, so by the time that handler runs FQQLogin is set
        // and the dialog's result is Accepted.
        FQQLogin = true;
        accept();
        if (FOnQQLogin)
            FOnQQLogin(this);
    });
    connect(btn_domain, &QPushButton::clicked, this, [this] { DomainClick(); });
}

void Tfrm_LipinLogin::HideMainPlatform() {
    // Removes only the third item, 拼多多（官方）, and only while all three items are present, so a
    // second call does nothing.
    if (platItems.size() > 2) {
        delete platItems.takeLast();
    }
}

void Tfrm_LipinLogin::ChoosePlatform(TShopPlatform Platform) {
    Fshopplat = Platform;
    // After HideMainPlatform, choosing spf_PDD_MAIN still sets Fshopplat and the hint, but no
    // button is checked.
    if (Platform < platItems.size())
        platItems[Platform]->setChecked(true);
    // Every platform except spf_TB_KDZS shows the Pinduoduo picture.
    const bool taobao = Platform == spf_TB_KDZS;
    Image1->setVisible(taobao);
    Image2->setVisible(!taobao);
    // The switch has no default, so a value it does not list leaves the hint text as it was.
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
    // The event is still passed on, so the label handles the release as usual.
    return QDialog::eventFilter(Watched, Event);
}

void Tfrm_LipinLogin::LoginClick() {
    // Clearing the flag here makes an accept through this button report QQLoginUsed as false.
    FQQLogin = false;
    // If either field is empty the dialog stays open and focus goes to the user name, even when
    // only the password is missing.
    if (!ed_userName->text().isEmpty() && !ed_password->text().isEmpty()) {
        accept();
        return;
    }
    ed_userName->setFocus();
}

void Tfrm_LipinLogin::DomainClick() {
    QString domain = lb_domain->text();
    // https starts false each time, so the domain dialog's box opens unticked. FHttps changes only
    // on OK with a usable host.
    bool https = false;
    if (!ShowDomainDialog(domain, https, this))
        return;
    const QString host = ExtractHost(domain);
    // If ExtractHost yields an empty host, the label and FHttps keep their old values.
    if (host.isEmpty()) {
        TDialogs::ShowMessage(this, QStringLiteral("输入网址有误"));
        return;
    }
    FHttps = https;
    lb_domain->setText(host);
}

void Tfrm_LipinLogin::HintClick() {
    QUrl url;
    // Only the two subscription platforms get a page. For spf_PDD_MAIN the URL stays empty, so
    // nothing opens.
    if (Fshopplat == spf_PDD_DDDD) {
        url = QUrl(ServiceOrigin(QStringLiteral("ddprint_web")) + u'/');
    } else if (Fshopplat == spf_TB_KDZS) {
        url = QUrl(ServiceOrigin(QStringLiteral("taobao_auth")) + QStringLiteral("/authorize"));
        // The query asks for an authorization code and names the kdzs_route service's forward.jsp
        // as the redirect.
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
    // The QQ button is shown only when the caller asks for it. Param.qqlogin is reset afterwards,
    // so a cancelled dialog reports no QQ login.
    Param.qqlogin = false;
    if (!Param.showMain)
        dlg.HideMainPlatform();
    dlg.ChoosePlatform(Param.spplatform);
    dlg.cb_remember->setChecked(Param.remember);
    // Saved credentials are filled in only when remember is set. Even so, user and pass are
    // overwritten on OK.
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
    // Nothing fills the hidden verification edit, so vcode receives its empty text.
    Param.vcode = dlg.ed_verify->text();
    // The domain comes back as the label's text: the host set by DomainClick, or else the value
    // passed in.
    Param.domain = dlg.lb_domain->text();
    Param.spplatform = dlg.Shopplat();
    Param.remember = dlg.cb_remember->isChecked();
    return true;
}
