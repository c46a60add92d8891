// The gift-site account manager: the seller's account, stored defaults,
// sign-in state and events; loads and saves Appset.ini in the program folder.
#pragma once

#include "shared_types.h"

#include <QString>

// Abstract base of a site client. Subclasses supply the fetching and parsing of addresses, stores,
// goods and express lists, plus the login and purchase calls; this class holds the persisted
// settings and the sign-in flag.
class TUserManagerBase : public TObject {
  public:
    // Reads Appset.ini from SettingsFile, or from the program folder when
    // empty (tests give their own path).
    explicit TUserManagerBase(const QString& SettingsFile = {});
    // Saves the settings.
    ~TUserManagerBase() override;

    // The four groups: answer text, parser, count, item at an index.
  protected:
    // Each group pairs a fetch of the raw answer with a parser that appends to a list the caller
    // passes in; the public count and index accessors read whatever list the subclass keeps.
    virtual QString GetAddrText() = 0;
    virtual void ParseAddrText(const QString& Text, QList<TAddrInfo>& List) = 0;

  public:
    virtual int GetAddrCount() const = 0;
    virtual TAddrInfo GetAddrList(int Index) const = 0;

  protected:
    virtual QString GetStoreText() = 0;
    virtual void ParseStoreText(const QString& Text, QList<TStoreInfo>& List) = 0;

  public:
    virtual int GetStoreCount() const = 0;
    virtual TStoreInfo GetStoreList(int Index) const = 0;

  protected:
    // Express support is optional: these defaults fetch nothing, parse nothing and report 0
    // entries, so getExpressList, which throws in the base, is not reached through the count.
    virtual QString GetExpressText() { return {}; }
    virtual void ParseExpressText(const QString&, QList<TExpressInfo>&) {}

  public:
    virtual int GetExpressCount() const { return 0; }
    virtual TExpressInfo getExpressList(int Index) const;

  protected:
    virtual QString GetGoodsText() = 0;
    virtual void ParseGoodsText(const QString& Text, QList<TGoodsinfo>& List) = 0;

  public:
    virtual int GetGoodsCount() const = 0;
    virtual TGoodsinfo GetGoodsList(int Index) const = 0;

    // Default no-ops; a subclass overrides only the steps its site needs.
    virtual void QQLogin() {}
    virtual void Login(const QString& Ausr, const QString& Apwd, const QString& Acode) = 0;
    virtual void getExpressListByID(int id) = 0;
    virtual void getStorelistByID(int id) = 0;
    virtual void getGoodsListByID(int id) = 0;
    virtual void BeginBuy() {}
    virtual void EndBuy() {}
    virtual bool getBuyResultByOrder(const QString& ordersn, TResultInfo& res) = 0;
    virtual int ApendAddr(const TAddrInfo& addrinfo) = 0;
    virtual QString getBalance() = 0;
    // A URL template "http://%s/..." made into the site's real URL.
    virtual QString getTrueUrl(const QString& Aurl) const;

    // Marks the session as signed in, then calls OnWebLogined with this object if a handler is
    // assigned.
    void doAfterLogin();

    // Non-virtual shortcuts that forward to the virtual counts.
    int AddrCount() const { return GetAddrCount(); }
    int StoreCount() const { return GetStoreCount(); }
    int ExpressCount() const { return GetExpressCount(); }
    int GoodsCount() const { return GetGoodsCount(); }

    bool Logined() const { return FLogined; }
    QString Domain() const { return FDomain; }
    // Setters change memory only; the file sees the new values at SaveSettings, which the
    // destructor runs.
    void SetDomain(const QString& V) { FDomain = V; }
    QString UserName() const { return FUserName; }
    void SetUserName(const QString& V) { FUserName = V; }
    QString Password() const { return FPassword; }
    void SetPassword(const QString& V) { FPassword = V; }
    bool Https() const { return Fhttps; }
    void SetHttps(bool V) { Fhttps = V; }
    bool Remember() const { return FRemember; }
    // Decides whether SaveSettings keeps the user name and password or writes them as empty.
    void SetRemember(bool V) { FRemember = V; }
    QString GoodsName() const { return FGoodsName; }
    void SetGoodsName(const QString& V) { FGoodsName = V; }
    QString GoodsWeight() const { return FGoodsWeight; }
    void SetGoodsWeight(const QString& V) { FGoodsWeight = V; }
    int DefaultGoods() const { return FDefaultGoods; }
    void SetDefaultGoods(int V) { FDefaultGoods = V; }
    int DefaultExpress() const { return FDefaultExp; }
    void SetDefaultExpress(int V) { FDefaultExp = V; }
    int DefaultStore() const { return FDefaultStore; }
    void SetDefaultStore(int V) { FDefaultStore = V; }
    // Holds 0 right after construction whatever the file holds, since the constructor overwrites
    // the loaded value.
    int DefaultPlatform() const { return FDefPlatform; }
    void SetDefaultPlatform(int V) { FDefPlatform = V; }
    QString SettingsFile() const { return FsetFn; }

    // OnWebLogined is called from doAfterLogin, and only when it is assigned.
    TNotifyEvent OnWebLogined;
    TOnShowLogEvent OnShowLog;
    TOnGetResultEvent OnGetResult;

  protected:
    // Run by the constructor; leaves FLogined untouched.
    void LoadSettings();
    // False when the file could not be written.
    bool SaveSettings();
    // Changes the flag without firing OnWebLogined, unlike doAfterLogin.
    void SetLogined(bool V) { FLogined = V; }

  private:
    QString FPassword;
    QString FUserName;
    QString FDomain;
    // Settings path chosen in the constructor and not changed afterwards; SettingsFile reports it.
    QString FsetFn;
    bool FRemember = false;
    bool Fhttps = false;
    int FDefaultGoods = 0;
    // False until doAfterLogin or SetLogined runs; it is never written to the file.
    bool FLogined = false;
    int FDefaultStore = 0;
    int FDefaultExp = 0;
    int FDefPlatform = 0;
    QString FGoodsWeight;
    QString FGoodsName;
};
