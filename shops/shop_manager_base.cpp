#include "shop_manager_base.h"

TShopManagerBase::TShopManagerBase() : FShopDb(std::make_unique<TShopDb>()), FDecode(true) {}

TShopManagerBase::~TShopManagerBase() = default;

void TShopManagerBase::doOnLogined() {
    if (OnShopLogin)
        OnShopLogin(this);
}

void TShopManagerBase::BeginDeliver() {}

void TShopManagerBase::EndDeliver() {}

void TShopManagerBase::LoadFromFile(const QString& fn) {
    FShopDb->LoadFromFile(fn);
}

void TShopManagerBase::ReloadShops() {
    FShopDb->ReloadShops();
}

void TShopManagerBase::DeleteDisabled() {
    FShopDb->DeleteDisabled();
}

void TShopManagerBase::DeleteShop(int Aindex) {
    FShopDb->DeleteShop(Aindex);
}

void TShopManagerBase::Deliver(const QString& spname, const TDeliverInfo& kdinfo,
                               TResultInfo& res) {
    const auto hold = FShopDb->HoldList();
    const int index = GetShopIndexByName(spname);
    if (index >= 0)
        Deliver(index, kdinfo, res);
}

int TShopManagerBase::GetShopIndexByName(const QString& spname) const {
    return FShopDb->GetShopIndexByName(spname);
}

TShopInfo TShopManagerBase::getShopInfo(int Index) const {
    return FShopDb->getShopInfo(Index);
}

int TShopManagerBase::ShopCount() const {
    return FShopDb->ShopCount();
}

int TShopManagerBase::EnableCount() const {
    // One snapshot: the worker thread may add shops while we count.
    int n = 0;
    for (const TShopInfo& s : FShopDb->ShopList())
        n += s.Enabled ? 1 : 0;
    return n;
}

int TShopManagerBase::SelectCount() const {
    int n = 0;
    for (const TShopInfo& s : FShopDb->ShopList())
        n += s.Selected ? 1 : 0;
    return n;
}

TShopPlatform TShopManagerBase::Shoptype() const {
    return FShopDb->Shoptype();
}

void TShopManagerBase::SetShoptype(TShopPlatform Value) {
    FShopDb->SetShoptype(Value);
}

void TShopManagerBase::ShowLog(const QString& Text) {
    if (OnShowLog)
        OnShowLog(this, Text);
}
