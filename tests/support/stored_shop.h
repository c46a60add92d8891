// A shop put straight into a manager's store, without a web sign-in (for
// the test and benchmark programs that link the shops library).
#pragma once

#include "shop_manager_base.h"

// Adds the shop Id / Name signed in with Cookie, enabled and ticked as a
// sign-in leaves it; answers its store index.
inline int StoreSignedInShop(TShopManagerBase& Mgr, qint64 Id, const QString& Name,
                             const QString& Cookie) {
    TShopInfo info;
    info.ID = Id;
    info.Name = Name;
    info.Cookie = Cookie;
    info.Enabled = true;
    info.Selected = true;
    Mgr.ShopDB()->AddShop(info);
    return Mgr.GetShopIndexByName(Name);
}
