// The gift-site client: signs in to the seller's account, reads the sender
// addresses, the parcel products of the chosen platform and the balance, and
// buys one parcel per order, answering with courier and tracking number.
#pragma once

#include "account_settings.h"

#include <memory>
#include <stdexcept>

class TNetHTTPClient;

// What a purchase answer says of the parcel.
enum class TBuyOutcome {
    Bought,    // courier and tracking number came back
    NotBought, // the site surely did not buy: the order may be bought again
    Unknown,   // the site may have bought: never bought again without the seller's say
};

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
    // product. Never raises; the purchase is sent once and a redirect is not
    // followed. The outcome:
    // - Bought: status 200, "code" 0 (or none), and "data" with a courier
    //   and a tracking number: res.success, res.msg the courier, res.strcode
    //   the number.
    // - NotBought, only when the site surely did not buy: status 200 with a
    //   whole-number "code" other than 0 and no parcel named anywhere in
    //   the answer (res.msg its "msg", else "购买失败"), a 4xx status that
    //   names no parcel ("购买失败"), a request that never reached the site
    //   ("网络故障"), or a receiver address that could not be split, so
    //   nothing was sent ("收货地址不完整").
    // - Unknown, every other answer (a 5xx, 1xx, 3xx or other 2xx status, a
    //   body that cannot be read, a success without courier or tracking
    //   number): res.msg "购买结果未知，请到礼品网站核对", followed by
    //   "（" + the site's "msg" + "）", or "（网站回复 <status>）" for a
    //   status other than 200; and a transport failure after the request may
    //   have left: "网络故障（购买结果未知，请到礼品网站核对）".
    TBuyOutcome ApiBuy(const TBuyInfo& bi, const TAddrInfo& si, TResultInfo& res);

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
