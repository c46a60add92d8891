// The gift-site login dialog: shop platform, user name, password, "记住账号"
// and the site's domain. It does not talk to the network; the caller signs
// in with what it returns.
#pragma once

#include "shared_types.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

struct TLoginParam {
    QString domain;
    QString user;
    QString pass;
    QString vcode;
    bool remember = false;
    bool qqlogin = false;
    bool showMain = false;
    TShopPlatform spplatform = spf_PDD_DDDD;
    QString msg; // tip line in red
};

// A TObject as well: it is the sender of its own FOnQQLogin event.
class Tfrm_LipinLogin : public QDialog, public TObject {
    Q_OBJECT

  public:
    explicit Tfrm_LipinLogin(QWidget* Parent = nullptr);

    // Removes the third platform item ("拼多多（官方）").
    void HideMainPlatform();
    // The platform item's choice: platform, picture and hint.
    void ChoosePlatform(TShopPlatform Platform);
    TShopPlatform Shopplat() const { return Fshopplat; }
    bool QQLoginUsed() const { return FQQLogin; }
    bool DomainHttps() const { return FHttps; }

    QList<QPushButton*> platItems; // the items of platMenu, in order
    QLabel* Image1;                // the Taobao picture
    QLabel* Image2;                // the Pinduoduo picture
    QLabel* Label1;                // the hint
    QLabel* lb_domain;
    QPushButton* btn_domain;
    QLineEdit* ed_userName;
    QLineEdit* ed_password;
    QLineEdit* ed_verify;
    QCheckBox* cb_remember;
    QPushButton* btn_login;
    QPushButton* btn_qqlogin;
    QLabel* lb_tip;

    TNotifyEvent FOnQQLogin;

  protected:
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

  private:
    void LoginClick();
    void DomainClick();
    void HintClick();

    TShopPlatform Fshopplat = spf_PDD_DDDD;
    bool FHttps = false;
    bool FQQLogin = false;
    QWidget* platMenu;
};

// Shows the dialog modally; true on OK with the out fields written.
bool ShowLoginDialog(TLoginParam& Param, QWidget* Parent = nullptr);
