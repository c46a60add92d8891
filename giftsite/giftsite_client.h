// The gift-site client: signs in to the seller's account, reads the sender
// addresses, the parcel products of the chosen platform and the balance, and
// buys one parcel per order, answering with courier and tracking number.
#pragma once

#include "account_settings.h"

#include <memory>
#include <stdexcept>

class TNetHTTPClient;

// "登录出错！": the login request itself failed.
class ELoginError : public std::runtime_error {
  public:
    ELoginError();
};

class TLipinWeb_Q42 : public TUserManagerBase {
  public:
    explicit TLipinWeb_Q42(const QString& SettingsFile = {});
    ~TLipinWeb_Q42() override;

  protected:
    QString GetAddrText() override { return FHtml; }
    void ParseAddrText(const QString& Text, QList<TAddrInfo>& List) override;
    QString GetStoreText() override { return {}; }
    void ParseStoreText(const QString&, QList<TStoreInfo>&) override {}
    QString GetGoodsText() override;
    void ParseGoodsText(const QString& Text, QList<TGoodsinfo>& List) override;

  public:
    int GetAddrCount() const override { return static_cast<int>(FAddrlist.size()); }
    TAddrInfo GetAddrList(int Index) const override;
    int GetStoreCount() const override { return 0; }
    TStoreInfo GetStoreList(int) const override { return {}; }
    int GetGoodsCount() const override { return static_cast<int>(FGoodsList.size()); }
    TGoodsinfo GetGoodsList(int Index) const override;

    // Raises ELoginError when the request fails; a refused login only leaves
    // Logined() false.
    void Login(const QString& Ausr, const QString& Apwd, const QString& Acode) override;
    void getExpressListByID(int id) override;
    void getStorelistByID(int id) override;
    void getGoodsListByID(int) override {}
    bool getBuyResultByOrder(const QString&, TResultInfo&) override { return false; }
    int ApendAddr(const TAddrInfo&) override { return 0; }
    QString getBalance() override;

    // Buys one parcel: si is the sender; bi the order number, receiver and
    // product. Never raises: failures come back as res.msg. The purchase is
    // sent once; when it left but no readable answer came back, res.msg
    // says that the outcome is unknown ("网络故障（购买结果未知，…）"); plain
    // "网络故障" when it never reached the site.
    void ApiBuy(const TBuyInfo& bi, const TAddrInfo& si, TResultInfo& res);
    // Whether a purchase's result says that its outcome is unknown (the
    // parcel may have been bought).
    static bool OutcomeUnknown(const TResultInfo& res);

    // The three first fields of every request: user name, "sid" and "sign".
    static QStringList SignedFields(const QString& User, const QString& Password);
    // md5(user + md5(md5(password)) + sid), lower-case hex.
    static QString MakeSign(const QString& User, const QString& Password, const QString& Sid);

  private:
    std::unique_ptr<TNetHTTPClient> NtClient;
    QString FHtml;
    QList<TAddrInfo> FAddrlist;
    QList<TGoodsinfo> FGoodsList;
};
