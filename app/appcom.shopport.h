// What the main window asks of the shop-platform manager, as one small
// interface: the window's commands and the one-key-ship run work on it, so
// they can be tested with a scripted manager, and TShopPortOf<M> forwards it
// to the real manager of the chosen platform.
#pragma once

#include "appcom.types.h"

#include <QList>
#include <QString>
#include <memory>

class TShopPort {
  public:
    virtual ~TShopPort() = default;

    virtual int ShopCount() const = 0;
    virtual int EnableCount() const = 0;
    virtual TShopInfo getShopInfo(int Index) const = 0;
    virtual int GetShopIndexByName(const QString& Name) const = 0;

    virtual void LoadFromFile(const QString& FileName) = 0;
    virtual void LoginShop(const QString& ShopName) = 0;
    virtual void CheckEnableAll() = 0;
    virtual void DeleteShop(int Index) = 0;
    virtual void DeleteDisabled() = 0;
    // Ticks or unticks a stored shop (memory and store).
    virtual void SelectShop(int Index, bool Selected) = 0;

    virtual void getOrderList(int Index, QList<TOrderInfo>& Orders) = 0;
    virtual TAddrInfo DecodeReciever(const QString& ShopName, const QString& OrderSn,
                                     const QString& Handle) = 0;
    virtual void BeginDeliver() = 0;
    // By shop name; an unknown name leaves Res as it was.
    virtual void Deliver(const QString& ShopName, const TDeliverInfo& Info, TResultInfo& Res) = 0;
    virtual void EndDeliver() = 0;

    virtual void SetEvents(TNotifyEvent OnShopLogin, TOnShowLogEvent OnShowLog,
                           TOnGetResultEvent OnGetResult) = 0;
};

// Forwards to a manager class with the operations of the shop-platform
// manager base (owned).
template <class M> class TShopPortOf : public TShopPort {
  public:
    explicit TShopPortOf(std::unique_ptr<M> Manager) : FM(std::move(Manager)) {}
    M& Manager() { return *FM; }

    int ShopCount() const override { return FM->ShopCount(); }
    int EnableCount() const override { return FM->EnableCount(); }
    TShopInfo getShopInfo(int Index) const override { return FM->getShopInfo(Index); }
    int GetShopIndexByName(const QString& Name) const override {
        return FM->GetShopIndexByName(Name);
    }
    void LoadFromFile(const QString& FileName) override { FM->LoadFromFile(FileName); }
    void LoginShop(const QString& ShopName) override { FM->LoginShop(ShopName); }
    void CheckEnableAll() override { FM->CheckEnableAll(); }
    void DeleteShop(int Index) override { FM->DeleteShop(Index); }
    void DeleteDisabled() override { FM->DeleteDisabled(); }
    void SelectShop(int Index, bool Selected) override {
        FM->ShopDB()->SelectShop(Index, Selected);
    }
    void getOrderList(int Index, QList<TOrderInfo>& Orders) override {
        FM->getOrderList(Index, Orders);
    }
    TAddrInfo DecodeReciever(const QString& ShopName, const QString& OrderSn,
                             const QString& Handle) override {
        return FM->DecodeReciever(ShopName, OrderSn, Handle);
    }
    void BeginDeliver() override { FM->BeginDeliver(); }
    void Deliver(const QString& ShopName, const TDeliverInfo& Info, TResultInfo& Res) override {
        if constexpr (requires { FM->Deliver(ShopName, Info, Res); }) {
            FM->Deliver(ShopName, Info, Res);
        } else {
            // A platform class whose own Deliver hides the by-name form.
            const int i = FM->GetShopIndexByName(ShopName);
            if (i >= 0)
                FM->Deliver(i, Info, Res);
        }
    }
    void EndDeliver() override { FM->EndDeliver(); }
    void SetEvents(TNotifyEvent OnShopLogin, TOnShowLogEvent OnShowLog,
                   TOnGetResultEvent OnGetResult) override {
        FM->OnShopLogin = std::move(OnShopLogin);
        FM->OnShowLog = std::move(OnShowLog);
        FM->OnGetResult = std::move(OnGetResult);
    }

  private:
    std::unique_ptr<M> FM;
};
